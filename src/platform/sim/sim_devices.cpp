// Simulated clock and keyboard.
#include "platform/sim/sim_devices.h"

namespace platform::sim {

TimeOfDay SimClock::timeOfDay() const {
  // The start of day as hundredths since midnight: 12:00:00.00 gives (12·60·60)·100 = 4,320,000.
  long long startHundredths =
      ((start_.hours * 60LL + start_.minutes) * 60 + start_.seconds) * 100 + start_.hundredths;
  // Dividing the microsecond count by 10,000 turns it into hundredths, and the modulo by one day
  // wraps past midnight: 23:59:59.99 plus 2 hundredths gives 00:00:00.01.
  long long t = (startHundredths + world_.now().count() / 10'000) % (24LL * 3600 * 100);
  TimeOfDay r;
  r.hundredths = static_cast<int>(t % 100);
  t /= 100;
  r.seconds = static_cast<int>(t % 60);
  t /= 60;
  r.minutes = static_cast<int>(t % 60);
  r.hours = static_cast<int>(t / 60);
  return r;
}

std::string SimKeyboard::poll() {
  if (keys_.empty()) return {};
  std::string k = std::move(keys_.front());
  keys_.pop_front();
  return k;
}

void SimKeyboard::pressAt(Micros at, std::string key) {
  // The key joins the queue only when the world runs this event, so poll sees it once virtual time
  // reaches `at`.
  world_.at(at, [this, k = std::move(key)] { keys_.push_back(k); });
}

void SimSoundOutput::cancelFrom(Micros when) {
  std::erase_if(played, [&](const PlayedSound& p) { return p.at >= when; });
  // Cuts a sound still playing at `when`: one starting at 100 with length 50, cut at 120, keeps
  // length 20.
  for (PlayedSound& p : played)
    if (p.at + p.length > when) p.length = when - p.at;
  // The copy is cut the same way, so it keeps matching `played`.
  if (copy) copy->cancelFrom(when);
}

}  // namespace platform::sim
