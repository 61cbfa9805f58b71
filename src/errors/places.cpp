// The names of the places, for the failure report.
#include "errors/places.h"

namespace errors {

// Each enumerator has its own case, so the switch returns from inside for every named value; none
// names no operation because the catch site named no place.
std::string_view placeName(Place p) {
  switch (p) {
    case Place::none:
      return "an unnamed place";
    case Place::freeSpaceProbe:
      return "the free-space probe";
    case Place::settingsOpen:
      return "opening the settings file";
    case Place::settingsRead:
      return "reading the settings file";
    case Place::printerWidth:
      return "setting the printer width";
    case Place::startUpPortOpen:
      return "opening the serial port at start-up";
    case Place::printoutSwitchOn:
      return "switching printout on";
    case Place::printerOutput:
      return "printer output";
    case Place::defaultsReopen:
      return "reopening the port with new defaults";
    case Place::entryPortOpen:
      return "opening the port for a directory entry";
    case Place::entryStripSetup:
      return "a directory entry's strip codes";
    case Place::redialRead:
      return "reading the line while redialing";
    case Place::printerBufferAppend:
      return "adding to the printer buffer";
    case Place::fileListing:
      return "listing files";
    case Place::filePromptOpen:
      return "opening the file named at the prompt";
    case Place::screendumpOpen:
      return "opening the screendump file";
    case Place::viewRead:
      return "reading a viewed file";
    case Place::altKeyLoadOpen:
      return "opening an Alt-key file";
    case Place::altKeySaveOpen:
      return "creating an Alt-key file";
    case Place::earlyStartUp:
      return "start-up";
    // The parenthesis sets this apart from earlyStartUp: startUp covers start-up from the
    // function-key load on, earlyStartUp the steps before it.
    case Place::startUp:
      return "start-up (port and function keys)";
    case Place::terminalSend:
      return "sending on the line";
    case Place::terminalReceive:
      return "reading the line";
    case Place::screen:
      return "drawing the screen";
    case Place::exitPath:
      return "the exit path";
    case Place::command:
      return "a command";
    case Place::fileDelete:
      return "deleting a file";
    // Place::any is the rule table's marker for every place; it gets a name here too, so the
    // switch covers every enumerator.
    case Place::any:
      return "any place";
  }
  // Reached only for a value outside the enumerators, such as static_cast<Place>(30); it reuses
  // none's text, so the report always has a name.
  return "an unnamed place";
}

}  // namespace errors
