// Runs the program's XMODEM receive or transmit loop on a real serial device
// (a pty of a socat pair in the tests and the benchmark), through the real
// platform without a terminal.
//
//   xmodem_pty receive DEVICE DIRECTORY NAME   receives into DIRECTORY/NAME
//   xmodem_pty send    DEVICE DIRECTORY NAME   sends DIRECTORY/NAME
//   xmodem_pty send1k  DEVICE DIRECTORY NAME   sends it with XMODEM-1K
//   xmodem_pty receivecrc DEVICE DIRECTORY NAME  receives with XMODEM-CRC
//                                              (NAME taken: NAME.1 ...)
//
// NAME is a DOS file name (8.3).  Prints "ready" once the device is open,
// then at the end "done SECONDS" or "cancelled SECONDS" and the last screen rows; exits 0 when the transfer
// ended normally (end of file received / end marker acknowledged), 1 when it
// was cancelled, 2 on bad arguments.
#include <cstdio>
#include <exception>
#include <string>

#include "core/session.h"
#include "platform/posix/headless_platform.h"
#include "terminal/program.h"
#include "transfer/xmodem.h"
#include "transfer/ymodem.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s receive|send|send1k|receivecrc DEVICE DIRECTORY NAME\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  const std::string name = std::string("B:") + argv[4];
  auto platform = platform::posix::makeHeadlessPlatform(argv[2], argv[3]);
  core::Session s(*platform, terminal::sessionLinks());
  s.applied.commParams = {"9600", "N", "8", "1"};
  s.switches.silentOn = true;
  bool done = false;
  const platform::Micros start = platform->clock().now();
  try {
    s.serial().open("COM1:9600,N,8,1");
    std::printf("ready\n");
    std::fflush(stdout);
    if (mode == "receive") {
      if (platform->files().exists(name)) platform->files().remove(name);
      auto file = platform->files().openRandom(name);
      s.switches.captureOn = true;
      s.transfer.receiveKind = core::TransferKind::xmodem;
      transfer::xmodemReceive(s, *file);
      file->close();
      done = platform->console().rowText(platform->console().row() - 1).rfind("***End of File", 0) == 0;
    } else if (mode == "send") {
      const uint64_t length = platform->files().size(name);
      auto file = platform->files().openRandom(name);
      s.switches.transmitOn = true;
      s.transfer.transmitKind = core::TransferKind::xmodem;
      done = transfer::xmodemTransmit(s, *file, length) == transfer::XmodemEnd::done;
      file->close();
    } else if (mode == "send1k") {
      done = transfer::xmodem1kSendFile(s, name);
    } else if (mode == "receivecrc") {
      done = transfer::xmodemCrcReceiveFile(s, name);
    } else {
      std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
      return 2;
    }
    s.serial().close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "failed: %s\n", e.what());
    return 1;
  }
  const double seconds = static_cast<double>((platform->clock().now() - start).count()) / 1e6;
  std::printf("%s %.3f\n", done ? "done" : "cancelled", seconds);
  for (int r = 1; r <= 24; ++r) {
    std::string row = platform->console().rowText(r);
    row.erase(row.find_last_not_of(' ') + 1);
    if (!row.empty()) std::printf("%s\n", row.c_str());
  }
  return done ? 0 : 1;
}
