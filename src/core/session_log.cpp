// The session log (see session_log.h).
#include "core/session_log.h"

#include <algorithm>
#include <cstdio>

#include "core/session.h"
#include "core/status_row.h"
#include "platform/error.h"

namespace core::sessionlog {

namespace {

constexpr long long kMillisPerDay = 24LL * 3600 * 1000;
constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kTab = '\t';
constexpr char kBs = '\b';
constexpr char kDel = '\x7F';

}  // namespace

std::string formatStamp(long long millisOfDay) {
  // Any value, even a negative one or one past midnight, is folded into one day: -1 becomes
  // 86,399,999 and is shown as "[23:59:59.999] ".
  const long long t = ((millisOfDay % kMillisPerDay) + kMillisPerDay) % kMillisPerDay;
  char text[32];
  std::snprintf(text, sizeof text, "[%02lld:%02lld:%02lld.%03lld] ", t / 3'600'000, t / 60'000 % 60,
                t / 1000 % 60, t % 1000);
  return text;
}

std::string LineStamper::feed(std::string_view bytes, long long millisOfDay) {
  std::string out;
  // One stamp serves the whole block, so every line begun in this call shows the same time.
  const std::string stamp = formatStamp(millisOfDay);
  auto endLine = [&] {
    // An empty line is its stamp alone, without the blank after it.
    if (!lineBegun_) out += std::string_view(stamp).substr(0, stamp.size() - 1);
    out += kLf;
    lineBegun_ = false;
    lineBytes_ = 0;
  };
  // Text of one line, going on under a new stamp past kMaxLineBytes.
  auto put = [&](std::string_view text) {
    while (!text.empty()) {
      // A line holding 1024 bytes is ended here, and the rest of the text goes on under a new
      // stamp.
      if (lineBegun_ && lineBytes_ >= kMaxLineBytes) {
        out += kLf;
        lineBegun_ = false;
        lineBytes_ = 0;
      }
      if (!lineBegun_) out += stamp;
      lineBegun_ = true;
      // Taking at most the room left keeps lineBytes_ from ever passing kMaxLineBytes.
      const size_t n = std::min(text.size(), kMaxLineBytes - lineBytes_);
      out += text.substr(0, n);
      lineBytes_ += n;
      text.remove_prefix(n);
    }
  };
  // TAB, BS and every byte from the blank up but DEL are written as they are.
  auto plain = [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 0x20 && c != kDel) || c == kTab || c == kBs;
  };
  out.reserve(bytes.size() + stamp.size() * 2);
  for (size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (plain(c)) {
      // A run of plain bytes is gathered first, so put is called once for the whole run.
      size_t j = i + 1;
      while (j < bytes.size() && plain(bytes[j])) ++j;
      pairWith_ = 0;
      put(bytes.substr(i, j - i));
      i = j;
      continue;
    }
    ++i;
    if (c == kCr || c == kLf) {
      // pairWith_ lives on between calls, so a CR ending one block and an LF starting the next
      // still make a single line end.
      if (pairWith_ == c) {
        pairWith_ = 0;  // the second half of a CR LF or LF CR pair
        continue;
      }
      endLine();
      // After a CR only an LF completes the pair, so "\r\r" is two line ends, the second one an
      // empty line.
      pairWith_ = c == kCr ? kLf : kCr;
      continue;
    }
    pairWith_ = 0;
    // NUL leaves nothing in the text, but it still breaks a pending CR LF pair.
    if (c == '\0') continue;
    // Adding 64 to a control byte gives its caret letter: 27 (ESC) gives '[' and 1 gives 'A'.
    const char caret[2] = {'^', c == kDel ? '?' : static_cast<char>(c + 64)};
    // If the two-character mark would cross the limit, for example at 1023 bytes, lineBytes_ is
    // set to the limit so put starts a new stamped line first and the mark is never split.
    if (lineBegun_ && lineBytes_ + 2 > kMaxLineBytes) lineBytes_ = kMaxLineBytes;  // kept whole: next line
    put(std::string_view(caret, 2));
  }
  return out;
}

std::string LineStamper::finish() {
  // The state is cleared so the stamper can be used again; an LF is returned only when a line is
  // still open.
  pairWith_ = 0;
  lineBytes_ = 0;
  if (!lineBegun_) return {};
  lineBegun_ = false;
  return std::string(1, kLf);
}

}  // namespace core::sessionlog

namespace core {

namespace {

using sessionlog::LogState;

// "YYYY-MM-DD HH:MM:SS" now.
std::string dateAndTime(const Session& s) {
  const platform::Date d = s.platform.clock().date();
  const platform::TimeOfDay t = s.platform.clock().timeOfDay();
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, t.hours,
                t.minutes, t.seconds);
  return text;
}

// The time of day now in milliseconds, from the anchor and the monotonic clock.
long long millisNow(const Session& s) {
  const LogState& log = s.sessionLog;
  // anchorAt and now() are in microseconds, so their difference divided by 1000 gives the
  // milliseconds to add to the start time; going past midnight is left for formatStamp to fold.
  return log.anchorMillis + (s.platform.clock().now() - log.anchorAt).count() / 1000;
}

}  // namespace

bool sessionLogOn(const Session& s) { return s.sessionLog.file != nullptr; }

std::string startSessionLog(Session& s, std::string_view name) {
  LogState& log = s.sessionLog;
  // Starting while a log runs first ends that log, with its closing line.
  if (log.file) stopSessionLog(s);
  // The name is kept even when opening fails, so it becomes the next default.
  log.name = std::string(name);
  try {
    log.file = s.platform.files().openAppend(name);
    const platform::TimeOfDay t = s.platform.clock().timeOfDay();
    // The time of day 14:05:09 and 12 hundredths gives 50,709,120 milliseconds.
    log.anchorMillis = platform::secondsOfDay(t) * 1000LL + t.hundredths * 10LL;
    log.anchorAt = s.platform.clock().now();
    // A fresh stamper keeps a line left open by an earlier log from carrying over.
    log.stamper = {};
    log.file->write("--- log started " + dateAndTime(s) + " ---\n");
    return {};
  } catch (const platform::PlatformError& e) {
    // An empty return means success; on failure the file, if it was opened, is closed and the log
    // stays off.
    closeQuietly(log.file);
    return platform::errorText(e.code());
  }
}

void stopSessionLog(Session& s) {
  LogState& log = s.sessionLog;
  if (!log.file) return;
  try {
    // finish ends any open line before the closing line is written.
    log.file->write(log.stamper.finish() + "--- log ended " + dateAndTime(s) + " ---\n");
  } catch (const platform::PlatformError&) {
  }
  // The file is moved out first, so the log counts as off even when closing it fails.
  const std::unique_ptr<platform::OutputFile> file = std::move(log.file);
  try {
    file->closeWithoutMark();
  } catch (const platform::PlatformError&) {
  }
}

void logReceived(Session& s, std::string_view bytes) {
  LogState& log = s.sessionLog;
  if (!log.file || bytes.empty()) return;
  const std::string text = log.stamper.feed(bytes, millisNow(s));
  // feed can give nothing, for example for a block of only NULs or the LF that completes a pair.
  if (text.empty()) return;
  try {
    log.file->write(text);
  } catch (const platform::PlatformError& e) {
    // Taking the file out of its slot makes sessionLogOn false, while log.name stays for the
    // notice.
    const std::unique_ptr<platform::OutputFile> file = std::move(log.file);
    try {
      file->closeWithoutMark();
    } catch (const platform::PlatformError&) {
    }
    showStatusNotice(s, "Session log " + log.name + " stopped: " + platform::errorText(e.code()));
  }
}

}  // namespace core
