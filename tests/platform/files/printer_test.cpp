// Printers: device names, the line-width rule, the in-memory printer and the
// real one on a host file and on a command.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/error.h"
#include "platform/error_code.h"
#include "platform/files/memory_printer.h"
#include "platform/files/posix_printer.h"
#include "platform/files/printer_device.h"
#include "temp_dir.h"

namespace platform {
namespace {

using files_test::slurp;
using files_test::TempDir;

using testing::codeOf;

TEST(PrinterDevice, NamesPrintersAndRefusesOthers) {
  EXPECT_EQ(files::printerDevice("LPT1:"), "LPT1");
  EXPECT_EQ(files::printerDevice("lpt2:"), "LPT2");
  EXPECT_EQ(files::printerDevice("Lpt3"), "LPT3");
  EXPECT_EQ(files::printerDevice("PRN"), "LPT1");
  EXPECT_EQ(files::printerDevice("prn:"), "LPT1");
  for (const char* unknown : {"LPT4:", "COM1:", "SCRN:", "NUL"})
    EXPECT_EQ(codeOf([&] { files::printerDevice(unknown); }), err::kDeviceUnavailable) << unknown;
  for (const char* bad : {"", ":", "B:FILE.TXT", "LPT1::", "TOOLONGNAME:", "L PT1:"})
    EXPECT_EQ(codeOf([&] { files::printerDevice(bad); }), err::kBadFileName) << bad;
}

// Trace for width 5 and "abcdefghijkl": after "e" the column is 5, so a CR LF goes in before "f"
// and again before "k", giving "abcde\r\nfghij\r\nkl". The six escape characters in the escape
// case take no column, so the break still falls before the sixth letter.
TEST(LineWidthRule, EndsALineBeforeACharacterBeyondTheWidth) {
  struct Case {
    int width;
    std::string in;
    std::string out;
  };
  // A width of 255 turns the rule off, and a width of 1 breaks before every character after the
  // first.
  const Case cases[] = {
      {5, "abcde", "abcde"},      // exactly the width: nothing added yet
      {5, "abcde\r", "abcde\r"},  // the text's own line end, no extra one
      {5, "abcdefghijkl", "abcde\r\nfghij\r\nkl"},
      {5, "abc\rdefgh", "abc\rdefgh"},      // CR starts the count again
      {5, "abc\ndefgh", "abc\nde\r\nfgh"},  // LF takes no column
      {5, "abcde\bf", "abcde\bf"},          // BS steps back
      {5,
       "\x1b\x1b\x1b\x1b\x1b\x1b"
       "abcdef",
       "\x1b\x1b\x1b\x1b\x1b\x1b"
       "abcde\r\nf"},
      {255, std::string(600, 'x'), std::string(600, 'x')},  // 255: never
      {1, "ab", "a\r\nb"},
  };
  // Each case gets a fresh rule because the column count carries over from one apply call to the
  // next.
  for (const Case& c : cases) {
    files::LineWidthRule rule;
    EXPECT_EQ(rule.apply(c.in, c.width), c.out) << c.width << " " << c.in;
  }
  // Trace: "abc" leaves the column at 3 of 4, and "d" fills it to 4. The break therefore comes
  // before "e", not at the start of the second call.
  files::LineWidthRule split;  // the count runs across writes
  std::string printed = split.apply("abc", 4);
  printed += split.apply("defg", 4);
  EXPECT_EQ(printed, "abcd\r\nefg");
}

// Width is kept per device, so a width set under "LPT1:" is read back under "PRN", which names the
// same printer. Writing before any open fails with kBadFileNumber.
TEST(MemoryPrinter, PrintsWithTheDevicesWidthAndInjectsFaults) {
  MemoryPrinter p;
  EXPECT_EQ(codeOf([&] { p.write("x"); }), err::kBadFileNumber);
  p.setWidth("LPT1:", 4);
  EXPECT_EQ(codeOf([&] { p.setWidth("LPT1:", 0); }), err::kIllegalFunctionCall);
  EXPECT_EQ(codeOf([&] { p.setWidth("COM1:", 80); }), err::kDeviceUnavailable);
  EXPECT_EQ(p.width("PRN"), 4);
  p.open("prn");
  EXPECT_TRUE(p.isOpen());
  // With width 4 this prints "abcd\r\nef\r". The faulted write of "lost" adds nothing, and "gh"
  // starts at column 0 after the CR.
  p.write("abcdef\r");
  p.setFault(err::kOutOfPaper);
  EXPECT_EQ(codeOf([&] { p.write("lost"); }), err::kOutOfPaper);
  p.write("gh");
  p.close();
  EXPECT_FALSE(p.isOpen());
  EXPECT_EQ(p.output("LPT1:"), "abcd\r\nef\rgh");
  EXPECT_EQ(p.output("LPT2:"), "");
  // The fault makes open fail here, and the printer stays closed after it.
  p.setFault(err::kDeviceTimeout, true);
  EXPECT_EQ(codeOf([&] { p.open("LPT1:"); }), err::kDeviceTimeout);
  EXPECT_FALSE(p.isOpen());
  EXPECT_EQ(codeOf([&] { p.open("LPT9:"); }), err::kDeviceUnavailable);
}

// The earlier file content is kept and new output is added after it. Width 3 splits "abcd" into
// "abc\r\nd", and the CR then gets its own line feed.
TEST(PosixPrinter, AppendsToItsFile) {
  TempDir tmp;
  files_test::spit(tmp / "lpt1.txt", "earlier\r\n");
  PosixPrinter p(PosixPrinter::printerMapFromEnvironment(tmp.path()));
  p.setWidth("LPT1:", 3);
  p.open("LPT1:");
  p.write("abcd\r");
  p.close();
  p.open("PRN");
  p.write("e");
  p.close();
  EXPECT_EQ(slurp(tmp / "lpt1.txt"), "earlier\r\nabc\r\nd\r\ne");
  EXPECT_EQ(codeOf([&] { p.write("x"); }), err::kBadFileNumber);

  // The fault is set after a successful open, so it is the write that fails.
  p.open("LPT2:");
  p.setFault(err::kOutOfPaper);
  EXPECT_EQ(codeOf([&] { p.write("x"); }), err::kOutOfPaper);
}

// A printer on a file or a command adds a line feed after each carriage
// return, like a PC printer set that way: CR-only text shows as lines.
TEST(PosixPrinter, AddsALineFeedAfterEachCarriageReturn) {
  TempDir tmp;
  PosixPrinter file(PosixPrinter::printerMapFromEnvironment(tmp.path()));
  file.open("LPT1:");
  file.write("one\rtwo\r");
  file.write("three\r");
  file.close();
  EXPECT_EQ(slurp(tmp / "lpt1.txt"), "one\r\ntwo\r\nthree\r\n");

  // A target starting with "|" is a command that receives the printed bytes on its input.
  PosixPrinter pipe(PosixPrinter::PrinterMap{{"LPT1", "|cat > '" + (tmp / "out.txt") + "'"}});
  pipe.open("LPT1:");
  pipe.write("a\rb\r");
  pipe.close();
  EXPECT_EQ(slurp(tmp / "out.txt"), "a\r\nb\r\n");
}

// File targets are made relative to the start-up directory. An empty variable falls back to
// lptN.txt there, and a command is kept as given.
TEST(PosixPrinter, TakesItsTargetsFromTheEnvironment) {
  ::setenv("QUENDIX_LPT1", "|lpr -P desk", 1);
  ::setenv("QUENDIX_LPT2", "printed.txt", 1);
  ::setenv("QUENDIX_LPT3", "", 1);
  auto map = PosixPrinter::printerMapFromEnvironment("/start");
  ::unsetenv("QUENDIX_LPT1");
  ::unsetenv("QUENDIX_LPT2");
  ::unsetenv("QUENDIX_LPT3");
  EXPECT_EQ(map, (PosixPrinter::PrinterMap{
                     {"LPT1", "|lpr -P desk"}, {"LPT2", "/start/printed.txt"}, {"LPT3", "/start/lpt3.txt"}}));
}

TEST(PosixPrinter, FeedsACommand) {
  TempDir tmp;
  PosixPrinter p(PosixPrinter::PrinterMap{{"LPT1", "|cat > '" + (tmp / "out.txt") + "'"}});
  // Width 255 never breaks a line, so the 100000 bytes arrive unchanged.
  p.setWidth("LPT1:", 255);
  p.open("LPT1:");
  // The write only finishes once the command has drained the pipe.
  std::string text(100000, 'p');  // more than a pipe holds
  p.write(text);
  p.close();  // waits for the command to finish
  EXPECT_EQ(slurp(tmp / "out.txt"), text);
}

// The command exits at once and never reads, so the 1 MiB write fails with kDeviceTimeout. Close
// still returns normally afterwards.
TEST(PosixPrinter, ACommandThatEndsIsADeviceFault) {
  PosixPrinter p(PosixPrinter::PrinterMap{{"LPT1", "|exit 0"}});
  p.open("LPT1:");
  EXPECT_EQ(codeOf([&] { p.write(std::string(1 << 20, 'x')); }), err::kDeviceTimeout);
  p.close();
}

TEST(PosixPrinter, ACommandThatStopsReadingTimesOut) {
  // The second constructor argument is the write timeout. Sleep reads nothing, so the write gives
  // up after 100 ms.
  PosixPrinter p(PosixPrinter::PrinterMap{{"LPT1", "|exec sleep 60"}}, std::chrono::milliseconds(100));
  p.open("LPT1:");
  EXPECT_EQ(codeOf([&] { p.write(std::string(1 << 20, 'x')); }), err::kDeviceTimeout);
  p.close();  // ends the command at once
}

// A file target in a missing directory fails at open with kDeviceTimeout. An unmapped device fails
// with kDeviceUnavailable, and a disk file name fails with kBadFileName. None of these leaves the
// printer open.
TEST(PosixPrinter, UnknownDevicesAndTargetsThatCannotOpen) {
  TempDir tmp;
  PosixPrinter p(PosixPrinter::PrinterMap{{"LPT1", tmp / "no/such/dir/lpt1.txt"}});
  EXPECT_EQ(codeOf([&] { p.open("LPT1:"); }), err::kDeviceTimeout);
  EXPECT_EQ(codeOf([&] { p.open("LPT2:"); }), err::kDeviceUnavailable);
  EXPECT_EQ(codeOf([&] { p.open("C:\\X"); }), err::kBadFileName);
  EXPECT_FALSE(p.isOpen());
}

}  // namespace
}  // namespace platform
