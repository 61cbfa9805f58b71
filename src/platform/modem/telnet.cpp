// The telnet layer: the byte decoder, the option negotiation (RFC 1143
// without its queue bits) and the encoder.  Data model: see telnet.h.
#include "platform/modem/telnet.h"

#include <algorithm>

namespace platform::modem {

namespace {

using namespace telnet;

// What we agree to, per option: on our side (answer DO with WILL) and on the
// peer's side (answer WILL with DO).
struct OptionPolicy {
  uint8_t option;
  bool us;
  bool him;
};
constexpr std::array<OptionPolicy, 5> kPolicy{{
    {kBinary, true, true},
    {kEcho, false, true},  // the peer echoes what we type; we never echo
    {kSga, true, true},
    {kTtype, true, false},
    {kNaws, true, false},
}};

bool agreeUs(uint8_t option) {
  for (const auto& p : kPolicy)
    if (p.option == option) return p.us;
  return false;
}

bool agreeHim(uint8_t option) {
  for (const auto& p : kPolicy)
    if (p.option == option) return p.him;
  return false;
}

std::string verb(uint8_t v, uint8_t option) { return std::string{char(kIac), char(v), char(option)}; }

bool isVerb(uint8_t b) { return b == kWill || b == kWont || b == kDo || b == kDont || b == kSb; }

// The terminal type answered to TTYPE SEND (RFC 1091: at most 40 characters).
std::string& terminalType() {
  static std::string type = "ANSI";
  return type;
}

}  // namespace

void setAnnouncedTerminalType(std::string_view type) { terminalType() = std::string(type.substr(0, 40)); }

std::string_view announcedTerminalType() { return terminalType(); }

std::string TelnetLayer::start() {
  mode_ = Mode::kTelnet;
  std::string out;
  if (us_[kBinary] == Q::kNo) {
    us_[kBinary] = Q::kWantYes;
    out += verb(kWill, kBinary);
  }
  if (him_[kBinary] == Q::kNo) {
    him_[kBinary] = Q::kWantYes;
    out += verb(kDo, kBinary);
  }
  if (him_[kSga] == Q::kNo) {
    him_[kSga] = Q::kWantYes;
    out += verb(kDo, kSga);
  }
  return out;
}

// Passes one data byte to the terminal, dropping the NUL of CR NUL when the
// peer does not send binary.
void TelnetLayer::dataByte(uint8_t byte, std::string& data) {
  const bool nvt = mode_ == Mode::kTelnet && !himEnabled(kBinary);
  if (nvt && crSeen_ && byte == 0) {
    crSeen_ = false;
    return;
  }
  crSeen_ = nvt && byte == '\r';
  data += static_cast<char>(byte);
}

TelnetOutput TelnetLayer::receive(std::string_view bytes) {
  TelnetOutput out;
  if (mode_ == Mode::kPlain && parse_ == Parse::kIac) {
    // A 0xFF held while watching, when the watch ended on our side.
    out.data += static_cast<char>(kIac);
    parse_ = Parse::kData;
  }
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (mode_ == Mode::kPlain) {
      out.data.append(bytes.substr(i));
      break;
    }
    // Data up to the next IAC passes in one piece, unless a CR NUL may have
    // to be undone in it (the peer sends without BINARY).
    if (parse_ == Parse::kData && (mode_ == Mode::kWatching || himEnabled(kBinary))) {
      size_t end = std::min(bytes.find(static_cast<char>(kIac), i), bytes.size());
      if (mode_ == Mode::kWatching) end = std::min(end, i + (kWatchLimit - watchedBytes_));
      if (end > i) {
        out.data.append(bytes.substr(i, end - i));
        if (mode_ == Mode::kWatching) {
          watchedBytes_ += end - i;
          if (watchedBytes_ >= kWatchLimit) mode_ = Mode::kPlain;
        } else {
          crSeen_ = false;
        }
        i = end - 1;
        continue;
      }
    }
    const auto b = static_cast<uint8_t>(bytes[i]);
    if (mode_ == Mode::kWatching) {
      if (parse_ == Parse::kIac) {
        parse_ = Parse::kData;
        if (isVerb(b)) {
          mode_ = Mode::kTelnet;
          out.reply += start();
          parse_ = Parse::kIac;  // handle the verb below as telnet
        } else {
          out.data += static_cast<char>(kIac);
          out.data += static_cast<char>(b);
          watchedBytes_ += 2;
        }
      } else if (b == kIac) {
        parse_ = Parse::kIac;
        continue;
      } else {
        out.data += static_cast<char>(b);
        ++watchedBytes_;
      }
      if (mode_ == Mode::kWatching) {
        if (watchedBytes_ >= kWatchLimit) mode_ = Mode::kPlain;
        continue;
      }
    }
    switch (parse_) {
      case Parse::kData:
        if (b == kIac) {
          parse_ = Parse::kIac;
        } else {
          dataByte(b, out.data);
        }
        break;
      case Parse::kIac:
        if (b == kIac) {
          parse_ = Parse::kData;
          dataByte(b, out.data);
        } else if (b == kSb) {
          parse_ = Parse::kSbOption;
        } else if (b == kWill || b == kWont || b == kDo || b == kDont) {
          verb_ = b;
          parse_ = Parse::kVerb;
        } else {
          parse_ = Parse::kData;  // NOP, GA, DM, a stray SE and unknown commands are ignored
        }
        break;
      case Parse::kVerb:
        parse_ = Parse::kData;
        command(verb_, b, out.reply);
        break;
      case Parse::kSbOption:
        sbOption_ = b;
        sb_.clear();
        sbOverflow_ = false;
        parse_ = Parse::kSbData;
        break;
      case Parse::kSbData:
        if (b == kIac) {
          parse_ = Parse::kSbIac;
        } else if (sb_.size() < kMaxSubnegotiation) {
          sb_ += static_cast<char>(b);
        } else {
          sbOverflow_ = true;
        }
        break;
      case Parse::kSbIac:
        if (b == kIac) {
          parse_ = Parse::kSbData;
          if (sb_.size() < kMaxSubnegotiation) {
            sb_ += static_cast<char>(b);
          } else {
            sbOverflow_ = true;
          }
        } else if (b == kSe) {
          parse_ = Parse::kData;
          if (!sbOverflow_) subnegotiation(out.reply);
        } else {
          // A subnegotiation cut short by another command: drop it and
          // read the byte as the command that follows IAC.
          parse_ = Parse::kIac;
          --i;
        }
        break;
    }
  }
  return out;
}

// Answers WILL/WONT/DO/DONT for one option.
void TelnetLayer::command(uint8_t v, uint8_t option, std::string& reply) {
  Q& him = him_[option];
  Q& us = us_[option];
  switch (v) {
    case kWill:
      if (him == Q::kNo) {
        if (agreeHim(option)) {
          him = Q::kYes;
          reply += verb(kDo, option);
        } else {
          reply += verb(kDont, option);
        }
      } else if (him == Q::kWantYes) {
        him = Q::kYes;
      } else if (him == Q::kWantNo) {
        him = Q::kNo;
      }
      break;
    case kWont:
      if (him == Q::kYes) reply += verb(kDont, option);
      him = Q::kNo;
      break;
    case kDo:
      if (us == Q::kNo) {
        if (agreeUs(option)) {
          us = Q::kYes;
          reply += verb(kWill, option);
          enabledUs(option, reply);
        } else {
          reply += verb(kWont, option);
        }
      } else if (us == Q::kWantYes) {
        us = Q::kYes;
        enabledUs(option, reply);
      } else if (us == Q::kWantNo) {
        us = Q::kNo;
      }
      break;
    case kDont:
      if (us == Q::kYes) reply += verb(kWont, option);
      us = Q::kNo;
      break;
  }
}

// Sends what an option needs as soon as it is on: our window size for NAWS.
void TelnetLayer::enabledUs(uint8_t option, std::string& reply) {
  if (option != kNaws) return;
  reply += std::string{char(kIac), char(kSb),   char(kNaws), 0,        char(kColumns),
                       0,          char(kRows), char(kIac),  char(kSe)};
}

// Answers a complete subnegotiation: TTYPE SEND gets our terminal type.
void TelnetLayer::subnegotiation(std::string& reply) {
  constexpr char kSend = 1, kIs = 0;
  if (sbOption_ == kTtype && usEnabled(kTtype) && !sb_.empty() && sb_[0] == kSend) {
    reply += std::string{char(kIac), char(kSb), char(kTtype), kIs};
    reply += announcedTerminalType();
    reply += std::string{char(kIac), char(kSe)};
  }
}

std::string TelnetLayer::send(std::string_view data) {
  if (mode_ == Mode::kWatching) mode_ = Mode::kPlain;
  if (mode_ == Mode::kPlain) return std::string(data);
  std::string out;
  out.reserve(data.size() + 8);
  // CR NUL is the NVT's line end, but only while neither side has BINARY:
  // our WILL BINARY counts from the moment it is sent (a peer that agrees
  // takes what follows as binary, so a NUL sent meanwhile shows as ^@).
  const bool nvt = (us_[kBinary] == Q::kNo || us_[kBinary] == Q::kWantNo) && !himEnabled(kBinary);
  for (size_t i = 0; i < data.size(); ++i) {
    const auto b = static_cast<uint8_t>(data[i]);
    out += static_cast<char>(b);
    if (b == kIac) out += static_cast<char>(kIac);
    if (nvt && b == '\r' && (i + 1 >= data.size() || data[i + 1] != '\n')) out += '\0';
  }
  return out;
}

std::string TelnetLayer::breakSignal() const {
  if (mode_ != Mode::kTelnet) return {};
  return std::string{char(kIac), char(kBrk)};
}

}  // namespace platform::modem
