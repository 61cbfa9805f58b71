// Applying the settings: each setting's odd values and what they become, both
// in the working values and in the stored text.
#include <gtest/gtest.h>

#include <functional>

#include "settings/defaults.h"
#include "settings_test_env.h"

namespace settings_test {
namespace {

using settings::Setting;

// One setting given an odd value: the text it is stored as afterwards and a
// check of the working value.
struct NormalisationCase {
  // Also names the generated test through the naming lambda at the end of the instantiation, so
  // each name must be unique and made only of letters, digits and underscores.
  const char* name;
  Setting setting;
  std::string input;
  // The text the setting must hold in env.defaults after applying. A rejected value is rewritten,
  // e.g. strip1 "300" becomes "0", while a value read leniently such as " 12.6xyz" is left exactly
  // as typed.
  std::string storedAs;
  // Gets the whole environment, so a case can look at the switches, the applied values or the
  // printer, whichever the setting feeds.
  std::function<void(const SettingsEnv&)> check;
};

class Normalisation : public ::testing::TestWithParam<NormalisationCase> {};

// Starts from the built-in values so that only the setting under test differs from a known set. It
// then applies them and checks both the stored text and the working value.
TEST_P(Normalisation, AppliesAndNormalises) {
  const auto& c = GetParam();
  SettingsEnv env;
  // Without this the other settings would hold whatever SettingsEnv starts with, and a case could
  // pass or fail because of them.
  settings::setBuiltInValues(env.defaults);
  env.defaults.value[c.setting] = c.input;
  settings::applyDefaults(env.ctx);
  EXPECT_EQ(env.defaults.value[c.setting], c.storedAs);
  c.check(env);
}

// One zero byte: the strip text the cases expect in a pair that is not in force.
const std::string NUL(1, '\0');

// Each case runs AppliesAndNormalises once. Numbers are read leniently: leading spaces and
// trailing text are ignored, a value is rounded to the nearest whole number (65.5 gives 66), and
// 16-bit results are clamped. Out-of-range codes and colours fall back to a built-in value that is
// also written back. Echo and messages turn on only for "y" or "Y" and store anything else as "N".
// The help flag turns off only for "n".
INSTANTIATE_TEST_SUITE_P(
    ApplyDefaults, Normalisation,
    ::testing::Values(
        NormalisationCase{"EchoLowerY", settings::echo, "y", "Y", [](auto& e) { EXPECT_TRUE(e.switches.echoOn); }},
        NormalisationCase{"EchoOther", settings::echo, "x", "N", [](auto& e) { EXPECT_FALSE(e.switches.echoOn); }},
        NormalisationCase{"EchoYes", settings::echo, "yes", "N", [](auto& e) { EXPECT_FALSE(e.switches.echoOn); }},
        NormalisationCase{"MessagesLowerY", settings::messages, "y", "Y",
                          [](auto& e) { EXPECT_TRUE(e.switches.messagesOn); }},
        NormalisationCase{"Strip1TooLarge", settings::strip1, "300", "0",
                          [](auto& e) {
                            // Code 300 is past the byte range, so pair 1 is left out of force: its
                            // strip text is the zero byte and the stored value is reset to "0".
                            EXPECT_EQ(e.applied.stripPairs[0].strip, NUL);
                            // With no pair in force, the filter has nothing to apply.
                            EXPECT_EQ(e.applied.stripCount, 0);
                          }},
        NormalisationCase{"Strip1Negative", settings::strip1, "-5", "0",
                          [](auto& e) { EXPECT_EQ(e.applied.stripCount, 0); }},
        NormalisationCase{"Strip1NotANumber", settings::strip1, "abc", "0",
                          [](auto& e) { EXPECT_EQ(e.applied.stripPairs[0].strip, NUL); }},
        NormalisationCase{"Strip1JustAbove255", settings::strip1, "255.4", "0",
                          [](auto& e) { EXPECT_EQ(e.applied.stripCount, 0); }},
        NormalisationCase{"Strip1RoundsToZero", settings::strip1, "0.4", "0",
                          [](auto& e) { EXPECT_EQ(e.applied.stripCount, 0); }},
        NormalisationCase{"Strip1Fraction", settings::strip1, " 12.6xyz", " 12.6xyz",
                          [](auto& e) {
                            // " 12.6xyz" reads as 12.6 and rounds to 13, the carriage return.
                            // Strip1JustAbove255 expects "255.4" to be rejected even though it
                            // would round to 255, so the range test sees the unrounded number.
                            EXPECT_EQ(e.applied.stripPairs[0].strip, "\r");
                            // Exactly one pair is in force.
                            EXPECT_EQ(e.applied.stripCount, 1);
                            // Replace #1 keeps its built-in "0", which gives an empty replacement,
                            // so the carriage return is deleted rather than swapped.
                            EXPECT_EQ(e.applied.stripPairs[0].replacement, "") << "replace #1 is 0: delete";
                          }},
        // The only pair in force moves to the front, so the filter (pairs 1..count) applies it.
        NormalisationCase{"Strip2AloneIsTheFirstPairInForce", settings::strip2, "10", "10",
                          [](auto& e) {
                            // Strip #1 stays at its built-in 0 and is not in force, so strip #2's
                            // code 10, the line feed, takes the first slot.
                            EXPECT_EQ(e.applied.stripCount, 1);
                            EXPECT_EQ(e.applied.stripPairs[0].strip, "\n");
                            // The slot it left holds the zero byte, and filtering only pairs up to
                            // stripCount never reaches it.
                            EXPECT_EQ(e.applied.stripPairs[1].strip, NUL);
                          }},
        NormalisationCase{"Replace1Code", settings::replace1, "10", "10",
                          [](auto& e) { EXPECT_EQ(e.applied.stripPairs[0].replacement, "\n"); }},
        NormalisationCase{"Replace1TooLarge", settings::replace1, "256", "0",
                          [](auto& e) { EXPECT_EQ(e.applied.stripPairs[0].replacement, ""); }},
        NormalisationCase{"Replace3Code255", settings::replace3, "255", "255",
                          [](auto& e) { EXPECT_EQ(e.applied.stripPairs[2].replacement, "\xff"); }},
        NormalisationCase{"PacingSet", settings::pacing, "?", "?",
                          [](auto& e) { EXPECT_EQ(e.applied.pacingOption, "=P?"); }},
        NormalisationCase{"PacingEmpty", settings::pacing, "", "",
                          [](auto& e) { EXPECT_EQ(e.applied.pacingOption, ""); }},
        NormalisationCase{"DriveLetterOnly", settings::loggedDrive, "c", "c:",
                          [](auto& e) { EXPECT_EQ(e.applied.loggedDrive, "c:"); }},
        NormalisationCase{"DriveWithPath", settings::loggedDrive, "C:\\DATA", "C:",
                          [](auto& e) { EXPECT_EQ(e.applied.loggedDrive, "C:"); }},
        NormalisationCase{"DriveEmpty", settings::loggedDrive, "", ":",
                          [](auto& e) { EXPECT_EQ(e.applied.loggedDrive, ":"); }},
        NormalisationCase{"MarginRounded", settings::marginWidth, " 65.5 cols", " 65.5 cols",
                          [](auto& e) { EXPECT_EQ(e.applied.marginWidth, 66); }},
        NormalisationCase{"MarginNotANumber", settings::marginWidth, "abc", "abc",
                          [](auto& e) { EXPECT_EQ(e.applied.marginWidth, 0); }},
        NormalisationCase{"MarginBeyond16Bits", settings::marginWidth, "99999", "99999",
                          [](auto& e) { EXPECT_EQ(e.applied.marginWidth, 32767); }},
        NormalisationCase{"RedialDelayBeyond16Bits", settings::redialDelay, "-40000", "-40000",
                          [](auto& e) { EXPECT_EQ(e.applied.redialDelay, -32768); }},
        NormalisationCase{"RedialDelay", settings::redialDelay, "+45", "+45",
                          [](auto& e) { EXPECT_EQ(e.applied.redialDelay, 45); }},
        NormalisationCase{"ConnectPromptCapitalisedForNextTime", settings::connectPrompt, "connect",
                          "CONNECT", [](auto& e) { EXPECT_EQ(e.applied.connectPrompt, "connect"); }},
        NormalisationCase{"HelpOff", settings::line25Help, "n", "N",
                          [](auto& e) { EXPECT_FALSE(e.applied.line25Help); }},
        NormalisationCase{"HelpNoStaysOn", settings::line25Help, "no", "NO",
                          [](auto& e) { EXPECT_TRUE(e.applied.line25Help); }},
        NormalisationCase{"ForegroundBlinking", settings::foreground, "31", "31",
                          [](auto& e) { EXPECT_EQ(e.applied.fgColour, 31); }},
        NormalisationCase{"ForegroundOutOfRange", settings::foreground, "99", "7",
                          [](auto& e) { EXPECT_EQ(e.applied.fgColour, 7); }},
        NormalisationCase{"ForegroundNegative", settings::foreground, "-1", "7",
                          [](auto& e) { EXPECT_EQ(e.applied.fgColour, 7); }},
        NormalisationCase{"BackgroundOutOfRange", settings::background, "16", "0",
                          [](auto& e) { EXPECT_EQ(e.applied.bgColour, 0); }},
        NormalisationCase{"Background", settings::background, "1", "1",
                          [](auto& e) { EXPECT_EQ(e.applied.bgColour, 1); }},
        NormalisationCase{"HighOutOfRange", settings::highIntensity, "32", "15",
                          [](auto& e) { EXPECT_EQ(e.applied.hiColour, 15); }},
        NormalisationCase{"PrintWidth", settings::printWidth, "132", "132",
                          [](auto& e) {
                            // Applying sets the printer width once, for the print port only.
                            ASSERT_EQ(e.printer.widths.size(), 1u);
                            // The device comes from the built-in print port "LPT1:"; the width
                            // comes from this case.
                            EXPECT_EQ(e.printer.widths[0], (std::pair<std::string, int>{"LPT1:", 132}));
                          }},
        NormalisationCase{"CommPortLowerCase", settings::commPort, "com1:", "com1:",
                          [](auto& e) {
                            // The port name's lower case is kept and joined with the built-in
                            // parameters and the built-in ",CS,DS" comm init.
                            EXPECT_EQ(e.applied.portOpenString, "com1:300,E,7,1,CS,DS");
                          }},
        NormalisationCase{"CommPort2", settings::commPort, "COM2:", "COM2:",
                          [](auto& e) {
                            // portName is taken from the comm port setting as typed.
                            EXPECT_EQ(e.applied.portName, "COM2:");
                          }},
        NormalisationCase{"CommInit", settings::commInit, ",RS,LF", ",RS,LF",
                          [](auto& e) { EXPECT_EQ(e.applied.defaultOpenString, "COM1:300,E,7,1,RS,LF"); }},
        NormalisationCase{"ParamsKeptAsTyped", settings::parity, "n", "n",
                          [](auto& e) {
                            // Parity is not upper-cased, unlike echo and the help flag, and it
                            // goes into the open string in the case given.
                            EXPECT_EQ(e.applied.commParams.parity, "n");
                            EXPECT_EQ(e.applied.portOpenString, "COM1:300,n,7,1,CS,DS");
                          }},
        NormalisationCase{"ModemInit", settings::modemInit, "ATZ", "ATZ",
                          [](auto& e) { EXPECT_EQ(e.applied.modemInit, "ATZ"); }},
        NormalisationCase{"CrSubstTwoChars", settings::crSubst, "}}", "}}",
                          [](auto& e) { EXPECT_EQ(e.applied.crSubstitute, '}'); }},
        NormalisationCase{"CrSubstEmpty", settings::crSubst, "", "",
                          [](auto& e) { EXPECT_EQ(e.applied.crSubstitute, std::nullopt); }}),
    [](const auto& info) { return std::string(info.param.name); });

// The working values the built-in settings produce; the settings file tests rely on this same open
// string after loading.
TEST(ApplyDefaults, BuiltInValues) {
  SettingsEnv env;
  settings::setBuiltInValues(env.defaults);
  settings::applyDefaults(env.ctx);
  // Fields in the order baud rate, parity, data bits, stop bits, matching the settings file's
  // first four pairs.
  EXPECT_EQ(env.applied.commParams, (settings::CommParams{"300", "E", "7", "1"}));
  EXPECT_EQ(env.applied.defaultOpenString, "COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(env.applied.portOpenString, "COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(env.applied.loggedDrive, "B:");
  EXPECT_EQ(env.applied.marginWidth, 70);
  // The screendump file is taken as stored, drive included.
  EXPECT_EQ(env.applied.screendumpFile, "B:SCRNDUMP.QDX");
  EXPECT_EQ(env.applied.redialDelay, 20);
  EXPECT_EQ(env.applied.connectPrompt, "CONNECT");
  EXPECT_TRUE(env.applied.line25Help);
  EXPECT_EQ(env.applied.fgColour, 7);
  EXPECT_EQ(env.applied.bgColour, 0);
  EXPECT_EQ(env.applied.hiColour, 15);
  EXPECT_EQ(env.applied.printPort, "LPT1:");
  EXPECT_EQ(env.applied.printInit, "");
  EXPECT_EQ(env.applied.crSubstitute, '}');
  EXPECT_FALSE(env.switches.echoOn);
  EXPECT_FALSE(env.switches.messagesOn);
  // All three strip codes are 0 in the built-ins, so no pair is in force.
  EXPECT_EQ(env.applied.stripCount, 0);
  EXPECT_EQ(env.applied.pacingOption, "");
  EXPECT_FALSE(env.port.isOpen()) << "applying never touches the port";
}

// A printer that refuses the width must not abort applying: the settings handled around it still
// reach the working values.
TEST(ApplyDefaults, PrinterThatRefusesTheWidthDoesNotStopTheRest) {
  SettingsEnv env;
  settings::setBuiltInValues(env.defaults);
  env.defaults.value[settings::printPort] = "LPT9:";
  env.defaults.value[settings::crSubst] = "~";
  env.defaults.value[settings::echo] = "y";
  // setWidth records the call, then throws this code.
  env.printer.failWidth = platform::err::kDeviceUnavailable;
  // The refusal is absorbed inside applyDefaults instead of reaching the caller.
  EXPECT_NO_THROW(settings::applyDefaults(env.ctx));
  EXPECT_EQ(env.applied.printPort, "LPT9:");
  EXPECT_EQ(env.applied.crSubstitute, '~');
  EXPECT_EQ(env.applied.portOpenString, "COM1:300,E,7,1,CS,DS");
  EXPECT_TRUE(env.switches.echoOn);
}

// Pair 1 is not in force because strip1 stays 0, so pairs 2 and 3 become the first two pairs in
// force. A replacement code of 0 gives an empty replacement, which deletes the stripped character.
TEST(ApplyDefaults, ReplaceZeroDeletesTheStrippedCharacter) {
  SettingsEnv env;
  settings::setBuiltInValues(env.defaults);
  env.defaults.value[settings::strip2] = "65";
  env.defaults.value[settings::replace2] = "0";
  env.defaults.value[settings::strip3] = "13";
  env.defaults.value[settings::replace3] = "10";
  settings::applyDefaults(env.ctx);
  EXPECT_EQ(env.applied.stripCount, 2);
  // 65 is 'A', and replace code 0 gives the empty replacement.
  EXPECT_EQ(env.applied.stripPairs[0], (settings::StripPair{"A", ""}));
  // 13 and 10 are the carriage return and line feed.
  EXPECT_EQ(env.applied.stripPairs[1], (settings::StripPair{"\r", "\n"}));
}

// A second application must leave the stored text as the first one normalised it: "y" is already
// "Y", the path already cut to "c:", and 300 already reset to "0".
TEST(ApplyDefaults, ApplyingTwiceChangesNothingMore) {
  SettingsEnv env;
  settings::setBuiltInValues(env.defaults);
  env.defaults.value[settings::echo] = "y";
  env.defaults.value[settings::loggedDrive] = "c:\\x";
  env.defaults.value[settings::connectPrompt] = "connect";
  env.defaults.value[settings::strip1] = "300";
  settings::applyDefaults(env.ctx);
  // Snapshot of the stored text after one normalising pass.
  settings::ProgramDefaults once = env.defaults;
  settings::applyDefaults(env.ctx);
  EXPECT_EQ(env.defaults, once);
  // The first application applied "connect" and stored "CONNECT". The second reads the stored
  // text, so only now is the upper-case prompt in force.
  EXPECT_EQ(env.applied.connectPrompt, "CONNECT")
      << "the capitalised prompt takes effect at the next application";
}

// activateDefaultSwitches restores echo, messages, strip pairs and pacing from the applied
// defaults but leaves the open string. activateDefaults also rebuilds the open string.
TEST(ActivateDefaults, PutsTheDefaultSwitchesBack) {
  SettingsEnv env;
  settings::setBuiltInValues(env.defaults);
  env.defaults.value[settings::echo] = "Y";
  env.defaults.value[settings::strip1] = "7";
  env.defaults.value[settings::pacing] = "!";
  settings::applyDefaults(env.ctx);

  // Each working value the switches cover is moved away from the defaults, so the assertions below
  // can only pass if the call writes them back.
  env.switches.echoOn = false;
  env.switches.messagesOn = true;
  env.applied.stripCount = 0;
  env.applied.stripPairs = {};
  env.applied.pacingOption.clear();
  env.applied.portOpenString = "COM1:1200,N,8,1,CS,DS";

  // The braced pair names the two switch variables, and the checks after it show the call writes
  // through them to env.switches.
  settings::activateDefaultSwitches(env.applied, {env.switches.echoOn, env.switches.messagesOn});
  EXPECT_TRUE(env.switches.echoOn);
  EXPECT_FALSE(env.switches.messagesOn);
  EXPECT_EQ(env.applied.stripCount, 1);
  // Strip #1 is 7, the bell character.
  EXPECT_EQ(env.applied.stripPairs[0].strip, "\a");
  // Pacing "!" comes back with the "=P" prefix.
  EXPECT_EQ(env.applied.pacingOption, "=P!");
  EXPECT_EQ(env.applied.portOpenString, "COM1:1200,N,8,1,CS,DS")
      << "the switches alone leave the open string";

  settings::activateDefaults(env.applied, {env.switches.echoOn, env.switches.messagesOn});
  // Rebuilt from the stored comm settings: built-in 300, E, 7, 1 and ",CS,DS".
  EXPECT_EQ(env.applied.portOpenString, "COM1:300,E,7,1,CS,DS");
}

}  // namespace
}  // namespace settings_test
