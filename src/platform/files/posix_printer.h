// The real printer: each printer device maps to a host file (appended to) or
// to a command that reads the printed text on its standard input.
//
// Data model: the map of devices ("LPT1", "LPT2", "LPT3") to targets, each a
// host path or "|command"; per device its line width; the open device with
// its descriptor (and the command's process); commands still to be reaped.
//
// The targets come only from the environment of the user who starts the
// program (QUENDIX_LPT1...), never from the settings file or the line: the
// program's "Print port" setting only names a device.  A command runs
// through /bin/sh with its output and errors sent to /dev/null (they would
// garble the screen); closing the printer waits for the command to finish,
// at most the time-out, then ends it (SIGTERM, then SIGKILL): a command that
// stopped reading never holds the program.
//
// Line ends: the printer behaves like a PC printer set to add a line feed
// after each carriage return, so a CR of the text reaches the file or the
// command as CR LF (and `cat lpt1.txt` shows lines).
//
// Failures: 64 / 68 for device names (printer_device.h), 5 for a width out
// of range; the target cannot be opened or started, or a write fails: 24
// (device time-out, what a PC reports for a printer that is off line, so the
// program turns printout off and goes on); the disk of a file target is full: 27 (out of paper); a
// command that does not take the text within the time-out: 24.
#pragma once

#include <chrono>
#include <map>
#include <string>

#include "platform/files/printer.h"
#include "platform/files/printer_device.h"

namespace platform {

class PosixPrinter : public Printer {
 public:
  // Device ("LPT1") -> host file path, or "|" followed by a shell command.
  using PrinterMap = std::map<std::string, std::string>;

  explicit PosixPrinter(PrinterMap targets,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));
  ~PosixPrinter() override;

  // LPT1-LPT3: QUENDIX_LPT<n> when set and not empty (a relative path is
  // taken from `startDir`), else the file "lpt<n>.txt" in `startDir`.
  static PrinterMap printerMapFromEnvironment(const std::string& startDir);

  void open(std::string_view device) override;
  bool isOpen() const override { return fd_ >= 0; }
  void write(std::string_view text) override;
  void close() override;
  void setWidth(std::string_view device, int width) override;

  // Fault injection for tests: the next write fails with `code` (once).
  void setFault(int code) { fault_ = code; }

 private:
  void writeAll(std::string_view bytes);
  void endChild();

  PrinterMap targets_;
  std::chrono::milliseconds timeout_;
  std::map<std::string, int> widths_;
  std::string device_;
  files::LineWidthRule rule_;
  int fd_ = -1;
  int child_ = -1;           // process id of a running command, -1 for a file
  bool childStuck_ = false;  // the command stopped taking text
  int fault_ = 0;
};

}  // namespace platform
