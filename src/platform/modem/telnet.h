// The telnet layer of a TCP call: turns what the peer sends into data bytes
// and negotiation replies, and what the terminal sends into bytes for the peer.
//
// Data model: a mode (watching, plain, telnet), the decoder state between two
// chunks (after IAC, after a verb, inside a subnegotiation with its bounded
// buffer, after a CR), and for every option the RFC 1143 state of each side
// ("us" = this end, "him" = the peer).  Options we agree to: BINARY both ways,
// SGA both ways, ECHO from the peer only, TTYPE and NAWS (80x24: row 25 is the
// program's own) from us only; everything else is refused.  The terminal type
// answered is the one the program announces for the screen in force
// (setAnnouncedTerminalType), read when the peer asks.  An option request that asks for the
// state already in force gets no answer, so two ends can never loop.
//
// A modem call starts out watching: the connection is plain TCP until the peer
// negotiates (IAC followed by WILL, WONT, DO, DONT or SB).  The watch ends for
// good, and the call stays plain, once the terminal has sent its first data
// byte or kWatchLimit data bytes have arrived without a negotiation: after
// that, a 0xFF from a plain peer is data like any other byte, so binary
// transfers (XMODEM) with a plain host or another copy of this program stay
// 8-bit clean.  While watching, a 0xFF not followed by a negotiation verb is
// data too.  The direct "telnet:" endpoint starts in telnet mode.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::modem {

namespace telnet {
inline constexpr uint8_t kIac = 255, kDont = 254, kDo = 253, kWont = 252, kWill = 251, kSb = 250;
inline constexpr uint8_t kBrk = 243, kSe = 240;
inline constexpr uint8_t kBinary = 0, kEcho = 1, kSga = 3, kTtype = 24, kNaws = 31;
}  // namespace telnet

// The terminal type every telnet call answers TTYPE SEND with, from now on:
// a name whose every capability the screen in force supports (the program
// sets it at start and when the reading of received text changes).  Until
// it is set: "ANSI".
void setAnnouncedTerminalType(std::string_view type);
std::string_view announcedTerminalType();

// What one chunk from the peer gives: data for the terminal, replies for the peer.
struct TelnetOutput {
  std::string data;
  std::string reply;
  bool operator==(const TelnetOutput&) const = default;
};

class TelnetLayer {
 public:
  enum class Mode : uint8_t { kWatching, kPlain, kTelnet };
  // Data bytes that may arrive before the watch for negotiation ends.
  static constexpr size_t kWatchLimit = 1024;
  // Longest subnegotiation kept; longer ones are ignored.
  static constexpr size_t kMaxSubnegotiation = 64;
  // The size we report (NAWS): the terminal window, without the status row.
  static constexpr int kColumns = 80, kRows = 24;

  explicit TelnetLayer(Mode start = Mode::kWatching) : mode_(start) {}

  // The requests this end makes when telnet starts (BINARY both ways, SGA
  // from the peer); `receive` adds them itself when a watched peer negotiates.
  std::string start();
  // Decodes a chunk received from the peer (an empty chunk releases a 0xFF
  // held while watching when the watch has ended since).
  TelnetOutput receive(std::string_view bytes);
  // Encodes terminal data for the peer (IAC doubled; CR NUL only while
  // BINARY is neither asked for nor agreed in either direction).
  std::string send(std::string_view data);
  // The bytes of a break signal (IAC BRK in telnet mode, nothing when plain).
  std::string breakSignal() const;

  Mode mode() const { return mode_; }
  // Whether an option is enabled on our side / the peer's side.
  bool usEnabled(uint8_t option) const { return us_[option] == Q::kYes; }
  bool himEnabled(uint8_t option) const { return him_[option] == Q::kYes; }

 private:
  // RFC 1143 option states.
  enum class Q : uint8_t { kNo, kYes, kWantNo, kWantYes };
  enum class Parse : uint8_t { kData, kIac, kVerb, kSbOption, kSbData, kSbIac };

  void command(uint8_t verb, uint8_t option, std::string& reply);
  void subnegotiation(std::string& reply);
  void enabledUs(uint8_t option, std::string& reply);
  void dataByte(uint8_t byte, std::string& data);

  Mode mode_;
  Parse parse_ = Parse::kData;
  uint8_t verb_ = 0;
  bool crSeen_ = false;  // a CR arrived outside binary mode: a NUL after it is dropped
  size_t watchedBytes_ = 0;
  uint8_t sbOption_ = 0;
  std::string sb_;
  bool sbOverflow_ = false;
  std::array<Q, 256> us_{};
  std::array<Q, 256> him_{};
};

}  // namespace platform::modem
