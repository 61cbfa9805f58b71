// The session log in the whole program, in virtual time: started by the
// command line's name, turned on and off from the extras menu, stopped by a
// failed write while the terminal goes on.
#include <gtest/gtest.h>

#include "platform/error.h"
#include "platform/keyboard/scan_codes.h"
#include "scenarios/harness.h"

namespace scenario {
namespace {

using platform::scan::kAltO;
using platform::scan::kF12;

TEST(SessionLog, TheCommandLinesLogStampsEachLineWithTheVirtualClock) {
  Scenario sc;
  sc.writeFile("SESSION.LOG", "earlier\n");
  sc.platform().setSessionLogName("SESSION.LOG");
  sc.line().sendAt(sec(1), "hello\r\n");
  sc.line().sendAt(sec(2.5), "wor");
  sc.line().sendAt(sec(4), "ld\r");
  sc.line().sendAt(sec(6), "\n\x1b[1mbold\r\n");
  sc.typeAt(sec(7), "secret\r");  // typed: never in the log
  sc.run(sec(20));
  EXPECT_EQ(sc.readFile("SESSION.LOG"),
            "earlier\n"
            "--- log started 1986-06-01 12:00:00 ---\n"
            "[12:00:01.000] hello\n"
            "[12:00:02.500] world\n"
            "[12:00:06.000] ^[[1mbold\n"
            "--- log ended 1986-06-01 12:00:07 ---\n");  // the run ends after the typing
}

// The log has the bytes as received whatever reads them: the classic
// reading, the ANSI-BBS screen or IBM 3101 mode (Alt-O).
TEST(SessionLog, EveryReadingLogsTheBytesAsReceived) {
  enum class Reading { classic, bbs, ibm3101 };
  for (const Reading reading : {Reading::classic, Reading::bbs, Reading::ibm3101}) {
    Scenario sc;
    sc.platform().setSessionLogName("SESSION.LOG");
    if (reading == Reading::bbs) sc.platform().setAnsiMode(platform::AnsiMode::bbs);
    if (reading == Reading::ibm3101) sc.extendedKeyAt(sec(0.5), kAltO);
    sc.line().sendAt(sec(1), "\x1b[2Jx\x1bHy\r\n");
    sc.run(sec(5));
    const std::string log = sc.readFile("SESSION.LOG");
    EXPECT_NE(log.find("\n[12:00:01.000] ^[[2Jx^[Hy\n"), std::string::npos)
        << static_cast<int>(reading) << log;
  }
}

TEST(SessionLog, TheExtrasEntryTurnsItOnAndOff) {
  Scenario sc;
  sc.line().sendAt(sec(1), "before\r\n");
  sc.extendedKeyAt(sec(2), kF12);
  sc.keyAt(sec(2.5), "2");
  std::string asked;
  sc.at(sec(3), [&] { asked = sc.screenContains("Log file: SESSION.LOG") ? "offered" : sc.dump(); });
  sc.keyAt(sec(3.5), "\r");  // the name offered
  sc.line().sendAt(sec(5), "during\r\n");
  sc.extendedKeyAt(sec(6), kF12);
  std::string entry;
  sc.at(sec(6.5), [&] { entry = sc.text(5, 40, 38); });
  sc.keyAt(sec(7), "2");
  std::string notice;
  sc.at(sec(7.5), [&] { notice = sc.row(25); });
  sc.line().sendAt(sec(8), "after\r\n");
  sc.run(sec(20));
  EXPECT_EQ(asked, "offered");
  EXPECT_EQ(entry, " 2  Session log         SESSION.LOG   ");
  EXPECT_NE(notice.find("Session log SESSION.LOG closed"), std::string::npos) << notice;
  EXPECT_EQ(sc.readFile("SESSION.LOG"),
            "--- log started 1986-06-01 12:00:03 ---\n"
            "[12:00:05.000] during\n"
            "--- log ended 1986-06-01 12:00:07 ---\n");
  EXPECT_TRUE(sc.screenContains("after")) << sc.dump();
}

TEST(SessionLog, AFailedWriteStopsTheLogAndTheTerminalGoesOn) {
  Scenario sc;
  sc.platform().setSessionLogName("SESSION.LOG");
  sc.line().sendAt(sec(1), "kept\r\n");
  sc.at(sec(1.5), [&] { sc.files().setFault(platform::err::kDiskFull); });
  sc.line().sendAt(sec(2), "lost\r\n");
  std::string notice;
  sc.at(sec(2.5), [&] { notice = sc.row(25); });
  sc.line().sendAt(sec(3), "shown\r\n");
  sc.run(sec(10));
  EXPECT_NE(notice.find("Session log SESSION.LOG stopped: Disk full"), std::string::npos) << notice;
  EXPECT_EQ(sc.readFile("SESSION.LOG"),
            "--- log started 1986-06-01 12:00:00 ---\n"
            "[12:00:01.000] kept\n");
  EXPECT_TRUE(sc.screenContains("shown")) << sc.dump();
}

}  // namespace
}  // namespace scenario
