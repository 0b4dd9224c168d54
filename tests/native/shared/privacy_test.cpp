// The privacy rule, its text helpers and what stands at a path, on the
// in-memory platform.
#include "shared/privacy.h"

#include <gtest/gtest.h>

#include "platform/memory/world.h"

namespace tavrel {
namespace {

// SYSTEM and the built-in Administrators, in SDDL's two-letter forms. A trustee may be the owner
// and may have entries.
const std::vector<std::string> kTrustees = {"SY", "BA"};
const std::string kPrivate = "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// Its one entry is for SYSTEM, so the owner alone makes it fail.
const std::string kUserOwned = "O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;SY)";

// Private means that the owner is a trustee, the DACL is protected, and it has at least one entry,
// each of them an allow entry of six fields for a trustee. Which rights an entry grants doesn't
// matter: FR passes like FA. Trustees are compared as text, so a SID passes when the list holds
// that same SID, and an empty list lets nothing pass.
TEST(PrivateSddl, FollowsTheRule) {
  struct {
    std::string sddl;
    std::vector<std::string> trustees;
    bool want;
  } cases[] = {
      {kPrivate, kTrustees, true},
      {"O:SYD:PAI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)", kTrustees, true},
      {"O:BAD:P(A;;FR;;;BA)", kTrustees, true},
      {"O:SYD:AI(A;OICI;FA;;;SY)", kTrustees, false},  // not protected
      {"O:SYD:P", kTrustees, false},                   // no entry
      {"O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;BU)", kTrustees, false},
      {"O:SYD:P(A;OICI;FA;;;SY)(D;OICI;FA;;;WD)", kTrustees, false},  // deny entry
      {"O:BUD:P(A;;FA;;;SY)", kTrustees, false},                      // owner BU
      {kPrivate, {}, false},                                          // no trustees
      {"O:SYD:P(A;OICI;FA;;SY)", kTrustees, false},                   // 5 fields
      {"O:SYD:P(A;OICI;FA;;;SY;x)", kTrustees, false},                // 7 fields
      {"O:SYD:P(A;OICI;FA;;;SY)junk", kTrustees, false},              // piece after ')'
      {"O:SYD:(A;OICI;FA;;;SY)", kTrustees, false},                   // empty flags
      {"O:SYD:PNO_ACCESS_CONTROL(A;;FA;;;SY)", kTrustees, false},     // a null DACL
      {"O:SY", kTrustees, false},                                     // no DACL
      {"O:SYD:P(OA;;FA;;;SY)", kTrustees, false},                     // type must be "A"
      {"O:SYD:P(A;;FA;;;sy)", kTrustees, false},                      // case matters
      {"O:S-1-5-21-1-2-3-1001D:P(A;;FA;;;S-1-5-21-1-2-3-1001)", {"S-1-5-21-1-2-3-1001"}, true},
      {kUserOwned, kTrustees, false},
      {"", kTrustees, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_private_sddl(c.sddl, c.trustees), c.want) << c.sddl;
  }
}

// The owner lies between "O:" and the letter before the next colon, as that letter names the next
// part. In "O:DAD:P" the colon after the second D ends it, which leaves "DA"; a cut at the first D
// would leave nothing. Without a second colon there is no owner.
TEST(SddlOwner, TakesTheTextBeforeTheNextPart) {
  struct {
    std::string text;
    std::optional<std::string> want;
  } cases[] = {
      {"O:SYD:P(A;;FA;;;SY)", "SY"},
      {"O:DAD:P", "DA"},
      {"O:SYG:SYD:P", "SY"},
      {"O:S-1-5-21-1-2-3-500D:P", "S-1-5-21-1-2-3-500"},
      {"O:SD:", "S"},
      {"O:S", std::nullopt},
      {"X:SYD:P", std::nullopt},
      {"O:SY", std::nullopt},
      {"O:", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = sddl_owner(c.text);
    EXPECT_EQ(got ? std::optional<std::string>(*got) : std::nullopt, c.want) << c.text;
  }
}

// Opening parentheses are dropped and empty pieces left out, so doubled parentheses still give one
// piece and "()(" gives none. Text after the last ")" comes out as a piece of its own, so the
// privacy rule gets to see it and can refuse it.
TEST(AceTexts, SplitsAtClosingParentheses) {
  struct {
    std::string text;
    std::vector<std::string_view> want;
  } cases[] = {
      {"(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", {"A;OICI;FA;;;SY", "A;OICI;FA;;;BA"}},
      {"((A;;FA;;;SY))", {"A;;FA;;;SY"}},
      {"(A;;FA;;;SY)tail", {"A;;FA;;;SY", "tail"}},
      {"()(", {}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(ace_texts(c.text), c.want) << c.text;
}

// Directory is kept for a real folder. A junction is Other, although its attributes include the
// directory bit, so a caller that asks for Directory doesn't follow a link to elsewhere.
TEST(PathKind, TellsWhatStandsThere) {
  memory::World world;
  Platform platform = world.platform();
  world.files.add_folder("C:\\dir");
  world.files.add_file("C:\\file", "x");
  world.files.add_link("C:\\junction", /*to_file=*/false);
  world.files.add_link("C:\\link", /*to_file=*/true);
  struct {
    std::string path;
    PathKind want;
  } cases[] = {
      {"C:\\dir", PathKind::Directory},   {"C:\\file", PathKind::Other},
      {"C:\\junction", PathKind::Other},  {"C:\\link", PathKind::Other},
      {"C:\\nothing", PathKind::Missing},
  };
  for (const auto& c : cases) EXPECT_EQ(path_kind(platform, c.path), c.want) << c.path;
  // When the attributes can't be read the answer is Missing, even for a folder that exists.
  world.files.faults.arm(memory::FilesOp::kAttributes, 5);
  EXPECT_EQ(path_kind(platform, "C:\\dir"), PathKind::Missing);
}

}  // namespace
}  // namespace tavrel
