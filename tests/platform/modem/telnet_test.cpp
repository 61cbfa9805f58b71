// The telnet layer: peer bytes in, data and replies out; the watch for a
// negotiating peer; encoding of terminal data.
#include "platform/modem/telnet.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace platform::modem {
namespace {

using namespace telnet;

std::string b(std::initializer_list<int> bytes) {
  std::string s;
  for (int v : bytes) s += static_cast<char>(v);
  return s;
}

const std::string kTtypeIs = b({kIac, kSb, kTtype, 0}) + "ANSI" + b({kIac, kSe});
const std::string kNawsReport = b({kIac, kSb, kNaws, 0, 80, 0, 24, kIac, kSe});

struct TelnetCase {
  std::string name;
  std::vector<std::string> chunks;  // received one after another
  std::string data;
  std::string reply;
};

class TelnetTable : public ::testing::TestWithParam<TelnetCase> {};

TEST_P(TelnetTable, DataAndReplies) {
  TelnetLayer layer(TelnetLayer::Mode::kTelnet);
  TelnetOutput all;
  for (const auto& chunk : GetParam().chunks) {
    const TelnetOutput out = layer.receive(chunk);
    all.data += out.data;
    all.reply += out.reply;
  }
  EXPECT_EQ(all.data, GetParam().data);
  EXPECT_EQ(all.reply, GetParam().reply);
}

INSTANTIATE_TEST_SUITE_P(
    Table, TelnetTable,
    ::testing::Values(
        TelnetCase{"PlainText", {"hello"}, "hello", ""},
        TelnetCase{"DoubledIac", {b({'a', kIac, kIac, 'b'})}, b({'a', 255, 'b'}), ""},
        TelnetCase{"WillEchoAccepted", {b({kIac, kWill, kEcho})}, "", b({kIac, kDo, kEcho})},
        TelnetCase{"DoEchoRefused", {b({kIac, kDo, kEcho})}, "", b({kIac, kWont, kEcho})},
        TelnetCase{"SgaBothWays",
                   {b({kIac, kWill, kSga, kIac, kDo, kSga})},
                   "",
                   b({kIac, kDo, kSga, kIac, kWill, kSga})},
        TelnetCase{"BinaryBothWays",
                   {b({kIac, kDo, kBinary, kIac, kWill, kBinary})},
                   "",
                   b({kIac, kWill, kBinary, kIac, kDo, kBinary})},
        TelnetCase{"TerminalType",
                   {b({kIac, kDo, kTtype, kIac, kSb, kTtype, 1, kIac, kSe})},
                   "",
                   b({kIac, kWill, kTtype}) + kTtypeIs},
        TelnetCase{"TerminalTypeNotAgreed", {b({kIac, kSb, kTtype, 1, kIac, kSe})}, "", ""},
        TelnetCase{"WindowSize", {b({kIac, kDo, kNaws})}, "", b({kIac, kWill, kNaws}) + kNawsReport},
        TelnetCase{"UnknownOptionsRefused",
                   {b({kIac, kDo, 39, kIac, kWill, 5})},
                   "",
                   b({kIac, kWont, 39, kIac, kDont, 5})},
        TelnetCase{"RequestForStateInForceNotAnswered",
                   {b({kIac, kDo, kSga, kIac, kDo, kSga, kIac, kWill, kEcho, kIac, kWill, kEcho})},
                   "",
                   b({kIac, kWill, kSga, kIac, kDo, kEcho})},
        TelnetCase{"DisableWhatIsOff", {b({kIac, kDont, kSga, kIac, kWont, kEcho})}, "", ""},
        TelnetCase{"EnableThenDisable",
                   {b({kIac, kDo, kSga, kIac, kDont, kSga, kIac, kWill, kEcho, kIac, kWont, kEcho})},
                   "",
                   b({kIac, kWill, kSga, kIac, kWont, kSga, kIac, kDo, kEcho, kIac, kDont, kEcho})},
        TelnetCase{
            "CommandsIgnored", {b({'a', kIac, 241, 'b', kIac, 249, kIac, kSe, kIac, 0x41, 'c'})}, "abc", ""},
        TelnetCase{"CrNulOutsideBinary", {b({'a', '\r', 0, 'b', '\r', '\n'})}, "a\rb\r\n", ""},
        TelnetCase{"CrNulAcrossChunks", {b({'a', '\r'}), b({0, 'b'})}, "a\rb", ""},
        TelnetCase{"CrThenBinaryDataThenNulAfterBinaryEnds",
                   {b({'\r', kIac, kWill, kBinary, 'x', 'y', kIac, kWont, kBinary, 0})},
                   b({'\r', 'x', 'y', 0}),
                   b({kIac, kDo, kBinary, kIac, kDont, kBinary})},
        TelnetCase{
            "CrNulKeptInBinary", {b({kIac, kWill, kBinary, '\r', 0})}, b({'\r', 0}), b({kIac, kDo, kBinary})},
        TelnetCase{"SplitNegotiation",
                   {b({kIac}), b({kDo}), b({kTtype}), b({kIac, kSb}), b({kTtype, 1, kIac}), b({kSe, 'x'})},
                   "x",
                   b({kIac, kWill, kTtype}) + kTtypeIs},
        TelnetCase{
            "OverlongSubnegotiationIgnored",
            {b({kIac, kDo, kTtype, kIac, kSb, kTtype, 1}) + std::string(500, 'x') + b({kIac, kSe, 'z'})},
            "z",
            b({kIac, kWill, kTtype})},
        TelnetCase{
            "DoubledIacInsideSubnegotiation", {b({kIac, kSb, 99, kIac, kIac, 1, kIac, kSe, 'k'})}, "k", ""},
        TelnetCase{"SubnegotiationCutShort",
                   {b({kIac, kSb, kTtype, 1, kIac, kWill, kSga, 'y'})},
                   "y",
                   b({kIac, kDo, kSga})},
        TelnetCase{"TruncatedAtEnd", {b({'q', kIac, kSb})}, "q", ""}),
    [](const auto& info) { return info.param.name; });

// A stream decoded in one piece gives what it gives byte by byte: runs of
// data passed whole (up to an IAC, up to the end of the watch, not while a
// CR NUL may have to be undone) change nothing.  The streams mix text, long
// runs past the watch limit, CR NUL, doubled IACs, negotiation (BINARY
// turned on midway) and subnegotiation, from each starting mode.
TEST(TelnetReceive, OnePieceEqualsByteByByte) {
  std::mt19937 random(1143);
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const std::vector<std::string> pieces = {
      "text ",
      "\r\n",
      "\r",
      std::string(1, 0),
      b({'\r', 0}),
      b({kIac, kIac}),
      b({kIac, kWill, kBinary}),
      b({kIac, kDo, kBinary}),
      b({kIac, kWont, kBinary}),
      b({kIac, kWill, kEcho}),
      b({kIac, kDo, kTtype, kIac, kSb, kTtype, 1, kIac, kSe}),
      b({kIac, 241}),
      b({kIac}),
      b({0, 255, 13}),
  };
  for (int round = 0; round < 300; ++round) {
    std::string stream;
    for (int n = pick(40); n > 0; --n) {
      if (pick(10) == 0) {
        stream += std::string(static_cast<size_t>(pick(1500)), 'x');
      } else {
        stream += pieces[static_cast<size_t>(pick(static_cast<int>(pieces.size())))];
      }
    }
    const auto mode = pick(2) ? TelnetLayer::Mode::kWatching : TelnetLayer::Mode::kTelnet;
    TelnetLayer whole(mode), single(mode);
    const TelnetOutput all = whole.receive(stream);
    TelnetOutput bytes;
    for (char c : stream) {
      const TelnetOutput out = single.receive(std::string(1, c));
      bytes.data += out.data;
      bytes.reply += out.reply;
    }
    ASSERT_EQ(all, bytes) << "round " << round;
    ASSERT_EQ(whole.mode(), single.mode()) << "round " << round;
  }
}

TEST(TelnetWatch, PlainPeerPassesEveryByte) {
  TelnetLayer layer;
  EXPECT_EQ(layer.receive(b({'a', 255, 'b', 255, 255, 0x41})).data, b({'a', 255, 'b', 255, 255, 0x41}));
  EXPECT_EQ(layer.mode(), TelnetLayer::Mode::kWatching);
  EXPECT_EQ(layer.send(b({255, '\r', 0})), b({255, '\r', 0}));  // our first data ends the watch
  EXPECT_EQ(layer.mode(), TelnetLayer::Mode::kPlain);
  const TelnetOutput after = layer.receive(b({kIac, kDo, kTtype}));
  EXPECT_EQ(after.data, b({kIac, kDo, kTtype}));
  EXPECT_EQ(after.reply, "");
}

TEST(TelnetWatch, NegotiatingPeerTurnsTelnetOn) {
  TelnetLayer layer;
  const TelnetOutput out = layer.receive("Welcome\r\n" + b({kIac, kDo, kTtype}) + "!");
  EXPECT_EQ(out.data, "Welcome\r\n!");
  EXPECT_EQ(out.reply, b({kIac, kWill, kBinary, kIac, kDo, kBinary, kIac, kDo, kSga, kIac, kWill, kTtype}));
  EXPECT_EQ(layer.mode(), TelnetLayer::Mode::kTelnet);
  // Answers to our own requests are not answered again.
  EXPECT_EQ(layer.receive(b({kIac, kDo, kBinary, kIac, kWill, kBinary, kIac, kWont, kSga})).reply, "");
  EXPECT_TRUE(layer.usEnabled(kBinary));
  EXPECT_TRUE(layer.himEnabled(kBinary));
  EXPECT_FALSE(layer.himEnabled(kSga));
}

TEST(TelnetWatch, WatchEndsAfterEnoughPlainData) {
  TelnetLayer layer;
  layer.receive(std::string(TelnetLayer::kWatchLimit, 'x'));
  EXPECT_EQ(layer.mode(), TelnetLayer::Mode::kPlain);
  EXPECT_EQ(layer.receive(b({kIac, kWill, kEcho})).data, b({kIac, kWill, kEcho}));
}

TEST(TelnetWatch, HeldIacIsReleasedWhenTheWatchEnds) {
  TelnetLayer layer;
  EXPECT_EQ(layer.receive(b({'a', 255})).data, "a");
  layer.send("k");
  EXPECT_EQ(layer.receive("").data, b({255}));
}

TEST(TelnetSend, EncodingByMode) {
  TelnetLayer telnet(TelnetLayer::Mode::kTelnet);
  EXPECT_EQ(telnet.send(b({'a', 255, 'b', '\r', 'c', '\r', '\n', '\r'})),
            b({'a', 255, 255, 'b', '\r', 0, 'c', '\r', '\n', '\r', 0}));
  telnet.receive(b({kIac, kDo, kBinary}));
  EXPECT_EQ(telnet.send(b({255, '\r', 'x'})), b({255, 255, '\r', 'x'}));
  EXPECT_EQ(telnet.breakSignal(), b({kIac, kBrk}));
  EXPECT_EQ(TelnetLayer().breakSignal(), "");
}

// Once BINARY is asked for or agreed in either direction a CR goes out
// alone: a peer that agreed would show the NUL of CR NUL as ^@.
TEST(TelnetSend, NoCrNulOnceBinaryIsAskedForOrAgreed) {
  TelnetLayer asking(TelnetLayer::Mode::kTelnet);
  asking.start();
  EXPECT_EQ(asking.send("\r"), "\r");
  asking.receive(b({kIac, kDo, kBinary}));
  EXPECT_EQ(asking.send("a\rb"), "a\rb");

  TelnetLayer refused(TelnetLayer::Mode::kTelnet);
  refused.start();
  refused.receive(b({kIac, kDont, kBinary, kIac, kWont, kBinary}));
  EXPECT_EQ(refused.send("\r"), b({'\r', 0}));

  TelnetLayer peerBinary(TelnetLayer::Mode::kTelnet);
  peerBinary.receive(b({kIac, kWill, kBinary}));
  EXPECT_TRUE(peerBinary.himEnabled(kBinary));
  EXPECT_EQ(peerBinary.send("\r"), "\r");
}

// The terminal type answered is the one announced when the peer asks, so a
// peer asking again (RFC 1091 walks the list that way) after the screen was
// switched learns the new one; the size stays the terminal window's.
TEST(TelnetTerminalType, AnswersTheTypeAnnouncedWhenAsked) {
  const std::string before(announcedTerminalType());
  const std::string ask = b({kIac, kSb, kTtype, 1, kIac, kSe});
  auto is = [](std::string_view type) {
    return b({kIac, kSb, kTtype, 0}) + std::string(type) + b({kIac, kSe});
  };
  TelnetLayer layer(TelnetLayer::Mode::kTelnet);
  EXPECT_EQ(layer.receive(b({kIac, kDo, kTtype, kIac, kDo, kNaws}) + ask).reply,
            b({kIac, kWill, kTtype, kIac, kWill, kNaws}) + kNawsReport + is(before));
  setAnnouncedTerminalType("DUMB");
  EXPECT_EQ(layer.receive(ask).reply, is("DUMB"));
  setAnnouncedTerminalType(std::string(60, 'T'));  // RFC 1091 allows 40 characters
  EXPECT_EQ(layer.receive(ask).reply, is(std::string(40, 'T')));
  setAnnouncedTerminalType(before);
  EXPECT_EQ(layer.receive(ask).reply, is(before));
}

// NAWS is reported once, when the peer asks for it, as 80 columns and 24 rows
// (two bytes each, high byte first); a peer that turns NAWS off and on again
// gets it again, and one that repeats DO gets nothing more.
TEST(TelnetWindowSize, ReportedAs80By24WheneverTurnedOn) {
  TelnetLayer layer(TelnetLayer::Mode::kTelnet);
  EXPECT_EQ(layer.receive(b({kIac, kDo, kNaws})).reply, b({kIac, kWill, kNaws}) + kNawsReport);
  EXPECT_EQ(layer.receive(b({kIac, kDo, kNaws})).reply, "");
  EXPECT_EQ(layer.receive(b({kIac, kDont, kNaws})).reply, b({kIac, kWont, kNaws}));
  EXPECT_EQ(layer.receive(b({kIac, kDo, kNaws})).reply, b({kIac, kWill, kNaws}) + kNawsReport);
  EXPECT_TRUE(layer.usEnabled(kNaws));
}

}  // namespace
}  // namespace platform::modem
