// What the line's device reports about itself (it vanished, it came back)
// reaches row 25 from the terminal loop, once, and the session goes on.
#include <gtest/gtest.h>

#include "core/session_fixture.h"
#include "terminal/loop.h"

namespace {

TEST(LineNotice, ShowsOnRow25OnceAndTheLoopGoesOn) {
  coretest::SessionFixture f;
  f.openPort();
  f.line().notice = "LINE LOST: /dev/ttyUSB0 is gone";
  terminal::terminalPass(f.session(), core::LoopStep::keyHandled);
  EXPECT_NE(f.row(25).find("LINE LOST: /dev/ttyUSB0 is gone"), std::string::npos) << f.row(25);
  EXPECT_EQ(f.line().notice, "");

  // Received text still goes to the window; row 25 keeps the notice.
  f.line().sendAfter(platform::Micros(0), "still here");
  f.sim().clock().waitUntil(platform::Micros(1000));
  terminal::terminalPass(f.session(), core::LoopStep::keyHandled);
  EXPECT_EQ(f.row(1).substr(0, 10), "still here");
  EXPECT_NE(f.row(25).find("LINE LOST"), std::string::npos);
}

}  // namespace
