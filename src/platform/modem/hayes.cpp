// The Hayes command interpreter: command line scanning and editing, the
// commands, result codes, the "+++" escape and the dial and ring timers.
//
// Data model: see hayes.h.  Commands that only set a value are table rows
// (letter, highest argument, field); the few with behaviour (D A O H Z I S &F
// &V) are handled in `execute`.
#include "platform/modem/hayes.h"

#include <algorithm>
#include <cctype>

namespace platform::modem {

namespace {

using std::chrono::seconds;

// Verbal texts of the result codes.
struct ResultText {
  ResultCode code;
  std::string_view text;
};
constexpr std::array<ResultText, 8> kResultTexts{{
    {ResultCode::kOk, "OK"},
    {ResultCode::kConnect, "CONNECT"},
    {ResultCode::kRing, "RING"},
    {ResultCode::kNoCarrier, "NO CARRIER"},
    {ResultCode::kError, "ERROR"},
    {ResultCode::kNoDialtone, "NO DIALTONE"},
    {ResultCode::kBusy, "BUSY"},
    {ResultCode::kNoAnswer, "NO ANSWER"},
}};

// Numeric codes of "CONNECT <speed>"; speeds not listed report the bare code 1.
struct ConnectCode {
  int speed;
  int code;
};
constexpr std::array<ConnectCode, 11> kConnectCodes{{
    {1200, 5},
    {2400, 10},
    {4800, 11},
    {9600, 12},
    {7200, 13},
    {12000, 14},
    {14400, 15},
    {19200, 16},
    {38400, 17},
    {57600, 18},
    {115200, 19},
}};

// Which setting a simple command changes.
enum class Field : uint8_t { kNone, kEcho, kVerbose, kQuiet, kExtended, kSpeaker, kVolume, kCarrier, kDtr };

// A command that takes one number (default 0) and at most sets a field.
struct SimpleCommand {
  char prefix;  // 0, '&', '\\' or '%'
  char letter;
  int maxValue;
  Field field;
};
constexpr std::array<SimpleCommand, 33> kSimpleCommands{{
    {0, 'E', 1, Field::kEcho},     {0, 'V', 1, Field::kVerbose},   {0, 'Q', 1, Field::kQuiet},
    {0, 'X', 4, Field::kExtended}, {0, 'M', 3, Field::kSpeaker},   {0, 'L', 3, Field::kVolume},
    {0, 'B', 1, Field::kNone},     {0, 'C', 1, Field::kNone},      {0, 'N', 1, Field::kNone},
    {0, 'P', 0, Field::kNone},     {0, 'T', 0, Field::kNone},      {0, 'W', 2, Field::kNone},
    {0, 'Y', 1, Field::kNone},     {'&', 'C', 1, Field::kCarrier}, {'&', 'D', 3, Field::kDtr},
    {'&', 'A', 3, Field::kNone},   {'&', 'B', 2, Field::kNone},    {'&', 'G', 2, Field::kNone},
    {'&', 'H', 7, Field::kNone},   {'&', 'I', 5, Field::kNone},    {'&', 'J', 1, Field::kNone},
    {'&', 'K', 6, Field::kNone},   {'&', 'L', 1, Field::kNone},    {'&', 'M', 5, Field::kNone},
    {'&', 'N', 20, Field::kNone},  {'&', 'P', 3, Field::kNone},    {'&', 'Q', 9, Field::kNone},
    {'&', 'R', 2, Field::kNone},   {'&', 'S', 1, Field::kNone},    {'&', 'W', 1, Field::kNone},
    {'&', 'Y', 1, Field::kNone},   {'\\', 'N', 7, Field::kNone},   {'%', 'C', 3, Field::kNone},
}};

// Identification text of ATI0..ATI9.
constexpr std::array<std::string_view, 10> kIdentification{{
    "QUENDIX BUILT-IN MODEM",
    "000",
    "OK",
    "QUENDIX MODEM 1.0: HAYES COMMANDS OVER TCP AND TELNET",
    "DIAL HOST[:PORT]; ANSWER WITH QUENDIX_MODEM_LISTEN",
    "000",
    "QUENDIX BUILT-IN MODEM",
    "TCP/TELNET",
    "QUENDIX BUILT-IN MODEM",
    "QUENDIX BUILT-IN MODEM",
}};

// Reads the decimal number at `pos` (none = 0), advancing `pos`; numbers
// are capped so that absurd digit runs cannot overflow.
int readNumber(std::string_view line, size_t& pos) {
  int value = 0;
  while (pos < line.size() && std::isdigit(static_cast<unsigned char>(line[pos]))) {
    value = std::min(value * 10 + (line[pos] - '0'), 99999);
    ++pos;
  }
  return value;
}

bool digit(char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; }

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

std::string threeDigits(int value) {
  std::string s = std::to_string(value);
  return std::string(3 - std::min<size_t>(3, s.size()), '0') + s;
}

// True for a host name or address character.
bool hostChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// True for the characters a telephone number is written with.
bool phoneChar(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) ||
         std::string_view("-() ,Ww*#!@+").find(c) != std::string_view::npos;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == ';')) s.remove_suffix(1);
  return s;
}

// Reads "port" digits: 1-65535, else -1.
int parsePort(std::string_view s) {
  if (s.empty() || s.size() > 5) return -1;
  int port = 0;
  for (char c : s) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return -1;
    port = port * 10 + (c - '0');
  }
  return port >= 1 && port <= 65535 ? port : -1;
}

// True for a character of a login name: the portable set (letters, digits,
// '.', '_', '-'), not starting with '-' (it would read as an option).
bool userChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
}

size_t findNoCase(std::string_view text, std::string_view word) {
  for (size_t i = 0; i + word.size() <= text.size(); ++i) {
    size_t k = 0;
    while (k < word.size() && upper(text[i + k]) == upper(word[k])) ++k;
    if (k == word.size()) return i;
  }
  return std::string_view::npos;
}

// "ssh://[user@]host[:port]" with the host a name, an IPv4 address or an
// IPv6 address in brackets; only dial pauses (commas) may stand before it.
DialTarget parseSshTarget(std::string_view text) {
  DialTarget invalid;
  std::string_view rest = text.substr(6);
  std::string user;
  if (const size_t at = rest.find('@'); at != std::string_view::npos) {
    const std::string_view name = rest.substr(0, at);
    if (name.empty() || name.size() > 32 || name.front() == '-' ||
        !std::all_of(name.begin(), name.end(), userChar))
      return invalid;
    user = std::string(name);
    rest = rest.substr(at + 1);
  }
  DialTarget target = parseDialString(rest);
  const bool bareDigits = !rest.empty() && std::all_of(rest.begin(), rest.end(), digit);
  if (target.kind != DialTarget::Kind::kHost || rest.find(',') != std::string_view::npos || bareDigits)
    return invalid;
  // Without a port the telnet default came back: SSH's is 22.
  const bool portGiven = rest.front() == '[' ? rest.find("]:") != std::string_view::npos
                                             : rest.find(':') != std::string_view::npos;
  target.kind = DialTarget::Kind::kSsh;
  if (!portGiven) target.port = 22;
  target.user = std::move(user);
  return target;
}

}  // namespace

DialTarget parseDialString(std::string_view text) {
  text = trim(text);
  DialTarget target;
  if (text.empty()) return target;
  if (const size_t scheme = findNoCase(text, "ssh://"); scheme != std::string_view::npos) {
    const std::string_view pauses = trim(text.substr(0, scheme));
    if (!pauses.empty() && pauses.back() != ',') return target;
    return parseSshTarget(text.substr(scheme));
  }
  if (std::all_of(text.begin(), text.end(), phoneChar) && std::any_of(text.begin(), text.end(), digit)) {
    target.kind = DialTarget::Kind::kPhoneNumber;
    return target;
  }
  // A long-distance prefix such as "9," may stand in front of the address.
  if (const size_t comma = text.rfind(','); comma != std::string_view::npos)
    text = trim(text.substr(comma + 1));
  std::string_view host = text;
  int port = 23;
  if (!text.empty() && text.front() == '[') {
    const size_t close = text.find(']');
    if (close == std::string_view::npos) return target;
    host = text.substr(1, close - 1);
    std::string_view rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return target;
      port = parsePort(rest.substr(1));
    }
    const bool v6 = !host.empty() && std::all_of(host.begin(), host.end(), [](char c) {
      return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.';
    });
    if (!v6) return target;
  } else {
    const size_t colon = text.find(':');
    if (colon != std::string_view::npos) {
      if (text.find(':', colon + 1) != std::string_view::npos) return target;
      host = text.substr(0, colon);
      port = parsePort(text.substr(colon + 1));
    }
    // Host names of hostChar only, not all digits (a bare number would be
    // read as an IPv4 address by the resolver).
    if (host.empty() || host.size() > 253 || !std::isalnum(static_cast<unsigned char>(host.front())) ||
        !std::all_of(host.begin(), host.end(), hostChar) || std::all_of(host.begin(), host.end(), digit))
      return target;
  }
  if (port < 0) return target;
  target.kind = DialTarget::Kind::kHost;
  target.host = std::string(host);
  target.port = port;
  return target;
}

Micros Hayes::guardTime() const {
  return std::chrono::duration_cast<Micros>(std::chrono::milliseconds(20) * settings_.s[sreg::kGuardTime]);
}

// Appends a result code in the form the settings ask for (nothing when quiet).
void Hayes::result(ModemStep& step, ResultCode code) const {
  if (settings_.quiet) return;
  const int x = settings_.extended;
  if (code == ResultCode::kBusy && x < 3) code = ResultCode::kNoCarrier;
  const char cr = static_cast<char>(settings_.s[sreg::kLineEnd]);
  const char lf = static_cast<char>(settings_.s[sreg::kLineFeed]);
  const bool withSpeed = code == ResultCode::kConnect && x > 0;
  if (settings_.verbose) {
    std::string text;
    for (const auto& r : kResultTexts)
      if (r.code == code) text = r.text;
    if (withSpeed) text += " " + std::to_string(lineSpeed_);
    step.toDte += std::string{cr, lf} + text + std::string{cr, lf};
    return;
  }
  int number = static_cast<int>(code);
  if (withSpeed)
    for (const auto& c : kConnectCodes)
      if (c.speed == lineSpeed_) number = c.code;
  step.toDte += std::to_string(number) + cr;
}

// Appends one line of information text (ATI, ATSn?, AT&V).
void Hayes::info(std::string& text, std::string_view line) const {
  const std::string crlf{static_cast<char>(settings_.s[sreg::kLineEnd]),
                         static_cast<char>(settings_.s[sreg::kLineFeed])};
  if (settings_.verbose) text += crlf;
  text += std::string(line) + crlf;
}

ModemStep Hayes::fromDte(std::string_view bytes, Micros now) {
  ModemStep step;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<uint8_t>(bytes[i]);
    switch (state_) {
      case ModemState::kOnline:
        onlineByte(byte, now);
        step.toLine += static_cast<char>(byte);
        break;
      case ModemState::kDialing:
        // Any character abandons the call, as on a real modem; a line feed
        // that follows the dial command's CR (the port's LF option) does not.
        if ((byte & 0x7F) == 10) break;
        endCall(step);
        result(step, ResultCode::kNoCarrier);
        break;
      case ModemState::kCommand:
      case ModemState::kOnlineCommand:
        commandByte(byte, now, step);
        break;
    }
    lastDteByte_ = now;
  }
  return step;
}

// Follows the "+++" escape: a guard time of silence, three escape characters
// with less than a guard time between them, then a guard time of silence
// (checked by `poll`).  The characters themselves go to the remote.
void Hayes::onlineByte(uint8_t byte, Micros now) {
  const uint8_t escape = settings_.s[sreg::kEscapeChar];
  if (escape > 127 || byte != escape) {
    plusCount_ = 0;
    return;
  }
  const bool quietBefore = now - lastDteByte_ >= guardTime();
  if (plusCount_ == 0 || plusCount_ == 3) {
    plusCount_ = (plusCount_ == 0 && quietBefore) ? 1 : 0;
  } else if (quietBefore) {
    plusCount_ = 1;  // too slow for the previous '+'; this one may start an escape itself
  } else {
    ++plusCount_;
  }
  if (plusCount_ == 3) thirdPlus_ = now;
}

// Takes one byte in command state: finds "AT" (or "A/"), collects and edits
// the line, executes it at the line end character.
void Hayes::commandByte(uint8_t byte, Micros now, ModemStep& step) {
  const char c = static_cast<char>(byte & 0x7F);
  const char lineEnd = static_cast<char>(settings_.s[sreg::kLineEnd]);
  const char backspace = static_cast<char>(settings_.s[sreg::kBackspace]);
  const bool echo = settings_.echo;
  if (c == backspace && c != lineEnd) {
    bool erased = false;
    if (scan_ == Scan::kLine) {
      if (!line_.empty()) {
        line_.pop_back();
      } else {
        scan_ = Scan::kGotA;
      }
      erased = true;
      if (line_.size() < kMaxCommandLine) lineOverflow_ = false;
    } else if (scan_ == Scan::kGotA) {
      scan_ = Scan::kIdle;
      erased = true;
    }
    if (echo && erased) step.toDte += std::string{c, ' ', c};
    return;
  }
  if (echo) step.toDte += static_cast<char>(byte);
  switch (scan_) {
    case Scan::kIdle:
      if (upper(c) == 'A') scan_ = Scan::kGotA;
      return;
    case Scan::kGotA:
      if (upper(c) == 'T') {
        scan_ = Scan::kLine;
        line_.clear();
        lineOverflow_ = false;
      } else if (c == '/') {
        scan_ = Scan::kIdle;
        if (haveLastLine_) {
          execute(lastLine_, now, step);
        } else {
          result(step, ResultCode::kOk);
        }
      } else if (upper(c) != 'A') {
        scan_ = Scan::kIdle;
      }
      return;
    case Scan::kLine:
      if (c == lineEnd) {
        scan_ = Scan::kIdle;
        if (lineOverflow_) {
          result(step, ResultCode::kError);
          return;
        }
        lastLine_ = line_;
        haveLastLine_ = true;
        execute(line_, now, step);
        return;
      }
      if (c < 32 || c == 127) return;  // line feeds and other controls are not part of a command
      if (line_.size() < kMaxCommandLine) {
        line_ += c;
      } else {
        lineOverflow_ = true;
      }
      return;
  }
}

// Ends the call in progress or on line (the network side is told to hang up).
void Hayes::endCall(ModemStep& step) {
  if (state_ != ModemState::kCommand) step.actions.push_back({ModemAction::Kind::kHangUp, {}, 0, {}});
  state_ = ModemState::kCommand;
  dialDeadline_ = kForever;
  networkCall_ = false;
  plusCount_ = 0;
}

// Starts a call to what the dial string names.
void Hayes::startDial(std::string_view dialString, Micros now, ModemStep& step) {
  // One tone or pulse modifier may follow D.
  if (!dialString.empty() && (upper(dialString.front()) == 'T' || upper(dialString.front()) == 'P'))
    dialString.remove_prefix(1);
  if (trim(dialString).empty()) {
    result(step, ResultCode::kError);
    return;
  }
  const DialTarget target = parseDialString(dialString);
  if (target.kind == DialTarget::Kind::kInvalid) {
    result(step, ResultCode::kNoCarrier);
    return;
  }
  ringing_ = false;
  nextRing_ = kForever;
  settings_.s[sreg::kRingCount] = 0;
  state_ = ModemState::kDialing;
  const Micros waitForCarrier = seconds(std::max<int>(1, settings_.s[sreg::kWaitForCarrier]));
  if (target.kind == DialTarget::Kind::kPhoneNumber) {
    networkCall_ = false;
    dialDeadline_ = now + std::min(waitForCarrier, kUnansweredRingTime);
    return;
  }
  networkCall_ = true;
  dialDeadline_ = now + waitForCarrier;
  if (target.kind == DialTarget::Kind::kSsh) {
    step.actions.push_back({ModemAction::Kind::kDialSsh, target.host, target.port, target.user});
  } else {
    step.actions.push_back({ModemAction::Kind::kDial, target.host, target.port, {}});
  }
}

// Executes a command line (what follows "AT"): commands in order; the first
// bad one answers ERROR and ends the line.
void Hayes::execute(std::string_view line, Micros now, ModemStep& step) {
  std::string text;  // information text, shown before OK
  auto fail = [&] { result(step, ResultCode::kError); };
  size_t i = 0;
  while (i < line.size()) {
    const char c = upper(line[i++]);
    if (c == ' ') continue;
    switch (c) {
      case 'D':
        if (callUp()) return fail();
        step.toDte += text;
        startDial(line.substr(i), now, step);
        return;
      case 'A':
        step.toDte += text;
        if (callUp()) return fail();
        if (!ringing_) {
          result(step, ResultCode::kNoCarrier);
          return;
        }
        ringing_ = false;
        nextRing_ = kForever;
        state_ = ModemState::kDialing;
        networkCall_ = true;
        dialDeadline_ = now + seconds(std::max<int>(1, settings_.s[sreg::kWaitForCarrier]));
        step.actions.push_back({ModemAction::Kind::kAnswer, {}, 0, {}});
        return;
      case 'O': {
        if (readNumber(line, i) > 1) return fail();
        step.toDte += text;
        if (!callUp()) {
          result(step, ResultCode::kNoCarrier);
          return;
        }
        state_ = ModemState::kOnline;
        plusCount_ = 0;
        lastDteByte_ = now;
        result(step, ResultCode::kConnect);
        step.actions.push_back({ModemAction::Kind::kResume, {}, 0, {}});
        return;
      }
      case 'H': {
        const int n = readNumber(line, i);
        if (n > 1) return fail();
        if (n == 0) endCall(step);
        break;
      }
      case 'Z': {
        if (readNumber(line, i) > 1) return fail();
        endCall(step);
        settings_ = ModemSettings{};
        step.toDte += text;
        result(step, ResultCode::kOk);
        return;  // what follows Z on the line is ignored
      }
      case 'I': {
        const int n = readNumber(line, i);
        if (n >= static_cast<int>(kIdentification.size())) return fail();
        info(text, kIdentification[n]);
        break;
      }
      case 'S': {
        if (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) {
          const int reg = readNumber(line, i);
          if (reg > 255) return fail();
          currentRegister_ = reg;
        }
        if (i < line.size() && line[i] == '=') {
          ++i;
          const int value = readNumber(line, i);
          if (value > 255) return fail();
          if (currentRegister_ != sreg::kRingCount)
            settings_.s[currentRegister_] = static_cast<uint8_t>(value);
        } else if (i < line.size() && line[i] == '?') {
          ++i;
          info(text, threeDigits(settings_.s[currentRegister_]));
        }
        break;
      }
      default: {
        char prefix = 0;
        char letter = c;
        if (c == '&' || c == '\\' || c == '%') {
          if (i >= line.size()) return fail();
          prefix = c;
          letter = upper(line[i++]);
        }
        if (prefix == '&' && letter == 'F') {
          if (readNumber(line, i) > 1) return fail();
          settings_ = ModemSettings{};
          break;
        }
        if (prefix == '&' && letter == 'V') {
          readNumber(line, i);
          const ModemSettings& s = settings_;
          std::string view = "E" + std::to_string(s.echo) + " V" + std::to_string(s.verbose) + " Q" +
                             std::to_string(s.quiet) + " X" + std::to_string(s.extended) + " M" +
                             std::to_string(s.speaker) + " L" + std::to_string(s.volume) + " &C" +
                             std::to_string(s.carrierMode) + " &D" + std::to_string(s.dtrMode);
          info(text, view);
          std::string regs;
          for (int r = 0; r <= 12; ++r)
            regs += (r ? " S" : "S") + std::string(r < 10 ? "0" : "") + std::to_string(r) + ":" +
                    threeDigits(s.s[r]);
          info(text, regs);
          break;
        }
        const SimpleCommand* found = nullptr;
        for (const auto& cmd : kSimpleCommands)
          if (cmd.prefix == prefix && cmd.letter == letter) found = &cmd;
        if (!found) return fail();
        const int n = readNumber(line, i);
        if (n > found->maxValue) return fail();
        switch (found->field) {
          case Field::kNone:
            break;
          case Field::kEcho:
            settings_.echo = n == 1;
            break;
          case Field::kVerbose:
            settings_.verbose = n == 1;
            break;
          case Field::kQuiet:
            settings_.quiet = n == 1;
            break;
          case Field::kExtended:
            settings_.extended = n;
            break;
          case Field::kSpeaker:
            settings_.speaker = n;
            break;
          case Field::kVolume:
            settings_.volume = n;
            break;
          case Field::kCarrier:
            settings_.carrierMode = n;
            break;
          case Field::kDtr:
            settings_.dtrMode = n;
            break;
        }
        break;
      }
    }
  }
  step.toDte += text;
  result(step, ResultCode::kOk);
}

ModemStep Hayes::connected(Micros now) {
  ModemStep step;
  if (state_ != ModemState::kDialing || !networkCall_) {
    // Nobody asked for this call any more: let the network side drop it.
    step.actions.push_back({ModemAction::Kind::kHangUp, {}, 0, {}});
    return step;
  }
  state_ = ModemState::kOnline;
  dialDeadline_ = kForever;
  plusCount_ = 0;
  lastDteByte_ = now;
  result(step, ResultCode::kConnect);
  return step;
}

ModemStep Hayes::callFailed(ResultCode code) {
  ModemStep step;
  if (state_ != ModemState::kDialing) return step;
  state_ = ModemState::kCommand;
  dialDeadline_ = kForever;
  networkCall_ = false;
  result(step, code);
  return step;
}

ModemStep Hayes::carrierLost() {
  ModemStep step;
  if (!callUp()) return step;
  state_ = ModemState::kCommand;
  plusCount_ = 0;
  result(step, ResultCode::kNoCarrier);
  return step;
}

void Hayes::holdDial() {
  if (state_ == ModemState::kDialing) dialDeadline_ = kForever;
}

void Hayes::resumeDial(Micros now) {
  if (state_ == ModemState::kDialing)
    dialDeadline_ = now + seconds(std::max<int>(1, settings_.s[sreg::kWaitForCarrier]));
}

ModemStep Hayes::incomingCall(Micros now) {
  if (state_ != ModemState::kCommand || ringing_) return {};
  ringing_ = true;
  settings_.s[sreg::kRingCount] = 0;
  nextRing_ = now;
  return poll(now);
}

void Hayes::incomingGone() {
  ringing_ = false;
  nextRing_ = kForever;
  settings_.s[sreg::kRingCount] = 0;
}

ModemStep Hayes::poll(Micros now) {
  ModemStep step;
  if (state_ == ModemState::kOnline && plusCount_ == 3 && now - thirdPlus_ >= guardTime() &&
      now - lastDteByte_ >= guardTime()) {
    state_ = ModemState::kOnlineCommand;
    plusCount_ = 0;
    scan_ = Scan::kIdle;
    result(step, ResultCode::kOk);
  }
  if (state_ == ModemState::kDialing && now >= dialDeadline_) {
    endCall(step);
    result(step, ResultCode::kNoCarrier);
  }
  if (ringing_ && state_ == ModemState::kCommand && now >= nextRing_) {
    nextRing_ = now + kRingInterval;
    auto& rings = settings_.s[sreg::kRingCount];
    if (rings < 255) ++rings;
    result(step, ResultCode::kRing);
    const int autoAnswer = settings_.s[sreg::kAutoAnswerRings];
    if (autoAnswer > 0 && rings >= autoAnswer) {
      ringing_ = false;
      nextRing_ = kForever;
      state_ = ModemState::kDialing;
      networkCall_ = true;
      dialDeadline_ = now + seconds(std::max<int>(1, settings_.s[sreg::kWaitForCarrier]));
      step.actions.push_back({ModemAction::Kind::kAnswer, {}, 0, {}});
    }
  }
  return step;
}

Micros Hayes::nextDeadline() const {
  Micros next = kForever;
  if (state_ == ModemState::kOnline && plusCount_ == 3)
    next = std::max(thirdPlus_, lastDteByte_) + guardTime();
  if (state_ == ModemState::kDialing) next = std::min(next, dialDeadline_);
  if (ringing_ && state_ == ModemState::kCommand) next = std::min(next, nextRing_);
  return next;
}

}  // namespace platform::modem
