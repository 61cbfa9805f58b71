// The serial port over a fake endpoint and a fake clock: receive buffer
// counts, LF option, modem-line waits, the emulated 8250 registers and the
// opening and closing rules.
#include "platform/serial/serial_port.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/error.h"
#include "platform/error_code.h"
#include "platform/serial/error_marks.h"
#include "platform/sound/clock.h"

namespace platform {
namespace {

using testing::codeOf;

// What the fake endpoint saw and what it will deliver; outlives the endpoint.
struct Line {
  std::string incoming;  // bytes the far side has sent, not yet read
  std::string sent;      // bytes written by the port
  std::vector<LineFormat> formats;
  std::vector<bool> breaks;
  ModemLines lines;
  bool drained = true;
  int readError = 0;   // thrown by the next read
  int writeError = 0;  // thrown by the next write
  bool alive = false;
  size_t maxChunk = 64;         // bytes handed out per read call
  int refuseBaud = 0;           // a speed setFormat refuses with 57 (a tty without it)
  bool ownFlowControl = false;  // a network connection
  size_t queued = 0;            // written bytes the transmitter still holds
};

class FakeEndpoint : public SerialEndpoint {
 public:
  explicit FakeEndpoint(Line& line) : line_(line) { line_.alive = true; }
  ~FakeEndpoint() override { line_.alive = false; }
  void setFormat(const LineFormat& f) override {
    if (line_.refuseBaud != 0 && f.baud == line_.refuseBaud) throw PlatformError(err::kDeviceIoError);
    line_.formats.push_back(f);
  }
  void setBreak(bool on) override { line_.breaks.push_back(on); }
  void write(std::string_view bytes) override {
    if (int code = std::exchange(line_.writeError, 0)) throw PlatformError(code);
    line_.sent += bytes;
    ++writes;
  }
  static inline int writes = 0;
  void read(std::string& out, size_t max) override {
    if (int code = std::exchange(line_.readError, 0)) throw PlatformError(code);
    const size_t n = std::min({max, line_.maxChunk, line_.incoming.size()});
    out += line_.incoming.substr(0, n);
    line_.incoming.erase(0, n);
  }
  ModemLines lines() override { return line_.lines; }
  bool outputDrained() override { return line_.drained; }
  void waitHints(WaitHints& hints) override { hints.fds.push_back(7); }
  bool hasOwnFlowControl() const override { return line_.ownFlowControl; }
  size_t outputQueued() override { return line_.queued; }
  int sendSpeed(const LineFormat& f) const override { return line_.ownFlowControl ? 0 : f.baud; }

 private:
  Line& line_;
};

class FakeFactory : public EndpointFactory {
 public:
  explicit FakeFactory(Line& line) : line_(line) {}
  std::unique_ptr<SerialEndpoint> open(const OpenSpec& spec) override {
    opened.push_back(spec);
    if (unavailable) throw PlatformError(err::kDeviceUnavailable);
    return std::make_unique<FakeEndpoint>(line_);
  }
  std::vector<OpenSpec> opened;
  bool unavailable = false;

 private:
  Line& line_;
};

// A clock that jumps to every time waited for; `onWait` may change the line meanwhile.
class FakeClock : public Clock {
 public:
  Micros now() const override { return now_; }
  TimeOfDay timeOfDay() const override { return {}; }
  Date date() const override { return {}; }
  void waitUntil(Micros when) override {
    now_ = std::max(now_, when);
    if (onWait) onWait(now_);
  }
  std::function<void(Micros)> onWait;

 private:
  Micros now_{5'000'000};
};

class SerialPortTest : public ::testing::Test {
 protected:
  Line line;
  FakeFactory factory{line};
  FakeClock clock;
  SerialPort port{factory, clock};
};

TEST_F(SerialPortTest, OpenAppliesTheFormatAndStartsEmpty) {
  port.open("COM1:1200,N,8,1,CS,DS");
  ASSERT_TRUE(port.isOpen());
  ASSERT_EQ(factory.opened.size(), 1u);
  EXPECT_EQ(factory.opened[0].device, "COM1:");
  ASSERT_FALSE(line.formats.empty());
  EXPECT_EQ(line.formats.back(), (LineFormat{1200, 'N', 8, 1}));
  EXPECT_EQ(port.waiting(), 0);
  EXPECT_EQ(port.freeRoom(), 1024);
  EXPECT_EQ(port.readRegister(0x3FB), 0x03);
}

TEST_F(SerialPortTest, InvalidStringFailsWith64AndLeavesThePortClosed) {
  port.open("COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(codeOf([&] { port.open("COM1:300,E,7,1,XX"); }), err::kBadFileName);
  EXPECT_FALSE(port.isOpen());
  EXPECT_FALSE(line.alive);              // the earlier endpoint was closed first
  EXPECT_EQ(factory.opened.size(), 1u);  // no device was tried
}

TEST_F(SerialPortTest, MissingDeviceFailsWith68AndLeavesThePortClosed) {
  factory.unavailable = true;
  EXPECT_EQ(codeOf([&] { port.open("COM1:300,E,7,1,CS,DS"); }), err::kDeviceUnavailable);
  EXPECT_FALSE(port.isOpen());
  EXPECT_EQ(codeOf([&] { port.write("x"); }), err::kBadFileNumber);
  EXPECT_EQ(port.waiting(), 0);
}

TEST_F(SerialPortTest, CloseDropsTheEndpointAndTheBuffer) {
  port.open("COM1:300,E,7,1,CS,DS");
  line.incoming = "abc";
  EXPECT_EQ(port.waiting(), 3);
  port.close();
  EXPECT_FALSE(line.alive);
  EXPECT_FALSE(port.isOpen());
  port.close();  // closing twice is harmless
  line.incoming = "xyz";
  port.open("COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(port.read(10), "xyz");  // nothing of the old buffer is left
}

TEST_F(SerialPortTest, WaitingIsCappedAt255AndReadTakesInOrder) {
  port.open("COM1:300,E,7,1,CS,DS");
  std::string data;
  for (int i = 0; i < 300; ++i) data += static_cast<char>('a' + i % 26);
  line.incoming = data;
  EXPECT_EQ(port.waiting(), 255);
  EXPECT_EQ(port.freeRoom(), 1024 - 300);
  const std::string first = port.read(port.waiting());
  EXPECT_EQ(first, data.substr(0, 255));
  EXPECT_EQ(port.waiting(), 45);
  EXPECT_EQ(port.read(1000), data.substr(255));
  EXPECT_TRUE(port.empty());
  EXPECT_EQ(port.read(5), "");
  EXPECT_EQ(port.read(-1), "");
}

TEST_F(SerialPortTest, FullBufferLeavesTheRestWithTheEndpoint) {
  port.open("COM1:300,E,7,1,CS,DS");
  line.incoming = std::string(1500, 'x');
  EXPECT_EQ(port.freeRoom(), 0);
  EXPECT_EQ(line.incoming.size(), 476u);  // nothing lost, nothing reported
  port.read(100);
  EXPECT_EQ(port.freeRoom(), 0);
  EXPECT_EQ(line.incoming.size(), 376u);
}

// A bulk read takes past the buffer's size, in order, up to its maximum;
// nothing comes from a network line while the remote is held.
TEST_F(SerialPortTest, TakeAvailableReadsPastTheBufferInOrder) {
  port.open("COM1:300,N,8,1,CS,DS");
  std::string data;
  for (int i = 0; i < 5000; ++i) data += static_cast<char>(i * 7);
  line.incoming = data;
  EXPECT_EQ(port.waiting(), 255);  // the buffer holds its 1024 now
  std::string got = "x";
  port.takeAvailable(got, 3000);
  EXPECT_TRUE(got == "x" + data.substr(0, 3000));
  got.clear();
  line.ownFlowControl = true;  // a network line: held by not reading
  port.holdRemote();
  port.takeAvailable(got, 10000);
  EXPECT_TRUE(got.empty());
  port.releaseRemote();
  port.takeAvailable(got, 10000);
  EXPECT_TRUE(got == data.substr(3000));
}

TEST_F(SerialPortTest, ReceptionErrorsKeepTheBufferedData) {
  port.open("COM1:300,E,7,1,CS,DS");
  line.incoming = "ok";
  EXPECT_EQ(port.waiting(), 2);
  line.readError = err::kDeviceIoError;
  EXPECT_EQ(codeOf([&] { port.waiting(); }), err::kDeviceIoError);
  line.readError = err::kBufferOverflow;
  EXPECT_EQ(codeOf([&] { port.freeRoom(); }), err::kBufferOverflow);
  EXPECT_EQ(port.read(10), "ok");
}

TEST_F(SerialPortTest, LfOptionAddsALineFeedAfterEveryCarriageReturn) {
  port.open("COM1:300,E,7,1,CS,DS");
  port.write("AT\rX\r\r");
  EXPECT_EQ(line.sent, "AT\rX\r\r");
  port.open("COM1:300,E,7,1,CS,DS,LF");
  line.sent.clear();
  port.write("AT\rX\r\r");
  EXPECT_EQ(line.sent, "AT\r\nX\r\n\r\n");
}

TEST_F(SerialPortTest, ClearToSendWaitRunsOutWithDeviceTimeout) {
  port.open("COM1:300,E,7,1,CS500,DS");
  line.lines.cts = false;
  const Micros start = clock.now();
  EXPECT_EQ(codeOf([&] { port.write("x"); }), err::kDeviceTimeout);
  EXPECT_EQ(clock.now() - start, Micros(500'000));
  EXPECT_EQ(line.sent, "");
  EXPECT_TRUE(port.isOpen());  // a failed write leaves the port open
}

TEST_F(SerialPortTest, WriteGoesOutWhenTheLineComesUpInTime) {
  port.open("COM1:300,E,7,1,CS,DS,CD1000");
  line.lines.cd = false;
  const Micros start = clock.now();
  clock.onWait = [&](Micros now) {
    if (now - start >= Micros(300'000)) line.lines.cd = true;
  };
  port.write("x");
  EXPECT_EQ(line.sent, "x");
  EXPECT_GE(clock.now() - start, Micros(300'000));
  EXPECT_LT(clock.now() - start, Micros(1'000'000));
}

TEST_F(SerialPortTest, DefaultWaitsApplyWhenNoOptionIsGiven) {
  line.lines.dsr = false;
  const Micros start = clock.now();
  EXPECT_EQ(codeOf([&] { port.open("COM1:300,E,7,1"); }), err::kDeviceTimeout);
  EXPECT_EQ(clock.now() - start, Micros(1'000'000));
  EXPECT_FALSE(port.isOpen());
  EXPECT_FALSE(line.alive);
}

TEST_F(SerialPortTest, LinesAreNotWaitedForWithZeroWaits) {
  line.lines = {false, false, false};
  port.open("COM1:300,E,7,1,CS,DS");
  const Micros start = clock.now();
  port.write("x");
  EXPECT_EQ(line.sent, "x");
  EXPECT_EQ(clock.now(), start);
}

// Each value the line-format programming writes, and the format it gives.
struct LcrCase {
  uint8_t value;
  LineFormat format;
};

TEST_F(SerialPortTest, LineControlValuesReachTheEndpoint) {
  port.open("COM1:1200,E,7,1,CS,DS");
  for (const LcrCase& c :
       {LcrCase{0x02, {1200, 'N', 7, 1}}, LcrCase{0x1A, {1200, 'E', 7, 1}}, LcrCase{0x0A, {1200, 'O', 7, 1}},
        LcrCase{0x2A, {1200, 'M', 7, 1}}, LcrCase{0x3A, {1200, 'S', 7, 1}}, LcrCase{0x03, {1200, 'N', 8, 1}},
        LcrCase{0x07, {1200, 'N', 8, 2}}, LcrCase{0x00, {1200, 'N', 5, 1}}}) {
    port.writeRegister(0x3FB, c.value);
    EXPECT_EQ(line.formats.back(), c.format) << int(c.value);
    EXPECT_EQ(port.format(), c.format);
    EXPECT_EQ(port.readRegister(0x3FB), c.value);
  }
}

TEST_F(SerialPortTest, OpenStringGivesTheMatchingLineControlValue) {
  for (const auto& [text, value] : std::vector<std::pair<const char*, int>>{{"COM1:300,E,7,1", 0x1A},
                                                                            {"COM1:300,O,7,1", 0x0A},
                                                                            {"COM1:300,M,7,1", 0x2A},
                                                                            {"COM1:300,S,6,2", 0x3D},
                                                                            {"COM1:110,N,8,", 0x07}}) {
    port.open(std::string(text) + ",CS,DS");
    EXPECT_EQ(port.readRegister(0x3FB), value) << text;
  }
}

TEST_F(SerialPortTest, BreakBitHoldsAndReleasesTheLineWithoutReformatting) {
  port.open("COM1:300,E,7,1,CS,DS");
  const size_t formats = line.formats.size();
  const uint8_t kept = port.readRegister(0x3FB);
  port.writeRegister(0x3FB, kept | 0x40);
  port.writeRegister(0x3FB, kept);
  EXPECT_EQ(line.breaks, (std::vector<bool>{true, false}));
  EXPECT_EQ(line.formats.size(), formats);
}

TEST_F(SerialPortTest, DivisorOf256Gives450Baud) {
  port.open("COM1:300,E,7,1,CS,DS");
  EXPECT_EQ(port.readRegister(0x3FB), 0x1A);
  port.writeRegister(0x3FB, port.readRegister(0x3FB) | 0x80);
  port.writeRegister(0x3F8, 0);
  port.writeRegister(0x3F9, 1);
  EXPECT_EQ(line.formats.back().baud, 300);  // not yet: the latch is still open
  EXPECT_EQ(port.readRegister(0x3F8), 0);
  EXPECT_EQ(port.readRegister(0x3F9), 1);
  port.writeRegister(0x3FB, port.readRegister(0x3FB) & 0x7F);
  EXPECT_EQ(line.formats.back(), (LineFormat{450, 'E', 7, 1}));
  EXPECT_EQ(port.format().baud, 450);
  EXPECT_EQ(port.readRegister(0x3FB), 0x1A);
}

TEST_F(SerialPortTest, ARefusedDivisorSpeedKeepsTheLineAsItWas) {
  line.refuseBaud = 450;
  port.open("COM1:300,E,7,1,CS,DS");
  const size_t formats = line.formats.size();
  port.writeRegister(0x3FB, 0x9A);
  port.writeRegister(0x3F8, 0);
  port.writeRegister(0x3F9, 1);
  EXPECT_EQ(codeOf([&] { port.writeRegister(0x3FB, 0x1A); }), err::kDeviceIoError);
  EXPECT_EQ(line.formats.size(), formats);
  EXPECT_EQ(port.format(), (LineFormat{300, 'E', 7, 1}));
  EXPECT_EQ(port.readRegister(0x3FB), 0x1A);
  // The latch holds the divisor of the speed in force again (384: 300 baud).
  port.writeRegister(0x3FB, 0x9A);
  EXPECT_EQ(port.readRegister(0x3F8), 0x80);
  EXPECT_EQ(port.readRegister(0x3F9), 0x01);
  port.writeRegister(0x3FB, 0x03);
  EXPECT_EQ(line.formats.back(), (LineFormat{300, 'N', 8, 1}));
}

// Each word format and the line-control value it writes.
struct WordFormatCase {
  char parity;
  int dataBits;
  uint8_t value;
};

TEST_F(SerialPortTest, WordFormatsWriteTheirLineControlValueAndKeepTheSpeed) {
  port.open("COM1:1200,N,8,2,CS,DS");
  for (const WordFormatCase& c :
       {WordFormatCase{'N', 7, 0x02}, WordFormatCase{'E', 7, 0x1A}, WordFormatCase{'O', 7, 0x0A},
        WordFormatCase{'M', 7, 0x2A}, WordFormatCase{'S', 7, 0x3A}, WordFormatCase{'N', 8, 0x03},
        WordFormatCase{'E', 6, 0x19}, WordFormatCase{'N', 5, 0x00}}) {
    port.setWordFormat(c.parity, c.dataBits);
    EXPECT_EQ(port.readRegister(0x3FB), c.value) << c.parity << c.dataBits;
    EXPECT_EQ(line.formats.back(), (LineFormat{1200, c.parity, c.dataBits, 1})) << c.parity << c.dataBits;
  }
}

TEST_F(SerialPortTest, BreakHoldsTheLineThroughTheBreakBitWithoutReformatting) {
  port.open("COM1:300,E,7,1,CS,DS");
  const size_t formats = line.formats.size();
  port.setBreak(true);
  EXPECT_EQ(port.readRegister(0x3FB), 0x5A);
  port.setBreak(false);
  EXPECT_EQ(port.readRegister(0x3FB), 0x1A);
  EXPECT_EQ(line.breaks, (std::vector<bool>{true, false}));
  EXPECT_EQ(line.formats.size(), formats);
}

TEST_F(SerialPortTest, DivisorSpeedGoesThroughTheLatch) {
  port.open("COM1:300,E,7,1,CS,DS");
  port.setDivisorSpeed(450);
  EXPECT_EQ(line.formats.back(), (LineFormat{450, 'E', 7, 1}));
  EXPECT_EQ(port.readRegister(0x3FB), 0x1A);
  port.writeRegister(0x3FB, 0x9A);  // the latch holds 256
  EXPECT_EQ(port.readRegister(0x3F8), 0x00);
  EXPECT_EQ(port.readRegister(0x3F9), 0x01);
}

TEST_F(SerialPortTest, ARefusedDivisorSpeedThrowsAndKeepsTheSpeed) {
  line.refuseBaud = 450;
  port.open("COM1:300,E,7,1,CS,DS");
  const size_t formats = line.formats.size();
  EXPECT_EQ(codeOf([&] { port.setDivisorSpeed(450); }), err::kDeviceIoError);
  EXPECT_EQ(line.formats.size(), formats);
  EXPECT_EQ(port.format(), (LineFormat{300, 'E', 7, 1}));
  EXPECT_EQ(port.readRegister(0x3FB), 0x1A);
}

TEST_F(SerialPortTest, OutputDrainedHandsGatheredBytesOnFirst) {
  port.open("COM1:300,E,7,1,CS,DS");
  port.setGathering(true);
  port.write("ab");
  line.drained = false;
  EXPECT_FALSE(port.outputDrained());
  EXPECT_EQ(line.sent, "ab");
  line.drained = true;
  EXPECT_TRUE(port.outputDrained());
  port.close();
  EXPECT_TRUE(port.outputDrained());
}

TEST_F(SerialPortTest, SecondAdapterAddressesReachThePort) {
  port.open("COM2:300,E,7,1,CS,DS");
  port.writeRegister(0x2FB, 0x03);
  EXPECT_EQ(line.formats.back(), (LineFormat{300, 'N', 8, 1}));
  EXPECT_EQ(codeOf([&] { port.readRegister(0x378); }), err::kIllegalFunctionCall);
  EXPECT_EQ(codeOf([&] { port.writeRegister(0x3E8, 0); }), err::kIllegalFunctionCall);
}

TEST_F(SerialPortTest, LineStatusShowsDrainedOutputAndWaitingData) {
  port.open("COM1:300,E,7,1,CS,DS");
  line.drained = false;
  EXPECT_EQ(port.readRegister(0x3FD), 0x00);
  line.drained = true;
  EXPECT_EQ(port.readRegister(0x3FD) & 0x60, 0x60);
  line.incoming = "z";
  EXPECT_EQ(port.readRegister(0x3FD), 0x61);
  EXPECT_EQ(port.readRegister(0x3F8), 'z');  // the receive register takes it
  EXPECT_EQ(port.readRegister(0x3FD), 0x60);
}

TEST_F(SerialPortTest, ModemStatusShowsTheLines) {
  port.open("COM1:300,E,7,1,CS,DS");
  line.lines = {true, false, true};
  EXPECT_EQ(port.readRegister(0x3FE), 0x90);
}

TEST(ErrorMarkDecoder, RestoresDataAndCountsMarkedCharacters) {
  serial::ErrorMarkDecoder d;
  std::string out;
  EXPECT_EQ(d.decode(std::string("a\xFF\xFF"
                                 "b",
                                 4),
                     out),
            0);
  EXPECT_EQ(out,
            "a\xFF"
            "b");
  out.clear();
  // A parity-marked 'x', then a break (0xFF 0x00 0x00), split across reads.
  EXPECT_EQ(d.decode(std::string("c\xFF", 2), out), 0);
  EXPECT_EQ(d.decode(std::string("\0x", 2), out), 1);
  EXPECT_EQ(d.decode(std::string("\xFF\0\0d", 4), out), 1);
  EXPECT_EQ(out, "cd");
}

// Before the platform sleeps the buffer is filled; once it is full the line's
// descriptor is left out, so unread data cannot wake the platform in a loop.
TEST_F(SerialPortTest, WaitHintsFillTheBufferAndStopWakingWhenItIsFull) {
  port.open("COM1:300,E,7,1,CS,DS");
  line.incoming = std::string(600, 'a');
  WaitHints first;
  port.waitHints(first);
  EXPECT_EQ(first.fds, std::vector<int>{7});
  EXPECT_EQ(port.freeRoom(), 1024 - 600);
  line.incoming = std::string(1000, 'b');
  WaitHints full;
  port.waitHints(full);
  EXPECT_TRUE(full.fds.empty());
  EXPECT_EQ(port.freeRoom(), 0);
  EXPECT_EQ(port.read(255), std::string(255, 'a'));
}

// A reception error met while filling in the background reaches the program
// at its next look at the port, and only once.
TEST_F(SerialPortTest, AnErrorMetInTheBackgroundIsReportedAtTheNextRead) {
  port.open("COM1:300,E,7,1,CS,DS");
  line.readError = err::kDeviceIoError;
  WaitHints hints;
  port.waitHints(hints);
  EXPECT_TRUE(hints.fds.empty());
  EXPECT_EQ(codeOf([&] { port.waiting(); }), err::kDeviceIoError);
  EXPECT_EQ(codeOf([&] { port.waiting(); }), 0);
}

// What the wait's preparation moves into the buffer is news the program has
// not seen: the wait must return at once instead of sleeping on it (under a
// flood the kernel's queue is then empty, or the full buffer left the line
// out of the wait, and nothing would wake the program).
TEST_F(SerialPortTest, WaitHintsThatFillTheBufferMakeTheWaitReturnAtOnce) {
  port.open("COM1:300,E,7,1,CS,DS");
  line.incoming = std::string(100, 'a');
  WaitHints some;
  port.waitHints(some);
  EXPECT_LE(some.deadline, clock.now());

  line.incoming = std::string(2000, 'b');
  WaitHints full;
  port.waitHints(full);
  EXPECT_TRUE(full.fds.empty());
  EXPECT_LE(full.deadline, clock.now());

  // Nothing new arrived: the program has been told, so the wait may sleep.
  WaitHints again;
  port.waitHints(again);
  EXPECT_EQ(again.deadline, kForever);
  port.read(255);
  WaitHints quiet;
  line.incoming.clear();
  port.waitHints(quiet);
  EXPECT_EQ(quiet.deadline, kForever);
}

// A reception error met while preparing the wait also ends it at once.
TEST_F(SerialPortTest, AnErrorMetWhilePreparingTheWaitEndsItAtOnce) {
  port.open("COM1:300,E,7,1,CS,DS");
  line.readError = err::kDeviceIoError;
  WaitHints hints;
  port.waitHints(hints);
  EXPECT_LE(hints.deadline, clock.now());
}
// Gathering: writes are kept and handed to the endpoint in one write at a
// flush; the bytes and their order on the line are unchanged, and whatever
// must go out in order (a data-register byte, a break, closing) flushes first.
TEST_F(SerialPortTest, GatheredWritesGoOutInOneWriteInOrder) {
  port.open("COM1:300,N,8,1,CS0,DS0,CD0");
  port.setGathering(true);
  const int before = FakeEndpoint::writes;
  port.write("AT");
  port.write("\x13");
  port.write("Z\r");
  EXPECT_EQ(line.sent, "");
  port.flushOutput();
  EXPECT_EQ(line.sent, "AT\x13Z\r");
  EXPECT_EQ(FakeEndpoint::writes - before, 1);

  port.write("a");
  port.writeRegister(0x3F8, 'b');
  EXPECT_EQ(line.sent, "AT\x13Z\rab");
  port.write("c");
  port.writeRegister(0x3FB, 0x43);  // break on: after what was written
  EXPECT_EQ(line.sent, "AT\x13Z\rabc");
  EXPECT_EQ(line.breaks, std::vector<bool>{true});
  port.write(std::string(SerialPort::kGatherLimit, 'x'));  // a full gather goes at once
  EXPECT_EQ(line.sent.size(), 8 + SerialPort::kGatherLimit);
  port.write("d");
  port.close();
  EXPECT_EQ(line.sent.back(), 'd');
}

// A write error met by a flush (the platform's, before it waits) is thrown by
// the program's next write.
TEST_F(SerialPortTest, AWriteErrorMetByAFlushIsThrownByTheNextWrite) {
  port.open("COM1:300,N,8,1,CS0,DS0,CD0");
  port.setGathering(true);
  port.write("a");
  line.writeError = err::kDeviceTimeout;
  port.flushOutput();
  EXPECT_EQ(codeOf([&] { port.write("b"); }), err::kDeviceTimeout);
  EXPECT_EQ(codeOf([&] { port.write("c"); }), 0);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

// Holding the remote: XOFF and XON on a serial line, where reading goes on;
// on a line with flow control of its own nothing is sent, the port takes
// nothing more from the line (and does not wake for it) until released.
TEST_F(SerialPortTest, HoldingTheRemoteIsXoffOnASerialLineAndNotReadingOnANetworkLine) {
  for (const bool network : {false, true}) {
    SCOPED_TRACE(network ? "network line" : "serial line");
    line = Line{};
    line.ownFlowControl = network;
    port.open("COM1:1200,N,8,1");
    EXPECT_EQ(port.hasOwnFlowControl(), network);
    line.incoming = "abc";
    EXPECT_EQ(port.read(1), "a");
    port.holdRemote();
    line.incoming += "def";
    EXPECT_EQ(port.read(10), network ? "bc" : "bcdef");
    WaitHints hints;
    port.waitHints(hints);
    EXPECT_EQ(hints.fds.empty(), network);
    port.releaseRemote();
    EXPECT_EQ(port.read(10), network ? "def" : "");
    EXPECT_EQ(line.sent, network ? "" : "\x13\x11");
    port.close();
  }
}

// What the line still holds and how fast it sends: a serial line at its
// baud (ten bits a character), a network line without a speed.
TEST_F(SerialPortTest, TheLineTellsWhatItHoldsAndItsSpeed) {
  port.open("COM1:1200,N,8,1");
  line.queued = 17;
  EXPECT_EQ(port.outputQueued(), 17u);
  EXPECT_EQ(port.charsPerSecond(), 120);
  port.close();
  EXPECT_EQ(port.charsPerSecond(), 0);
  line.ownFlowControl = true;
  port.open("COM1:1200,N,8,1");
  EXPECT_EQ(port.charsPerSecond(), 0);
}

}  // namespace
}  // namespace platform
