// The command interpreter of the built-in modem: a pure Hayes state machine.
//
// The machine is fed the bytes the terminal sends and the events of the
// network side (call connected, call failed, carrier lost, incoming call), and
// answers each with a `ModemStep`: bytes for the terminal (echo, result codes,
// information text), data bytes for the remote while on line, and actions for
// the network side (dial, answer, hang up, resume).  It owns the settings
// (E V Q X &C &D and the S-registers), the command line being typed, the
// "+++" escape with its guard times, and the timers of dialing and ringing.
// It never touches a socket and never reads a clock: every entry takes the
// current time, and `nextDeadline` tells when `poll` has work to do.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform::modem {

// Result codes with their numeric values.
enum class ResultCode : uint8_t {
  kOk = 0,
  kConnect = 1,
  kRing = 2,
  kNoCarrier = 3,
  kError = 4,
  kNoDialtone = 6,
  kBusy = 7,
  kNoAnswer = 8,
};

// Where the modem is: typing commands, placing or answering a call, passing
// data, or in command state with the call kept up after "+++".
enum class ModemState : uint8_t { kCommand, kDialing, kOnline, kOnlineCommand };

// What a dial string names.
struct DialTarget {
  enum class Kind : uint8_t { kHost, kPhoneNumber, kInvalid, kSsh };
  Kind kind = Kind::kInvalid;
  std::string host;
  int port = 23;     // 22 for kSsh when none is given
  std::string user;  // kSsh: the login name asked for; empty = the user's own
  bool operator==(const DialTarget&) const = default;
};

// Reads the dial string that follows "ATD" (dial modifiers T/P already taken
// off): "host", "host:port", "[v6addr]:port", "ssh://[user@]host[:port]" (the
// host also in brackets), a phone number, or nonsense.  Commas are dial
// pauses; the address is what follows the last one.
DialTarget parseDialString(std::string_view text);

// Something the network side must do.
struct ModemAction {
  enum class Kind : uint8_t {
    kDial,     // place a call to host:port
    kDialSsh,  // place an SSH call to user@host:port
    kAnswer,   // take the ringing incoming call
    kHangUp,   // end the call (or abandon the one being placed)
    kResume,   // back on line after ATO: deliver data held meanwhile
  };
  Kind kind = Kind::kHangUp;
  std::string host;
  int port = 0;
  std::string user;  // kDialSsh
  bool operator==(const ModemAction&) const = default;
};

// The answer of the machine to one input or event.
struct ModemStep {
  std::string toDte;   // echo, result codes, information text
  std::string toLine;  // data for the remote (on line only)
  std::vector<ModemAction> actions;
  bool operator==(const ModemStep&) const = default;
};

// S-register numbers the machine uses.
namespace sreg {
inline constexpr int kAutoAnswerRings = 0;  // S0: rings before answering, 0 = never
inline constexpr int kRingCount = 1;        // S1: rings of the current incoming call
inline constexpr int kEscapeChar = 2;       // S2: escape character, above 127 = no escape
inline constexpr int kLineEnd = 3;          // S3: command line terminator (CR)
inline constexpr int kLineFeed = 4;         // S4: line feed of verbal replies (LF)
inline constexpr int kBackspace = 5;        // S5: command line editing character (BS)
inline constexpr int kWaitForCarrier = 7;   // S7: dial time-out in seconds
inline constexpr int kGuardTime = 12;       // S12: escape guard time in 1/50 s
}  // namespace sreg

// Everything ATZ and AT&F reset.
struct ModemSettings {
  bool echo = true;     // E
  bool verbose = true;  // V
  bool quiet = false;   // Q
  int extended = 4;     // X: 0 bare CONNECT and no BUSY; 1-2 speed, no BUSY; 3-4 speed and BUSY
  int speaker = 1;      // M (kept for &V only)
  int volume = 2;       // L (kept for &V only)
  int carrierMode = 0;  // &C: 0 CD always on, 1 CD follows the call
  int dtrMode = 2;      // &D (closing the port always hangs up)
  std::array<uint8_t, 256> s = factoryRegisters();
  bool operator==(const ModemSettings&) const = default;

  static constexpr std::array<uint8_t, 256> factoryRegisters() {
    std::array<uint8_t, 256> r{};
    r[sreg::kEscapeChar] = '+';
    r[sreg::kLineEnd] = 13;
    r[sreg::kLineFeed] = 10;
    r[sreg::kBackspace] = 8;
    r[6] = 2;
    r[sreg::kWaitForCarrier] = 50;
    r[8] = 2;
    r[9] = 6;
    r[10] = 14;
    r[11] = 95;
    r[sreg::kGuardTime] = 50;
    return r;
  }
};

class Hayes {
 public:
  // Longest command line (after "AT") kept; a longer one answers ERROR.
  static constexpr size_t kMaxCommandLine = 80;
  // Time between two RINGs of an incoming call.
  static constexpr Micros kRingInterval = std::chrono::seconds(6);
  // How long a dialed phone number rings before NO CARRIER: no telephone here.
  static constexpr Micros kUnansweredRingTime = std::chrono::seconds(6);

  explicit Hayes(int lineSpeed = 300) : lineSpeed_(lineSpeed) {}

  // The DTE speed, reported in CONNECT.
  void setLineSpeed(int baud) { lineSpeed_ = baud; }
  int lineSpeed() const { return lineSpeed_; }

  // Bytes from the terminal at time `now`.
  ModemStep fromDte(std::string_view bytes, Micros now);
  // The call being placed or answered is up.
  ModemStep connected(Micros now);
  // The call being placed failed: kBusy (refused) or kNoCarrier.
  ModemStep callFailed(ResultCode code);
  // The remote ended the call.
  ModemStep carrierLost();
  // The call being placed waits for the user (a question on the screen): the
  // wait for carrier stands still until `resumeDial`, which starts it afresh.
  void holdDial();
  void resumeDial(Micros now);
  // Someone is calling: RING now and every kRingInterval until answered or gone.
  ModemStep incomingCall(Micros now);
  // The caller gave up before being answered.
  void incomingGone();
  // Runs the timers due at `now`: escape guard, dial time-out, rings.
  ModemStep poll(Micros now);
  // When `poll` has something to do next (kForever when nothing).
  Micros nextDeadline() const;

  ModemState state() const { return state_; }
  bool callUp() const { return state_ == ModemState::kOnline || state_ == ModemState::kOnlineCommand; }
  bool ringing() const { return ringing_; }
  // The CD line the terminal sees (&C).
  bool carrierDetect() const { return settings_.carrierMode == 0 || callUp(); }
  const ModemSettings& settings() const { return settings_; }

 private:
  enum class Scan : uint8_t { kIdle, kGotA, kLine };

  void commandByte(uint8_t byte, Micros now, ModemStep& step);
  void onlineByte(uint8_t byte, Micros now);
  void execute(std::string_view line, Micros now, ModemStep& step);
  void result(ModemStep& step, ResultCode code) const;
  void info(std::string& text, std::string_view line) const;
  void startDial(std::string_view dialString, Micros now, ModemStep& step);
  void endCall(ModemStep& step);
  Micros guardTime() const;

  ModemSettings settings_;
  int lineSpeed_;
  ModemState state_ = ModemState::kCommand;

  // Command line being typed.
  Scan scan_ = Scan::kIdle;
  std::string line_;
  bool lineOverflow_ = false;
  std::string lastLine_;  // for "A/"
  bool haveLastLine_ = false;
  int currentRegister_ = 0;

  // Dialing: the time at which the call counts as unanswered; whether a
  // network call was asked for (a phone number only rings).
  Micros dialDeadline_ = kForever;
  bool networkCall_ = false;

  // Escape: '+' characters seen after a guard time, the time of the last
  // terminal byte, and the time of the third '+'.
  int plusCount_ = 0;
  Micros lastDteByte_{0};
  Micros thirdPlus_{0};

  // Incoming call.
  bool ringing_ = false;
  Micros nextRing_ = kForever;
};

}  // namespace platform::modem
