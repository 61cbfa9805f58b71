// A relay between two byte streams that damages what passes: bits flipped,
// bytes dropped and the stream held for a moment, at a given rate, each
// direction drawing from its own random stream made from the seed.  The
// draws go byte by byte, so a direction's damage depends only on the seed
// and the byte's position in that direction's stream.
//
//   line_relay [OPTIONS] [-- PEER COMMAND...]
//
// Side A, "the line", is a pty whose slave the relay makes and prints as
// "pty PATH" (the program opens it with --com1 PATH); with --line CMD it is
// instead a shell command run with its stdin and stdout on that pty.
// Side B, "the peer", is PEER COMMAND run with its stdin and stdout on a pty
// of its own (lrzsz wants a tty).  Without a peer command the relay reads
// shell commands from stdin, one a line, and runs each as the peer when the
// one before has ended (one program session, several transfers); it ends at
// the end of its stdin.  Bytes from the line while no peer runs are thrown
// away (counted as "idle").
//
// Options:
//   --seed N         the damage's seed (default 1)
//   --rate R         the fraction of bytes damaged, split evenly between
//                    flipped bits, dropped bytes and delays (default 0.01;
//                    0 relays without damage)
//   --delay-ms MS    a delay holds its direction for 1..MS ms (default 100)
//   --only ab|ba     damages one direction only (ab: line to peer)
//   --spare N        the first N bytes each way after a peer starts pass
//                    undamaged (the opening handshake: a sender that says
//                    its start once and then waits a minute)
//   --line CMD       side A is this shell command on a pty
//   --socket         commands get a socket pair instead of a pty: a pty
//                    throws away what its user wrote last when the user
//                    flushes its output as it exits (lrzsz's sz does: its
//                    closing "OO" is often lost), a socket does not
//   --line-pty       with --socket and --line: the line command keeps its
//                    pty (where the program sits), only the peer gets a socket
//   --peer-log FILE  the peers' stderr (appended; default the relay's own)
//   --timeout S      ends the commands still running after S seconds
//   --linger S       how long one command may go on after the other has
//                    ended and its last bytes have gone on (default 5)
//
// stdout: "pty PATH" once, "started PID" when a peer starts (its process
// group has the same number), "ended CODE" when it has ended and its last
// bytes have gone on; with --line, "line ended CODE" when that command has
// ended.  stderr: what was done to each direction, per peer
// and at the end.  Exit status: the last peer's (128+N for a signal), 124
// after --timeout, 2 on bad arguments.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

// splitmix64: small, fast and the same on every platform, so a seed means
// the same damage everywhere.
struct Random {
  uint64_t state;
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
  }
  double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
};

struct Counts {
  uint64_t bytes = 0, flipped = 0, dropped = 0, delayed = 0, idle = 0;
};

// A run of bytes to write, after a pause that starts when it reaches the front.
struct Segment {
  std::string data;
  int pauseMs = 0;
  int64_t releaseAt = -1;
};

struct Direction {
  const char* name = "";
  Random random{0};
  bool damaged = true;
  uint64_t spare = 0;  // the first bytes after a peer starts pass undamaged
  Counts counts;       // since the relay started
  Counts mark;         // the counts when the current peer started
  std::deque<Segment> queue;

  size_t queued() const {
    size_t n = 0;
    for (const auto& s : queue) n += s.data.size();
    return n;
  }

  void take(const char* bytes, size_t n, double rate, int delayMs) {
    for (size_t i = 0; i < n; ++i) {
      unsigned char c = static_cast<unsigned char>(bytes[i]);
      ++counts.bytes;
      int pause = 0;
      const bool spared = counts.bytes - mark.bytes <= spare;
      if (damaged && !spared && rate > 0 && random.unit() < rate) {
        switch (random.next() % 3) {
          case 0:
            c ^= static_cast<unsigned char>(1u << (random.next() % 8));
            ++counts.flipped;
            break;
          case 1:
            ++counts.dropped;
            continue;
          default:
            pause = 1 + static_cast<int>(random.next() % static_cast<uint64_t>(delayMs));
            ++counts.delayed;
        }
      }
      if (pause > 0 || queue.empty()) queue.push_back(Segment{{}, pause, -1});
      queue.back().data.push_back(static_cast<char>(c));
    }
  }

  // Writes what is due; returns the ms until the next pause ends (-1: none).
  int flush(int fd) {
    while (!queue.empty()) {
      Segment& front = queue.front();
      if (front.pauseMs > 0) {
        if (front.releaseAt < 0) front.releaseAt = nowMs() + front.pauseMs;
        const int64_t left = front.releaseAt - nowMs();
        if (left > 0) return static_cast<int>(left);
        front.pauseMs = 0;
      }
      const ssize_t w = write(fd, front.data.data(), front.data.size());
      if (w < 0) return (errno == EAGAIN || errno == EINTR) ? 0 : -1;
      front.data.erase(0, static_cast<size_t>(w));
      if (!front.data.empty()) return 0;
      queue.pop_front();
    }
    return -1;
  }

  // "peer": since the current peer started; "total": since the start.
  void report(const char* when) {
    const Counts from = std::string(when) == "peer" ? mark : Counts{};
    auto d = [](uint64_t a, uint64_t b) { return static_cast<unsigned long long>(a - b); };
    std::fprintf(stderr, "relay %s %s: %llu bytes, %llu flipped, %llu dropped, %llu delayed, %llu idle\n",
                 when, name, d(counts.bytes, from.bytes), d(counts.flipped, from.flipped),
                 d(counts.dropped, from.dropped), d(counts.delayed, from.delayed), d(counts.idle, from.idle));
  }
};

// Where a command's stdin and stdout go: a pty (the relay reads its master
// and keeps its slave open, so the master never reads EIO between users), or
// with --socket a socket pair made for each command.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  bool socket = false;
};

Pty makePty() {
  Pty p;
  if (openpty(&p.master, &p.slave, nullptr, nullptr, nullptr) != 0) {
    std::perror("openpty");
    std::exit(1);
  }
  termios t{};
  tcgetattr(p.slave, &t);
  cfmakeraw(&t);
  tcsetattr(p.slave, TCSANOW, &t);
  fcntl(p.master, F_SETFL, fcntl(p.master, F_GETFL) | O_NONBLOCK);
  fcntl(p.master, F_SETFD, FD_CLOEXEC);
  fcntl(p.slave, F_SETFD, FD_CLOEXEC);
  p.path = ptsname(p.master);
  return p;
}

void makeRaw(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) == 0) {
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
  }
}

// Runs argv with stdin and stdout on the pty's slave as its controlling
// terminal, in a session (and process group) of its own.
pid_t spawn(Pty& pty, const std::vector<std::string>& argv, int errFd) {
  int childEnd = -1;
  if (pty.socket) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
      std::perror("socketpair");
      std::exit(1);
    }
    pty.master = sv[0];
    childEnd = sv[1];
    fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK);
  } else {
    makeRaw(pty.slave);
    tcflush(pty.slave, TCIOFLUSH);
  }
  const pid_t pid = fork();
  if (pid < 0) {
    std::perror("fork");
    std::exit(1);
  }
  if (pid == 0) {
    setsid();
    const int tty = pty.socket ? childEnd : open(pty.path.c_str(), O_RDWR);
    if (tty < 0) _exit(126);
    if (!pty.socket) ioctl(tty, TIOCSCTTY, 0);
    dup2(tty, 0);
    dup2(tty, 1);
    if (errFd >= 0) dup2(errFd, 2);
    if (tty > 2) close(tty);
    signal(SIGPIPE, SIG_DFL);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  if (childEnd >= 0) close(childEnd);
  return pid;
}

int statusCode(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return 1;
}

// Reads what waits on fd into the direction (or throws it away as idle).
// Returns false once the fd has nothing more to give (EOF or EIO).
bool pull(int fd, Direction& d, bool forward, double rate, int delayMs) {
  char buf[4096];
  for (int i = 0; i < 16; ++i) {
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n > 0) {
      if (forward)
        d.take(buf, static_cast<size_t>(n), rate, delayMs);
      else
        d.counts.idle += static_cast<uint64_t>(n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return true;
    return false;
  }
  return true;
}

// Reads everything that waits on fd (a peer that has ended left it there).
void drain(int fd, Direction& d, bool forward, double rate, int delayMs) {
  for (int i = 0; i < 256 && pull(fd, d, forward, rate, delayMs); ++i) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
  }
}

void usage() {
  std::fprintf(
      stderr,
      "usage: line_relay [--seed N] [--rate R] [--delay-ms MS] [--only ab|ba] [--spare N] [--line CMD]\n"
      "                  [--socket] [--line-pty] [--peer-log FILE] [--timeout S] [--linger S] [-- PEER "
      "COMMAND...]\n");
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t seed = 1;
  uint64_t spare = 0;
  double rate = 0.01;
  int delayMs = 100;
  std::string only, lineCommand, peerLog;
  double timeout = 0;
  bool useSocket = false;
  bool linePty = false;
  int64_t lingerMs = 5000;
  std::vector<std::string> peer;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        usage();
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--") {
      for (++i; i < argc; ++i) peer.emplace_back(argv[i]);
    } else if (a == "--seed") {
      seed = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "--rate") {
      rate = std::strtod(value().c_str(), nullptr);
    } else if (a == "--delay-ms") {
      delayMs = std::atoi(value().c_str());
    } else if (a == "--only") {
      only = value();
    } else if (a == "--line") {
      lineCommand = value();
    } else if (a == "--socket") {
      useSocket = true;
    } else if (a == "--line-pty") {
      linePty = true;
    } else if (a == "--peer-log") {
      peerLog = value();
    } else if (a == "--spare") {
      spare = std::strtoull(value().c_str(), nullptr, 10);
    } else if (a == "--linger") {
      lingerMs = static_cast<int64_t>(std::strtod(value().c_str(), nullptr) * 1000);
    } else if (a == "--timeout") {
      timeout = std::strtod(value().c_str(), nullptr);
    } else {
      usage();
      return 2;
    }
  }
  if (rate < 0 || rate > 1 || delayMs < 1 || (!only.empty() && only != "ab" && only != "ba")) {
    usage();
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  setvbuf(stdout, nullptr, _IOLBF, 0);
  const int errFd =
      peerLog.empty() ? -1 : open(peerLog.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);

  // Each direction's stream: the seed mixed with the direction.
  Direction ab;
  Direction ba;
  ab.name = "line->peer";
  ba.name = "peer->line";
  ab.random.state = seed * 2 + 0x51ED2701ULL;
  ba.random.state = seed * 2 + 1 + 0x51ED2701ULL;
  ab.spare = ba.spare = spare;
  ab.damaged = only != "ba";
  ba.damaged = only != "ab";

  Pty line;
  Pty peerPty;
  if (useSocket && !lineCommand.empty() && !linePty)
    line.socket = true;
  else
    line = makePty();
  if (useSocket)
    peerPty.socket = true;
  else
    peerPty = makePty();
  if (!line.socket) std::printf("pty %s\n", line.path.c_str());

  pid_t linePid = -1, peerPid = -1;
  bool lineDone = lineCommand.empty();
  if (!lineCommand.empty()) linePid = spawn(line, {"/bin/sh", "-c", lineCommand}, errFd);

  const bool fromStdin = peer.empty();
  bool stdinOpen = fromStdin;
  std::string stdinLine;
  std::deque<std::string> commands;
  int lastCode = 0;
  bool peerEverRan = false;
  const int64_t deadline = timeout > 0 ? nowMs() + static_cast<int64_t>(timeout * 1000) : -1;
  bool timedOut = false;
  int64_t killAt = -1;

  auto startPeer = [&](const std::vector<std::string>& args) {
    ab.mark = ab.counts;
    ba.mark = ba.counts;
    peerPid = spawn(peerPty, args, errFd);
    peerEverRan = true;
    std::printf("started %d\n", static_cast<int>(peerPid));
  };
  if (!fromStdin) startPeer(peer);

  for (;;) {
    // Start the next command once the peer before it has ended.
    if (peerPid < 0 && !commands.empty()) {
      startPeer({"/bin/sh", "-c", commands.front()});
      commands.pop_front();
    }
    const bool peerRunning = peerPid > 0;
    const bool lineRunning = lineCommand.empty() || linePid > 0;

    // The end: the peers are done and what they sent has gone on.
    const bool peersDone = fromStdin ? (!stdinOpen && commands.empty() && !peerRunning) : !peerRunning;
    if (peersDone && lineDone && (ba.queue.empty() || !lineRunning)) break;

    int wait = 10;
    const int untilBa = lineRunning ? ba.flush(line.master) : -1;
    const int untilAb = peerRunning ? ab.flush(peerPty.master) : -1;
    if (!lineRunning) ba.queue.clear();
    if (!peerRunning) ab.queue.clear();
    if (untilBa > 0) wait = std::min(wait, untilBa);
    if (untilAb > 0) wait = std::min(wait, untilAb);

    std::vector<pollfd> fds;
    // Hold back reading a side while its direction has much queued.
    fds.push_back({line.master, static_cast<short>(ab.queued() < (1 << 16) ? POLLIN : 0), 0});
    fds.push_back({peerPty.master, static_cast<short>(ba.queued() < (1 << 16) ? POLLIN : 0), 0});
    if (!ba.queue.empty() && untilBa == 0) fds[0].events |= POLLOUT;
    if (!ab.queue.empty() && untilAb == 0) fds[1].events |= POLLOUT;
    if (stdinOpen) fds.push_back({0, POLLIN, 0});
    poll(fds.data(), fds.size(), wait);

    if (fds[0].revents & POLLIN) pull(line.master, ab, peerRunning, rate, delayMs);
    if (fds[1].revents & POLLIN) pull(peerPty.master, ba, true, rate, delayMs);
    if (stdinOpen && fds.size() > 2 && (fds[2].revents & (POLLIN | POLLHUP))) {
      char buf[1024];
      const ssize_t n = read(0, buf, sizeof buf);
      if (n <= 0) {
        stdinOpen = false;
        if (peerPid > 0) kill(-peerPid, SIGTERM);
      } else {
        stdinLine.append(buf, static_cast<size_t>(n));
        size_t end;
        while ((end = stdinLine.find('\n')) != std::string::npos) {
          std::string cmd = stdinLine.substr(0, end);
          stdinLine.erase(0, end + 1);
          if (!cmd.empty()) commands.push_back(cmd);
        }
      }
    }

    // A peer that has ended: its last bytes go on first, then the report.
    int status = 0;
    if (peerPid > 0 && waitpid(peerPid, &status, WNOHANG) == peerPid) {
      drain(peerPty.master, ba, true, rate, delayMs);
      // At most 30 s: a line that reads nothing more must not hold the relay.
      for (const int64_t stop = nowMs() + 30000; !ba.queue.empty() && lineRunning && nowMs() < stop;) {
        const int until = ba.flush(line.master);
        if (ba.queue.empty()) break;
        usleep(static_cast<useconds_t>((until > 0 ? until : 2) * 1000));
      }
      lastCode = statusCode(status);
      peerPid = -1;
      if (peerPty.socket) {
        close(peerPty.master);
        peerPty.master = -1;
      }
      ab.report("peer");
      ba.report("peer");
      std::printf("ended %d\n", lastCode);
    }
    if (linePid > 0 && waitpid(linePid, &status, WNOHANG) == linePid) {
      linePid = -1;
      std::printf("line ended %d\n", statusCode(status));
      lineDone = true;
      drain(line.master, ab, peerRunning, rate, delayMs);
      if (line.socket) {
        close(line.master);
        line.master = -1;
      }
      // The peer gets a moment to finish after the line's command.
      if (!fromStdin && peerPid > 0 && killAt < 0) killAt = nowMs() + lingerMs;
    }
    // The line's command gets a moment to finish after a fixed peer, once
    // the peer's last bytes have reached it.
    if (!fromStdin && peerPid < 0 && linePid > 0 && ba.queue.empty() && killAt < 0) {
      killAt = nowMs() + lingerMs;
    }
    if (deadline > 0 && nowMs() > deadline && !timedOut) {
      timedOut = true;
      killAt = nowMs();
    }
    if (killAt >= 0 && nowMs() >= killAt) {
      if (peerPid > 0) kill(-peerPid, SIGTERM);
      if (linePid > 0) kill(-linePid, SIGTERM);
      commands.clear();
      stdinOpen = false;
      killAt = -1;
      // Still there two seconds later: killed.
      const int64_t hard = nowMs() + 2000;
      while (nowMs() < hard && (peerPid > 0 || linePid > 0)) {
        if (peerPid > 0 && waitpid(peerPid, &status, WNOHANG) == peerPid) {
          lastCode = statusCode(status);
          peerPid = -1;
          std::printf("ended %d\n", lastCode);
        }
        if (linePid > 0 && waitpid(linePid, &status, WNOHANG) == linePid) {
          linePid = -1;
          std::printf("line ended %d\n", statusCode(status));
        }
        usleep(10000);
      }
      if (peerPid > 0) {
        kill(-peerPid, SIGKILL);
        waitpid(peerPid, &status, 0);
        lastCode = statusCode(status);
        peerPid = -1;
        std::printf("ended %d\n", lastCode);
      }
      if (linePid > 0) {
        kill(-linePid, SIGKILL);
        waitpid(linePid, &status, 0);
        linePid = -1;
        std::printf("line ended %d\n", statusCode(status));
      }
      lineDone = true;
    }
  }
  ab.report("total");
  ba.report("total");
  if (timedOut) return 124;
  return peerEverRan ? lastCode : 0;
}
