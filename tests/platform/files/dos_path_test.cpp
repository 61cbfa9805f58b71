// DOS names: parsing and checking, ".." folding, case resolution, wild cards.
#include "platform/files/dos_path.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/error.h"
#include "platform/error_code.h"

namespace platform::files {
namespace {

using testing::codeOf;

// Each case gives the name and the parts it must yield: drive letter upper-cased (0 when none),
// whether it starts at the root, whether it ends in a separator, then the components. Doubled
// separators collapse, surrounding spaces and a trailing dot are dropped, and an embedded NUL ends
// the name.
TEST(DosPath, TakesNamesApart) {
  struct Case {
    std::string name;
    DosPath want;
  };
  const Case cases[] = {
      {"quendix.def", {0, false, false, {"quendix.def"}}},
      {"b:report.txt", {'B', false, false, {"report.txt"}}},
      {"C:\\LETTERS\\MAY.TXT", {'C', true, false, {"LETTERS", "MAY.TXT"}}},
      {"A:/x/y", {'A', true, false, {"x", "y"}}},
      {"B:\\", {'B', true, true, {}}},
      {"B:", {'B', false, false, {}}},
      {"B:DIR\\\\SUB\\", {'B', false, true, {"DIR", "SUB"}}},
      {"  B:FOO.  ", {'B', false, false, {"FOO"}}},
      {std::string("B:\\NEW\0", 7), {'B', true, false, {"NEW"}}},
      {"B:..\\x", {'B', false, false, {"..", "x"}}},
      {"B:my long name.text", {'B', false, false, {"my long name.text"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseDosPath(c.name), c.want) << c.name;
}

// Every name here must throw err::kBadFileName. This covers blank names, a non-letter drive,
// reserved characters, a component of three dots while ".." stays a component, control bytes, and
// an over-long name.
TEST(DosPath, RefusesMalformedNamesWith64) {
  const std::string bad[] = {"",
                             "   ",
                             "1:FOO",
                             "B:FO:O",
                             "B:A\"B",
                             "B:A<B",
                             "B:A|B",
                             "B:A*B",
                             "B:*\\X",
                             "B:A?B",
                             "B:\x01X",
                             "B:\\...\\X",
                             std::string(256, 'A')};
  for (const std::string& name : bad)
    EXPECT_EQ(codeOf([&] { parseDosPath(name); }), err::kBadFileName) << name;
  // The second argument lets wild cards through, so the same pattern that fails above with "*\X"
  // is refused only because its wild card is not in the last component.
  EXPECT_EQ(codeOf([] { parseDosPath("B:*.TXT", true); }), 0);
  EXPECT_EQ(codeOf([] { parseDosPath("B:*\\X", true); }), err::kBadFileName);  // wild cards only last
}

// A name ends in a file only when its last component follows no trailing separator and is not
// "..".
TEST(DosPath, KnowsWhetherANameEndsInAFile) {
  EXPECT_TRUE(hasFileName(parseDosPath("B:X")));
  EXPECT_FALSE(hasFileName(parseDosPath("B:")));
  EXPECT_FALSE(hasFileName(parseDosPath("B:\\")));
  EXPECT_FALSE(hasFileName(parseDosPath("B:\\DIR\\")));
  EXPECT_FALSE(hasFileName(parseDosPath("B:\\DIR\\..")));
}

// Relative names are appended to cwd and rooted names ignore it; "." drops out and ".." removes
// one component, so "..\X" from LETTERS gives just X.
TEST(DosPath, FoldsDotsWithinTheDriveAndRefusesClimbingOutOfIt) {
  std::vector<std::string> cwd{"LETTERS"};
  EXPECT_EQ(normalize(cwd, parseDosPath("B:MAY.TXT")), (std::vector<std::string>{"LETTERS", "MAY.TXT"}));
  EXPECT_EQ(normalize(cwd, parseDosPath("B:\\MAY.TXT")), (std::vector<std::string>{"MAY.TXT"}));
  EXPECT_EQ(normalize(cwd, parseDosPath("B:..\\X")), (std::vector<std::string>{"X"}));
  EXPECT_EQ(normalize(cwd, parseDosPath("B:.\\A\\..\\B")), (std::vector<std::string>{"LETTERS", "B"}));
  // One step too many: the host directory above the drive's root is never reached.
  EXPECT_EQ(codeOf([&] { normalize(cwd, parseDosPath("B:..\\..\\etc\\passwd")); }), err::kBadFileName);
  // With an empty cwd, the first ".." already climbs above the root; a rooted ".." does too even
  // though cwd is non-empty.
  EXPECT_EQ(codeOf([] { normalize({}, parseDosPath("..\\secret")); }), err::kBadFileName);
  EXPECT_EQ(codeOf([] { normalize({"A"}, parseDosPath("B:\\..")); }), err::kBadFileName);
}

// Matching ignores case, and a missing extension counts as an empty one, so "REPORT.*" and "*."
// accept names without a dot. "FILE?" accepts FILE, but "A?C" rejects AC, since "?" may only match
// nothing at the end.
TEST(DosPath, WildcardsMatchTheDosWay) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  };
  const Case cases[] = {
      {"*.*", "REPORT.TXT", true},
      {"*.*", "README", true},
      {"*.*", "a.tar.gz", true},
      {"*.TXT", "report.txt", true},
      {"*.TXT", "report.doc", false},
      {"*.TXT", "report", false},
      {"R*.T?T", "Report.TxT", true},
      {"R*.T?T", "Report.TT", false},
      {"REPORT.*", "report", true},
      {"FILE????.TXT", "FILE.TXT", true},
      {"FILE????.TXT", "FILE12.TXT", true},
      {"FILE????.TXT", "FILE12345.TXT", false},
      {"FILE?", "FILE", true},
      {"FILE?", "FILE.TXT", false},
      {"?", "", true},
      {"A?C", "ABC", true},
      {"A?C", "AC", false},
      {"*", "anything.at.all", true},
      {"*.", "NOEXT", true},
      {"NAME", "name", true},
      {"NAME", "NAMES", false},
      {"*X", "ABX", true},
      {"*X", "ABXY", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wildcardMatch(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(DosPath, ResolvesEachComponentWithoutRegardToCase) {
  std::map<std::string, std::vector<std::string>> tree{
      {"/r", {"Letters", "LETTERS.TXT", "letters.txt"}},
      {"/r/Letters", {"May.txt"}},
  };
  // The lister returns nullopt for a directory that is not in the tree, which is what the "NEW"
  // case below relies on.
  DirLister lister = [&](const std::string& dir) -> std::optional<std::vector<std::string>> {
    auto it = tree.find(dir);
    if (it == tree.end()) return std::nullopt;
    return it->second;
  };
  EXPECT_EQ(resolveCase("/r", {"LETTERS", "MAY.TXT"}, lister),
            (Resolved{"/r/Letters/May.txt", {"Letters", "May.txt"}, true}));
  // An exact spelling wins; among others the first in byte order.
  EXPECT_EQ(resolveCase("/r", {"letters.txt"}, lister).hostPath, "/r/letters.txt");
  // "Letters.Txt" matches both LETTERS.TXT and letters.txt; byte order picks LETTERS.TXT because
  // 'L' (0x4C) sorts before 'l' (0x6C).
  EXPECT_EQ(resolveCase("/r", {"Letters.Txt"}, lister).hostPath, "/r/LETTERS.TXT");
  // Missing components keep the spelling given.
  EXPECT_EQ(resolveCase("/r", {"letters", "NEW", "X.TXT"}, lister),
            (Resolved{"/r/Letters/NEW/X.TXT", {"Letters", "NEW", "X.TXT"}, false}));
  // No components resolve to the root itself, counted as found.
  EXPECT_EQ(resolveCase("/r", {}, lister), (Resolved{"/r", {}, true}));
}

}  // namespace
}  // namespace platform::files
