// Alt-U and Alt-I on their own: refused while a capture or a transmit holds
// the files (states the whole program reaches only through those features).
#include <gtest/gtest.h>

#include "core/session_fixture.h"
#include "keys/alt_keys.h"

namespace keys {
namespace {

struct Refusal {
  const char* name;
  bool capture;
  bool transmit;
  void (*command)(core::Session&);
  std::string text;
};

class AltKeyRefusal : public ::testing::TestWithParam<Refusal> {};

TEST_P(AltKeyRefusal, ShowsTheRefusalAndCancelsWithoutAskingForAName) {
  const Refusal& r = GetParam();
  coretest::SessionFixture f;
  f.session().switches.captureOn = r.capture;
  f.session().switches.transmitOn = r.transmit;
  f.session().macros.altKeys[0] = "kept";
  r.command(f.session());
  EXPECT_EQ(f.row(1).substr(0, r.text.size()), r.text);
  EXPECT_EQ(f.row(2).substr(0, 15), "===CANCELLED===");
  EXPECT_EQ(f.row(3).find("SPECIFY"), std::string::npos);
  EXPECT_EQ(f.session().macros.altKeys[0], "kept");
  int beeps = 0;
  for (const auto& p : f.sim().sounds().played) beeps += p.hz == 800 ? 1 : 0;
  // The refusal's two beeps come at once: the second, asked for while the
  // first still sounds, is dropped.
  EXPECT_EQ(beeps, 1);
}

const std::string kLoadRefusal = "ALT-1/0 KEYS CANNOT BE LOADED DURING FILE OPERATIONS";
const std::string kSaveRefusal = "ALT-1/0 KEYS CANNOT BE SAVED  DURING FILE OPERATIONS";

INSTANTIATE_TEST_SUITE_P(
    Keys, AltKeyRefusal,
    ::testing::Values(Refusal{"LoadDuringCapture", true, false, loadAltKeys, kLoadRefusal},
                      Refusal{"LoadDuringTransmit", false, true, loadAltKeys, kLoadRefusal},
                      Refusal{"SaveDuringCapture", true, false, saveAltKeys, kSaveRefusal},
                      Refusal{"SaveDuringTransmit", false, true, saveAltKeys, kSaveRefusal}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keys
