// Flow control of the remote: when XOFF and XON go out and when XON is owed.
#include <gtest/gtest.h>

#include "core/flow_control.h"
#include "core/session.h"
#include "core/session_fixture.h"
#include "platform/error.h"

namespace core {
namespace {

class FlowControl : public ::testing::Test, public coretest::SessionFixture {};

TEST_F(FlowControl, HoldSendsXoffEveryTimeAndOneReleaseSendsXon) {
  openPort();
  holdRemote(session());
  holdRemote(session());
  EXPECT_TRUE(xonOwed(session()));
  releaseRemote(session());
  releaseRemote(session());
  EXPECT_FALSE(xonOwed(session()));
  EXPECT_EQ(line().sentText(), "\x13\x13\x11");
}

TEST_F(FlowControl, HoldOnceSendsXoffOnlyWhenNoneIsOutstanding) {
  openPort();
  holdRemoteOnce(session());
  holdRemoteOnce(session());
  releaseRemote(session());
  holdRemoteOnce(session());
  EXPECT_EQ(line().sentText(), "\x13\x11\x13");
}

TEST_F(FlowControl, NothingGoesOnAClosedPort) {
  holdRemoteOnce(session());
  EXPECT_FALSE(session().flow.xoffSent);
  keepXonOwed(session());
  EXPECT_FALSE(xonOwed(session()));
  releaseRemote(session());  // owed, but there is no line to send it on
  EXPECT_TRUE(session().flow.xoffSent);
}

// An XOFF that cannot be sent (the port is closed): XON is owed only when it
// is owed from the attempt on.
struct FailedHoldCase {
  XonOwed owed;
  bool xoffSent;
};

TEST(FlowControlFailure, AFailedXoffOwesXonOnlyFromTheAttempt) {
  for (const FailedHoldCase& c :
       {FailedHoldCase{XonOwed::fromTheAttempt, true}, FailedHoldCase{XonOwed::onceSent, false}}) {
    coretest::SessionFixture f;
    EXPECT_THROW(holdRemote(f.session(), c.owed), platform::PlatformError);
    EXPECT_EQ(f.session().flow.xoffSent, c.xoffSent);
  }
}

TEST_F(FlowControl, AKeptXonGoesOutAtTheNextRelease) {
  openPort();
  keepXonOwed(session());
  EXPECT_TRUE(xonOwed(session()));
  releaseRemote(session());
  EXPECT_EQ(line().sentText(), "\x11");
}

}  // namespace
}  // namespace core
