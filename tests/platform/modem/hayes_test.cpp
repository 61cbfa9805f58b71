// The Hayes command machine: command lines in, replies out; dialing, the
// "+++" escape and ringing against virtual time.
#include "platform/modem/hayes.h"

#include <gtest/gtest.h>

namespace platform::modem {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// Converts seconds on the virtual clock to Micros by scaling by 1e6 and truncating toward zero, so
// at(12.5) is 12500000 microseconds.
constexpr Micros at(double s) { return Micros(static_cast<int64_t>(s * 1e6)); }

// Verbose result codes are framed by CR LF on both sides, while numeric ones under V0 are just the
// digits and a CR, as the NumericResults row shows.
std::string ok() { return "\r\nOK\r\n"; }
std::string error() { return "\r\nERROR\r\n"; }
std::string verbal(std::string_view text) { return "\r\n" + std::string(text) + "\r\n"; }

struct LineCase {
  std::string name;
  std::string input;  // typed with echo off
  // The whole byte string expected toward the DTE for every line in input, concatenated in order.
  std::string replies;
};

class CommandLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(CommandLines, Reply) {
  Hayes modem(2400);
  // Echo is turned off first so that the replies compared below hold only result codes and not the
  // typed characters; the OK of this first line is dropped.
  modem.fromDte("ATE0\r", at(0));
  EXPECT_EQ(modem.fromDte(GetParam().input, at(1)).toDte, GetParam().replies);
}

// Several rows hold more than one line. In NumericResults, V0 answers "0\r", and the out-of-range
// X9 then answers "4\r", the numeric ERROR. In ErrorStopsTheLine, V0 after the failing J never
// runs, so the next AT still answers verbally. In QueryCurrentRegister, S9 selects register 9 and
// S? reads it back. A/ repeats the last line without a CR, but a rejected overlong line is not
// kept for it.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLines,
    ::testing::Values(
        LineCase{"Attention", "AT\r", ok()}, LineCase{"LowerCase", "at\r", ok()},
        LineCase{"SeveralCommands", "ATE1V1Q0X4\r", ok()},
        LineCase{"BlanksBetweenCommands", "AT E0 V1 M1 L2\r", ok()},
        LineCase{"CommonInitString", "AT&F&C1&D2S0=0S7=45M1L2X4&K3\\N3%C1\r", ok()},
        LineCase{"NumericResults", "ATV0\rATX9\r", "0\r4\r"},
        LineCase{"QuietHidesResults", "ATQ1\rATJ\rAT\r", ""}, LineCase{"ValueOutOfRange", "ATE2\r", error()},
        LineCase{"UnknownCommand", "ATJ\r", error()}, LineCase{"UnknownAmpersand", "AT&Z\r", error()},
        LineCase{"AmpersandAtLineEnd", "AT&\r", error()},
        LineCase{"ErrorStopsTheLine", "ATJV0\rAT\r", error() + ok()},
        LineCase{"Identification", "ATI\r", verbal("QUENDIX BUILT-IN MODEM") + ok()},
        LineCase{"IdentificationOutOfRange", "ATI10\r", error()},
        LineCase{"SetAndQueryRegister", "ATS7=30S7?\r", verbal("030") + ok()},
        LineCase{"QueryGuardTime", "ATS12?\r", verbal("050") + ok()},
        LineCase{"QueryCurrentRegister", "ATS9 S?\r", verbal("006") + ok()},
        LineCase{"RegisterOutOfRange", "ATS300=1\r", error()},
        LineCase{"ValueAbove255", "ATS7=256\r", error()},
        LineCase{"RingCountIsReadOnly", "ATS1=9S1?\r", verbal("000") + ok()},
        LineCase{"HangUpWithoutCall", "ATH0\rATH\r", ok() + ok()}, LineCase{"Reset", "ATZ\r", ok()},
        LineCase{"FactoryDefaults", "AT&F\r", ok()},
        LineCase{"OnLineWithoutCall", "ATO\r", verbal("NO CARRIER")},
        LineCase{"AnswerWithoutCall", "ATA\r", verbal("NO CARRIER")},
        LineCase{"DialNothing", "ATD\rATDT \r", error() + error()},
        LineCase{"DialNonsense", "ATDTno host!\r", verbal("NO CARRIER")},
        LineCase{"GarbageBeforeAttention", "hello\rxxAT\r", ok()},
        LineCase{"BackspaceEditsTheLine", "ATJ\bI3\b0\r", verbal("QUENDIX BUILT-IN MODEM") + ok()},
        LineCase{"BackspaceOverAttention", "AT\b\b\r", ""},
        LineCase{"RepeatLastLine", "ATI\rA/",
                 verbal("QUENDIX BUILT-IN MODEM") + ok() + verbal("QUENDIX BUILT-IN MODEM") + ok()},
        LineCase{"LongestLine", "AT" + std::string(Hayes::kMaxCommandLine, 'E') + "\r", ok()},
        LineCase{"OverlongLine", "AT" + std::string(Hayes::kMaxCommandLine + 1, 'E') + "\r", error()},
        LineCase{"OverlongLineIsNotRepeated", "AT" + std::string(200, 'E') + "\rA/", error() + ok()},
        LineCase{"ParityBitIgnored", "\xC1\xD4\r", ok()}),
    [](const auto& info) { return info.param.name; });

// A default-constructed modem starts with echo on.
TEST(HayesEcho, CommandCharactersAreEchoedWhileEchoIsOn) {
  Hayes modem;
  EXPECT_EQ(modem.fromDte("AT\r", at(0)).toDte, "AT\r" + ok());
  // No CR yet, so there is no reply; the backspace is echoed as backspace, space, backspace so
  // that the terminal erases the X, leaving "AT" pending.
  EXPECT_EQ(modem.fromDte("ATX\b", at(0)).toDte, "ATX\b \b");
  // These bytes continue the pending "AT" into the line ATE0, and this line is still echoed
  // because E0 takes effect only after it.
  EXPECT_EQ(modem.fromDte("E0\r", at(0)).toDte, "E0\r" + ok());
  EXPECT_EQ(modem.fromDte("AT\r", at(0)).toDte, ok());
  EXPECT_EQ(modem.fromDte("ATZ\r", at(0)).toDte, ok());  // reset turns echo on again
  EXPECT_EQ(modem.fromDte("AT\r", at(0)).toDte, "AT\r" + ok());
}

TEST(HayesEcho, RegistersChangeLineEndAndBackspace) {
  Hayes modem;
  modem.fromDte("ATE0S3=33S5=35\r", at(0));
  // S3=33 makes '!' the line end and S5=35 makes '#' the backspace, so "ATJ#I!" is the line ATI;
  // each reply is framed with '!' and a line feed instead of CR LF.
  EXPECT_EQ(modem.fromDte("ATJ#I!", at(0)).toDte, "!\nQUENDIX BUILT-IN MODEM!\n!\nOK!\n");
}

class HayesDial : public ::testing::Test {
 protected:
  HayesDial() { modem.fromDte("ATE0\r", at(0)); }
  // Dials with the T prefix at the given virtual time, one second by default.
  ModemStep dial(std::string_view number, Micros now = at(1)) {
    return modem.fromDte("ATDT" + std::string(number) + "\r", now);
  }
  Hayes modem{2400};
};

TEST_F(HayesDial, DialAsksForTheCallAndConnectReportsTheSpeed) {
  const ModemStep step = dial("127.0.0.1:2323");
  // Nothing reaches the DTE until the call completes; the dial is handed out as a kDial action
  // with host and port split from "host:port".
  EXPECT_EQ(step.toDte, "");
  ASSERT_EQ(step.actions.size(), 1u);
  EXPECT_EQ(step.actions[0], (ModemAction{ModemAction::Kind::kDial, "127.0.0.1", 2323, {}}));
  EXPECT_EQ(modem.state(), ModemState::kDialing);
  // connected() reports the finished connection, and the reply carries the speed given to the
  // constructor.
  EXPECT_EQ(modem.connected(at(2)).toDte, verbal("CONNECT 2400"));
  EXPECT_EQ(modem.state(), ModemState::kOnline);
}

struct ConnectCase {
  std::string settings;
  int speed;
  std::string reply;
};

TEST_F(HayesDial, ConnectFormsFollowVerboseAndExtendedSettings) {
  // With V0 the numeric code depends on the speed: 300 gives 1, 2400 gives 10, 9600 gives 12. X0
  // drops the speed, giving plain CONNECT or 1. A speed without a numeric code such as 450 still
  // shows verbosely.
  for (const ConnectCase& c :
       {ConnectCase{"ATV0\r", 2400, "10\r"}, ConnectCase{"ATV0\r", 300, "1\r"},
        ConnectCase{"ATV0\r", 9600, "12\r"}, ConnectCase{"ATX0\r", 1200, verbal("CONNECT")},
        ConnectCase{"ATV0X0\r", 9600, "1\r"}, ConnectCase{"AT\r", 450, verbal("CONNECT 450")}}) {
    Hayes m(c.speed);
    m.fromDte("ATE0\r", at(0));
    m.fromDte(c.settings, at(0));
    // D without T or P dials the text directly.
    m.fromDte("ATDhost\r", at(0));
    EXPECT_EQ(m.connected(at(1)).toDte, c.reply) << c.settings << c.speed;
  }
}

TEST_F(HayesDial, RefusedCallIsBusyUnlessExtendedResultsAreOff) {
  dial("host");
  // At the default X level a refused call is BUSY and the modem goes back to command state; after
  // ATX1 the same failure is reported as NO CARRIER.
  EXPECT_EQ(modem.callFailed(ResultCode::kBusy).toDte, verbal("BUSY"));
  EXPECT_EQ(modem.state(), ModemState::kCommand);
  modem.fromDte("ATX1\r", at(1));
  dial("host");
  EXPECT_EQ(modem.callFailed(ResultCode::kBusy).toDte, verbal("NO CARRIER"));
}

TEST_F(HayesDial, AnyCharacterAbortsTheDialButLineFeedDoesNot) {
  dial("host");
  // A lone line feed during the dial is ignored and produces no reply.
  EXPECT_TRUE(modem.fromDte("\n", at(1)).toDte.empty());
  // The A aborts the dial with one NO CARRIER and one kHangUp action; the following CR adds
  // nothing.
  const ModemStep step = modem.fromDte("A\r", at(2));
  EXPECT_EQ(step.toDte, verbal("NO CARRIER"));
  ASSERT_EQ(step.actions.size(), 1u);
  EXPECT_EQ(step.actions[0].kind, ModemAction::Kind::kHangUp);
  EXPECT_EQ(modem.state(), ModemState::kCommand);
  // A connection that completes after the abort is dropped again.
  const ModemStep late = modem.connected(at(3));
  // A connection completing after the abort gives no text, only a hang-up action for it.
  EXPECT_TRUE(late.toDte.empty());
  ASSERT_EQ(late.actions.size(), 1u);
  EXPECT_EQ(late.actions[0].kind, ModemAction::Kind::kHangUp);
}

TEST_F(HayesDial, NoAnswerWithinS7IsNoCarrier) {
  modem.fromDte("ATS7=5\r", at(0));
  dial("host", at(10));
  // The dial at 10 with S7=5 sets the deadline at 10 + 5 = 15, so the poll at 14.9 is still
  // silent.
  EXPECT_EQ(modem.nextDeadline(), at(15));
  EXPECT_TRUE(modem.poll(at(14.9)).toDte.empty());
  const ModemStep step = modem.poll(at(15));
  EXPECT_EQ(step.toDte, verbal("NO CARRIER"));
  EXPECT_EQ(step.actions.size(), 1u);
  EXPECT_EQ(modem.state(), ModemState::kCommand);
}

TEST_F(HayesDial, SshDialNamesUserHostAndPort) {
  const ModemStep step = dial("ssh://op@bbs.example.org");
  ASSERT_EQ(step.actions.size(), 1u);
  // The user comes before '@', and the port defaults to 22 for ssh.
  EXPECT_EQ(step.actions[0], (ModemAction{ModemAction::Kind::kDialSsh, "bbs.example.org", 22, "op"}));
  EXPECT_EQ(modem.state(), ModemState::kDialing);
}

TEST_F(HayesDial, HeldDialWaitsForTheUserThenGetsAFreshS7) {
  modem.fromDte("ATS7=5\r", at(0));
  dial("ssh://host", at(10));
  // holdDial clears the deadline, so even a poll at 100, long past S7, leaves the modem dialing.
  modem.holdDial();
  EXPECT_EQ(modem.nextDeadline(), kForever);
  EXPECT_TRUE(modem.poll(at(100)).toDte.empty());
  EXPECT_EQ(modem.state(), ModemState::kDialing);
  // resumeDial restarts S7 from its own time: 100 + 5 = 105.
  modem.resumeDial(at(100));
  EXPECT_TRUE(modem.poll(at(104.9)).toDte.empty());
  EXPECT_EQ(modem.poll(at(105)).toDte, verbal("NO CARRIER"));
  // Outside a dial neither does anything.
  modem.resumeDial(at(106));
  EXPECT_EQ(modem.nextDeadline(), kForever);
}

TEST_F(HayesDial, PhoneNumberRingsUnansweredThenNoCarrier) {
  const ModemStep step = dial("9,(555) 121-2", at(10));
  // A phone number gives no action; the modem times out by itself after kUnansweredRingTime, which
  // the polls at 15 and 16 pin to more than 5 s and at most 6 s.
  EXPECT_TRUE(step.actions.empty());
  EXPECT_EQ(modem.nextDeadline(), at(10) + Hayes::kUnansweredRingTime);
  EXPECT_TRUE(modem.poll(at(15)).toDte.empty());
  EXPECT_EQ(modem.poll(at(16)).toDte, verbal("NO CARRIER"));
}

struct DialStringCase {
  std::string text;
  DialTarget target;
};

TEST(DialString, Table) {
  using K = DialTarget::Kind;
  // Fields are kind, host, port, user; invalid and phone results carry an empty host and user and
  // port 23. A leading "9," and a trailing ';' are dropped, brackets hold only addresses, digits
  // alone are no host, and a leading '-' is refused in host and user.
  const DialStringCase cases[] = {
      {"bbs.example.org", {K::kHost, "bbs.example.org", 23, ""}},
      {"bbs.example.org:2323", {K::kHost, "bbs.example.org", 2323, ""}},
      {" 127.0.0.1:23 ", {K::kHost, "127.0.0.1", 23, ""}},
      {"9,bbs.example.org:2323", {K::kHost, "bbs.example.org", 2323, ""}},
      {"[::1]:6400", {K::kHost, "::1", 6400, ""}},
      {"[::1]", {K::kHost, "::1", 23, ""}},
      {"my_host;", {K::kHost, "my_host", 23, ""}},
      {"555-1212", {K::kPhoneNumber, "", 23, ""}},
      {"1 (800) 555-1212", {K::kPhoneNumber, "", 23, ""}},
      {"9W5551212", {K::kPhoneNumber, "", 23, ""}},
      {"5551212:23", {K::kInvalid, "", 23, ""}},  // a bare number is no host name
      {"host:0", {K::kInvalid, "", 23, ""}},
      {"host:65536", {K::kInvalid, "", 23, ""}},
      {"host:", {K::kInvalid, "", 23, ""}},
      {"host:23:24", {K::kInvalid, "", 23, ""}},
      {"bad host", {K::kInvalid, "", 23, ""}},
      {"[::1", {K::kInvalid, "", 23, ""}},
      {"[evil.org]:23", {K::kInvalid, "", 23, ""}},
      {"---", {K::kInvalid, "", 23, ""}},
      {"-host", {K::kInvalid, "", 23, ""}},
      {"host.", {K::kHost, "host.", 23, ""}},
      {"", {K::kInvalid, "", 23, ""}},
      {"ssh://bbs.example.org", {K::kSsh, "bbs.example.org", 22, ""}},
      {"SSH://me@bbs.example.org", {K::kSsh, "bbs.example.org", 22, "me"}},
      {"ssh://sys.op-1@bbs.example.org:2222", {K::kSsh, "bbs.example.org", 2222, "sys.op-1"}},
      {"ssh://127.0.0.1:22", {K::kSsh, "127.0.0.1", 22, ""}},
      {" 9,ssh://Guest@host ", {K::kSsh, "host", 22, "Guest"}},
      {"ssh://me@[::1]:2200", {K::kSsh, "::1", 2200, "me"}},
      {"ssh://[fe80::1]", {K::kSsh, "fe80::1", 22, ""}},
      {"ssh://", {K::kInvalid, "", 23, ""}},
      {"ssh://@host", {K::kInvalid, "", 23, ""}},
      {"ssh://-oProxyCommand@host", {K::kInvalid, "", 23, ""}},
      {"ssh://me@-host", {K::kInvalid, "", 23, ""}},
      {"ssh://a b@host", {K::kInvalid, "", 23, ""}},
      {"ssh://a@b@host", {K::kInvalid, "", 23, ""}},
      {"ssh://me@", {K::kInvalid, "", 23, ""}},
      {"ssh://host:0", {K::kInvalid, "", 23, ""}},
      {"ssh://host:22:23", {K::kInvalid, "", 23, ""}},
      {"ssh://[::1", {K::kInvalid, "", 23, ""}},
      {"ssh://[host.org]:22", {K::kInvalid, "", 23, ""}},
      {"ssh://5551212", {K::kInvalid, "", 23, ""}},
      {"ssh://9,host", {K::kInvalid, "", 23, ""}},
      {"xssh://host", {K::kInvalid, "", 23, ""}},
      {"ssh:/host", {K::kInvalid, "", 23, ""}},
  };
  // The text is streamed so that a failing row can be found.
  for (const auto& c : cases) EXPECT_EQ(parseDialString(c.text), c.target) << c.text;
}

class HayesEscape : public ::testing::Test {
 protected:
  HayesEscape() {
    modem.fromDte("ATE0\r", at(0));
    modem.fromDte("ATDhost\r", at(0));
    // The call comes up at 10, so guard silence before an escape is counted from there.
    modem.connected(at(10));
  }
  Hayes modem{2400};
};

TEST_F(HayesEscape, GuardedEscapeGivesOkAndKeepsTheCall) {
  const ModemStep data = modem.fromDte("+++", at(11.5));
  EXPECT_EQ(data.toLine, "+++");  // the escape characters go to the remote, as on a real modem
  // The deadline is 1 s after the third plus: the default S12 of 50 gives 1 s and S12=100 gives 2
  // s below, so each unit is 20 ms.
  EXPECT_EQ(modem.nextDeadline(), at(12.5));
  EXPECT_TRUE(modem.poll(at(12.4)).toDte.empty());
  EXPECT_EQ(modem.poll(at(12.5)).toDte, ok());
  EXPECT_EQ(modem.state(), ModemState::kOnlineCommand);
  // The call stays up in online command state.
  EXPECT_TRUE(modem.callUp());

  // ATO returns to data mode with CONNECT and a kResume action; what is typed then goes to the
  // line again.
  const ModemStep back = modem.fromDte("ATO\r", at(13));
  EXPECT_EQ(back.toDte, verbal("CONNECT 2400"));
  ASSERT_EQ(back.actions.size(), 1u);
  EXPECT_EQ(back.actions[0].kind, ModemAction::Kind::kResume);
  EXPECT_EQ(modem.fromDte("hi", at(13.1)).toLine, "hi");
}

TEST_F(HayesEscape, HangUpAfterEscape) {
  modem.fromDte("+++", at(12));
  modem.poll(at(13));
  // After the escape, ATH0 answers OK, hands out one kHangUp and leaves command state.
  const ModemStep step = modem.fromDte("ATH0\r", at(14));
  EXPECT_EQ(step.toDte, ok());
  ASSERT_EQ(step.actions.size(), 1u);
  EXPECT_EQ(step.actions[0].kind, ModemAction::Kind::kHangUp);
  EXPECT_EQ(modem.state(), ModemState::kCommand);
}

struct EscapeCase {
  std::string name;
  std::vector<std::pair<double, std::string>> typed;  // (time, bytes)
  // Whether the final poll shows OK.
  bool escapes;
};

TEST_F(HayesEscape, GuardTimes) {
  const EscapeCase cases[] = {
      {"AllAtOnce", {{12, "+++"}}, true},
      {"OneByOne", {{12, "+"}, {12.3, "+"}, {12.6, "+"}}, true},
      {"NoSilenceBefore", {{11.6, "x"}, {12, "+++"}}, false},
      {"TextInTheSameWrite", {{12, "x+++"}}, false},
      {"SomethingAfter", {{12, "+++"}, {12.5, "x"}}, false},
      {"FourPluses", {{12, "++++"}}, false},
      {"TooSlowBetween", {{12, "+"}, {13.5, "+"}, {13.6, "+"}}, false},
      {"SlowFirstThenThree", {{12, "+"}, {13.5, "+++"}}, true},
  };
  for (const auto& c : cases) {
    Hayes m(2400);
    m.fromDte("ATE0\r", at(0));
    m.fromDte("ATDhost\r", at(0));
    m.connected(at(10));
    for (const auto& [t, bytes] : c.typed) {
      // Polling first lets any deadline reached by t fire before the bytes written at t.
      m.poll(at(t));
      m.fromDte(bytes, at(t));
    }
    // The poll at 20 is far past every guard time in the table.
    EXPECT_EQ(m.poll(at(20)).toDte == ok(), c.escapes) << c.name;
  }
}

TEST_F(HayesEscape, EscapeCharacterAndGuardTimeComeFromRegisters) {
  Hayes m;
  // S2=200 sets another escape character, so "+++" is plain data.
  m.fromDte("ATE0S2=200\r", at(0));
  m.fromDte("ATDhost\r", at(0));
  m.connected(at(1));
  m.fromDte("+++", at(5));
  EXPECT_TRUE(m.poll(at(10)).toDte.empty());

  Hayes slow;
  // S12=100 gives a 2 s guard, and S2=42 makes '*' the escape character.
  slow.fromDte("ATE0S12=100S2=42\r", at(0));
  slow.fromDte("ATDhost\r", at(0));
  slow.connected(at(1));
  slow.fromDte("***", at(2.5));
  EXPECT_TRUE(slow.poll(at(4.4)).toDte.empty());  // 1.5 s before: less than the 2 s guard
  // At 7 there were 4.5 s of silence, so the escape is confirmed 2 s later at 9, not at 8.9.
  slow.fromDte("***", at(7));
  EXPECT_TRUE(slow.poll(at(8.9)).toDte.empty());
  EXPECT_EQ(slow.poll(at(9)).toDte, ok());
}

TEST_F(HayesEscape, RemoteCloseIsNoCarrierOnLineAndInCommandState) {
  // Losing the carrier online reports NO CARRIER once; a second loss says nothing.
  EXPECT_EQ(modem.carrierLost().toDte, verbal("NO CARRIER"));
  EXPECT_EQ(modem.state(), ModemState::kCommand);
  EXPECT_TRUE(modem.carrierLost().toDte.empty());

  Hayes m;
  m.fromDte("ATE0\r", at(0));
  m.fromDte("ATDhost\r", at(0));
  m.connected(at(1));
  m.fromDte("+++", at(3));
  m.poll(at(5));
  // In online command state the loss is reported too, and ATO then has no call to return to.
  EXPECT_EQ(m.carrierLost().toDte, verbal("NO CARRIER"));
  EXPECT_EQ(m.fromDte("ATO\r", at(6)).toDte, verbal("NO CARRIER"));
}

TEST_F(HayesEscape, CarrierDetectFollowsTheCallWithAmpersandC1) {
  EXPECT_TRUE(modem.carrierDetect());
  Hayes m;
  m.fromDte("AT&C1\r", at(0));
  // With AT&C1, carrier detect is off until a call is up.
  EXPECT_FALSE(m.carrierDetect());
  m.fromDte("ATDhost\r", at(0));
  m.connected(at(1));
  EXPECT_TRUE(m.carrierDetect());
}

TEST(HayesRing, RingsUntilAnswered) {
  Hayes modem(1200);
  modem.fromDte("ATE0\r", at(0));
  // Rings repeat every 6 s: RING at 10, the next one due at 16.
  EXPECT_EQ(modem.incomingCall(at(10)).toDte, verbal("RING"));
  EXPECT_EQ(modem.nextDeadline(), at(16));
  EXPECT_TRUE(modem.poll(at(15)).toDte.empty());
  EXPECT_EQ(modem.poll(at(16)).toDte, verbal("RING"));
  // S1 counts the rings so far, 2 here.
  EXPECT_EQ(modem.fromDte("ATS1?\r", at(17)).toDte, verbal("002") + ok());
  const ModemStep answer = modem.fromDte("ATA\r", at(18));
  ASSERT_EQ(answer.actions.size(), 1u);
  EXPECT_EQ(answer.actions[0].kind, ModemAction::Kind::kAnswer);
  EXPECT_EQ(modem.connected(at(18)).toDte, verbal("CONNECT 1200"));
  // Once connected, no more RING follows.
  EXPECT_TRUE(modem.poll(at(30)).toDte.empty());
}

TEST(HayesRing, AutoAnswerAfterS0Rings) {
  Hayes modem;
  modem.fromDte("ATE0S0=2\r", at(0));
  const ModemStep first = modem.incomingCall(at(1));
  EXPECT_EQ(first.toDte, verbal("RING"));
  EXPECT_TRUE(first.actions.empty());
  // With S0=2 the second ring, at 1 + 6 = 7, comes together with the kAnswer action.
  const ModemStep second = modem.poll(at(7));
  EXPECT_EQ(second.toDte, verbal("RING"));
  ASSERT_EQ(second.actions.size(), 1u);
  EXPECT_EQ(second.actions[0].kind, ModemAction::Kind::kAnswer);
}

TEST(HayesRing, CallerGivingUpStopsTheRinging) {
  Hayes modem;
  modem.fromDte("ATE0\r", at(0));
  modem.incomingCall(at(1));
  modem.incomingGone();
  // incomingGone clears the ring deadline, so ATA then finds no call.
  EXPECT_EQ(modem.nextDeadline(), kForever);
  EXPECT_EQ(modem.fromDte("ATA\r", at(2)).toDte, verbal("NO CARRIER"));
}

}  // namespace
}  // namespace platform::modem
