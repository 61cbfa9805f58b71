// A session on the simulated platform set up for an XMODEM transfer: COM1
// open at 1200 baud with even parity and 7 data bits (so the switch to 8N1
// and back shows on the line), a scripted peer behind a Link, and helpers to
// run the receive or transmit loop and read what happened.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/line_control.h"
#include "core/session.h"
#include "core/session_fixture.h"
#include "platform/files/posix_file_system.h"
#include "transfer/xmodem.h"
#include "xmodem_peers.h"

namespace xmodemtest {

// Random bytes of a given length, the same for the same seed.
inline std::string randomBytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The data padded with NULs to whole 128-byte records.
inline std::string padded(std::string data) {
  data.resize(std::max<size_t>(128, (data.size() + 127) / 128 * 128), '\0');
  return data;
}

class XmodemFixture {
 public:
  explicit XmodemFixture(Micros latency = ms(10), Noise* noise = nullptr)
      : link_(f_.line(), f_.sim().world(), latency, noise) {
    f_.session().serial().open("COM1:1200,E,7,1");
    f_.session().applied.commParams = {"1200", "E", "7", "1"};
    core::programLineControl(f_.session());
    f_.sim().world().setLimit(sec(4 * 3600));
  }

  core::Session& session() { return f_.session(); }
  platform::sim::SimWorld& world() { return f_.sim().world(); }
  platform::sim::SimLine& line() { return f_.line(); }
  Link& link() { return link_; }
  coretest::SessionFixture& fixture() { return f_; }
  platform::PosixFileSystem& files() { return dynamic_cast<platform::PosixFileSystem&>(f_.sim().files()); }

  // Presses an extended key at a virtual time.
  void keyAt(Micros at, int scanCode) { f_.sim().simKeyboard().pressAt(at, platform::extendedKey(scanCode)); }

  // Runs the receive loop into B:RECV.BIN (emptied first).
  void receive() {
    if (files().exists("B:RECV.BIN")) files().remove("B:RECV.BIN");
    auto file = files().openRandom("B:RECV.BIN");
    transfer::xmodemReceive(f_.session(), *file);
    file->close();
  }
  std::string received() {
    auto in = files().openInput("B:RECV.BIN");
    std::string all;
    for (std::string part; !(part = in->readBytes(4096)).empty();) all += part;
    return all;
  }

  // Runs the transmit loop on `data` (written to B:SEND.BIN).
  transfer::XmodemEnd transmit(const std::string& data) {
    {
      auto out = files().openRandom("B:SEND.BIN");
      for (size_t i = 0; i < data.size(); i += 128)
        out->writeRecord(static_cast<long>(i / 128 + 1), std::string_view(data).substr(i, 128));
      out->close();
    }
    auto file = files().openRandom("B:SEND.BIN");
    const transfer::XmodemEnd end = transfer::xmodemTransmit(f_.session(), *file, data.size());
    file->close();
    return end;
  }

  // Virtual times at which the program sent chunks holding exactly `bytes`.
  std::vector<Micros> sentAt(const std::string& bytes) {
    std::vector<Micros> times;
    for (const auto& c : line().sent())
      if (c.bytes == bytes) times.push_back(c.at);
    return times;
  }
  std::string sentText() { return line().sentText(); }

  // The screen's rows 1-24 without trailing blanks, one per line.
  std::string screen() {
    std::string all;
    for (int r = 1; r <= 24; ++r) {
      std::string row = f_.row(r);
      row.erase(row.find_last_not_of(' ') + 1);
      all += row + "\n";
    }
    return all;
  }
  bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }

  // The line-control value in force, and the formats the line went through.
  int lineControl() { return f_.session().serial().readRegister(0x3FB); }
  std::vector<std::pair<char, int>> formats() {
    std::vector<std::pair<char, int>> out;
    for (const auto& e : line().lineEvents()) out.emplace_back(e.format.parity, e.format.dataBits);
    return out;
  }

 private:
  coretest::SessionFixture f_;
  Link link_;
};

}  // namespace xmodemtest
