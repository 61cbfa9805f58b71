// The host's clock and sound outputs: CLOCK_MONOTONIC and local time, the
// terminal bell, and an audio device reached through `aplay` fed with PCM
// over a non-blocking socket.
//
// The aplay feeder keeps the audio stream on the clock's time line: it knows
// the clock time at which the samples already written end (`streamEnd_`);
// a tone starting later is preceded by that much silence, a tone starting
// after the stream has run dry starts it again.  Nothing here ever blocks the
// program: samples that do not fit the socket wait for the next tone, and a
// player that dies or cannot start hands every later tone to the bell.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/sound/bell_output.h"
#include "platform/sound/posix_sound.h"
#include "platform/sound/wav_writer.h"

extern char** environ;

namespace platform {

namespace {

constexpr int64_t kNsPerSecond = 1'000'000'000;

int64_t monotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t(ts.tv_sec) * kNsPerSecond + ts.tv_nsec;
}

// Local calendar time with hundredths of a second.
struct LocalNow {
  tm fields{};
  int hundredths = 0;
};

LocalNow localNow() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  LocalNow n;
  time_t secs = ts.tv_sec;
  localtime_r(&secs, &n.fields);
  n.hundredths = int(ts.tv_nsec / 10'000'000);
  return n;
}

// Sleeps for a short, fixed time (used only while reaping the player at exit).
void nap(long ms) {
  timespec ts{0, ms * 1'000'000};
  while (nanosleep(&ts, &ts) == -1 && errno == EINTR) {
  }
}

// A sound output that plays nothing: sounds still take their time in the speaker.
class NullOutput : public SoundOutput {
 public:
  void tone(int, Micros) override {}
  void toneAt(Micros, int, Micros) override {}
};

std::unique_ptr<SoundOutput> makeBell(const Clock& clock, int fd) {
  return std::make_unique<BellOutput>(clock, [fd] {
    if (fd < 0) return;
    ssize_t r = write(fd, "\a", 1);
    (void)r;
  });
}

// The full path of `name` on PATH, or "" when it is not there.
std::string findOnPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string_view rest = path ? path : "/usr/bin:/bin";
  while (!rest.empty()) {
    size_t colon = rest.find(':');
    std::string dir(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    if (dir.empty()) continue;  // the current directory is never searched
    std::string full = dir + "/" + name;
    if (access(full.c_str(), X_OK) == 0) return full;
  }
  return "";
}

// True when the machine has an audio playback device: an ALSA playback PCM
// node, or a sound server socket of the user.
bool audioDevicePresent() {
  if (DIR* d = opendir("/dev/snd")) {
    bool found = false;
    while (dirent* e = readdir(d)) {
      std::string_view n = e->d_name;
      if (n.substr(0, 4) == "pcmC" && n.back() == 'p') found = true;
    }
    closedir(d);
    if (found) return true;
  }
  if (const char* s = std::getenv("PULSE_SERVER"); s && *s) return true;
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    for (const char* sock : {"/pulse/native", "/pipewire-0"})
      if (access((std::string(run) + sock).c_str(), F_OK) == 0) return true;
  }
  return false;
}

// Plays through an `aplay` child fed with unsigned 8-bit mono PCM; falls
// back to another output when the child cannot run.
class AplayOutput : public SoundOutput {
 public:
  static constexpr int kRate = kWavRateHigh;
  // Samples waiting for room in the socket beyond this are dropped.
  static constexpr size_t kMaxPending = 4u << 20;
  // A gap before a queued tone longer than this is not written out.
  static constexpr Micros kMaxLead{10'000'000};

  AplayOutput(const Clock& clock, std::string aplay, std::unique_ptr<SoundOutput> fallback)
      : clock_(clock), aplay_(std::move(aplay)), fallback_(std::move(fallback)) {}
  ~AplayOutput() override { stop(); }

  void tone(int hz, Micros length) override { toneAt(clock_.now(), hz, length); }

  void toneAt(Micros start, int hz, Micros length) override {
    if (failed_ || (pid_ < 0 && isAudible(hz) && !spawn()) || (pid_ >= 0 && !alive())) {
      fail();
      fallback_->toneAt(start, hz, length);
      return;
    }
    // Silence is the absence of samples: the stream simply runs dry.
    if (!isAudible(hz) || length <= Micros{0}) return;
    const Micros now = clock_.now();
    if (streamEnd_ < now) streamEnd_ = now;
    std::string pcm;
    if (start > streamEnd_) {
      wave_.append(pcm, 0, samples(std::min(start - streamEnd_, kMaxLead)));
      streamEnd_ = start;
    }
    wave_.append(pcm, hz, samples(length));
    streamEnd_ += length;
    if (pending_.size() + pcm.size() <= kMaxPending) pending_ += pcm;
    flush();
  }

  // Music cut short: the player is ended at once with everything it still
  // holds (its buffers reach far ahead); the next tone starts a new one.
  void cancelFrom(Micros when) override {
    if (failed_) {
      fallback_->cancelFrom(when);
      return;
    }
    pending_.clear();
    if (streamEnd_ <= when) return;
    streamEnd_ = when;
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
    if (pid_ < 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  static int64_t samples(Micros t) { return (t.count() * kRate + 500'000) / 1'000'000; }

  // Starts the player; false when it cannot be started.
  bool spawn() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    int size = 1 << 20;
    setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, sv[1], 0);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);  // its complaints must not reach our screen
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&fa, 3);
#endif
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, dflt;
    sigemptyset(&none);
    sigemptyset(&dflt);
    for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGTSTP, SIGTTOU, SIGTTIN, SIGWINCH})
      sigaddset(&dflt, s);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &dflt);
    posix_spawnattr_setpgroup(&attr, 0);  // keystrokes' signals at the terminal are not its business
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    const std::string rate = std::to_string(kRate);
    const char* argv[] = {
        "aplay", "-q",   "-t", "raw", "-f", "U8", "-c", "1", "-r", rate.c_str(), "--buffer-time=100000",
        "-",     nullptr};
    pid_t pid = -1;
    int rc = posix_spawn(&pid, aplay_.c_str(), &fa, &attr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    close(sv[1]);
    if (rc != 0) {
      close(sv[0]);
      return false;
    }
    pid_ = pid;
    fd_ = sv[0];
    return true;
  }

  // True while the player runs.
  bool alive() {
    int status = 0;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == 0) return true;
    pid_ = -1;  // exited (reaped now), or already reaped by an ignored SIGCHLD
    return false;
  }

  // Writes what the socket takes without waiting.
  void flush() {
    while (!pending_.empty()) {
      ssize_t n = send(fd_, pending_.data(), pending_.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      if (n > 0) {
        pending_.erase(0, size_t(n));
      } else if (n < 0 && errno == EINTR) {
        continue;
      } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        return;
      } else {
        fail();
        return;
      }
    }
  }

  void fail() {
    failed_ = true;
    stop();
  }

  // Ends the player: end of input first, so that it finishes the last sound; a signal if it lingers.
  void stop() {
    pending_.clear();
    if (fd_ >= 0) {
      close(fd_);
      fd_ = -1;
    }
    if (pid_ < 0) return;
    for (int i = 0; i < 30 && alive(); ++i) nap(10);
    if (pid_ >= 0) {
      kill(pid_, SIGTERM);
      for (int i = 0; i < 30 && alive(); ++i) nap(10);
    }
    if (pid_ >= 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
  }

  const Clock& clock_;
  std::string aplay_;
  std::unique_ptr<SoundOutput> fallback_;
  SquareWave wave_{kRate};
  pid_t pid_ = -1;
  int fd_ = -1;
  bool failed_ = false;
  std::string pending_;
  Micros streamEnd_{0};
};

}  // namespace

PosixClock::PosixClock() : originNs_(monotonicNs()) {}

Micros PosixClock::now() const { return Micros((monotonicNs() - originNs_) / 1000); }

TimeOfDay PosixClock::timeOfDay() const {
  LocalNow n = localNow();
  // A leap second (60) is shown as 59.
  return {n.fields.tm_hour, n.fields.tm_min, std::min(n.fields.tm_sec, 59), n.hundredths};
}

Date PosixClock::date() const {
  LocalNow n = localNow();
  return {n.fields.tm_year + 1900, n.fields.tm_mon + 1, n.fields.tm_mday};
}

void PosixClock::waitUntil(Micros when) {
  if (when <= now()) return;
  // Absolute deadline on the monotonic clock, built in seconds so that kForever cannot overflow.
  const int64_t us = when.count();
  timespec ts{};
  ts.tv_sec = time_t(originNs_ / kNsPerSecond + us / 1'000'000);
  long ns = long(originNs_ % kNsPerSecond + (us % 1'000'000) * 1000);
  if (ns >= kNsPerSecond) {
    ts.tv_sec += 1;
    ns -= kNsPerSecond;
  }
  ts.tv_nsec = ns;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

std::unique_ptr<SoundOutput> makeSoundOutput(const Clock& clock, int bellFd, std::string_view setting,
                                             std::string* warning) {
  auto warn = [&](std::string text) {
    if (warning) *warning = "QUENDIX_SOUND: " + std::move(text);
  };
  if (warning) warning->clear();

  for (auto [prefix, rate] : {std::pair{std::string_view("wav:"), kWavRateHigh},
                              std::pair{std::string_view("wav8k:"), kWavRateLow}}) {
    if (setting.substr(0, prefix.size()) != prefix) continue;
    std::string path(setting.substr(prefix.size()));
    if (path.empty()) {
      warn("no file named after \"" + std::string(prefix) + "\"; using the terminal bell");
      return makeBell(clock, bellFd);
    }
    auto wav = std::make_unique<WavOutput>(clock, path, rate);
    if (wav->ok()) return wav;
    warn("cannot create the WAV file \"" + path + "\" (" + std::strerror(errno) +
         "); using the terminal bell");
    return makeBell(clock, bellFd);
  }
  if (setting == "off") return std::make_unique<NullOutput>();
  if (setting == "bell") return makeBell(clock, bellFd);
  if (setting == "aplay" || setting == "auto" || setting.empty()) {
    std::string aplay = findOnPath("aplay");
    if (!aplay.empty() && (setting == "aplay" || audioDevicePresent()))
      return std::make_unique<AplayOutput>(clock, aplay, makeBell(clock, bellFd));
    if (setting == "aplay") warn("aplay is not on PATH; using the terminal bell");
    return makeBell(clock, bellFd);
  }
  warn("unknown setting \"" + std::string(setting) +
       "\" (auto, aplay, bell, off, wav:FILE, wav8k:FILE); using the terminal bell");
  return makeBell(clock, bellFd);
}

std::unique_ptr<SoundOutput> makeSoundOutput(const Clock& clock, int bellFd, std::string* warning) {
  const char* v = std::getenv("QUENDIX_SOUND");
  return makeSoundOutput(clock, bellFd, v ? std::string_view(v) : std::string_view{}, warning);
}

}  // namespace platform
