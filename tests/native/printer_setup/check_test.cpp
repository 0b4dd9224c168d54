/*
 * Checks a walk over a folder tree that reports who besides administrators can change what is in
 * it. The tests build the tree in memory with a security descriptor per entry and compare the
 * findings line by line, since their order and number are part of the behaviour. The counters of
 * security reads and open listings show which entries were really examined, which the text alone
 * can't tell. The last tests fill a tree up to the entry limit and one past it.
 */
#include "printer_setup/check.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "platform/memory/world.h"

namespace tavrel {
namespace {

using Lines = std::vector<std::string>;

// Only SYSTEM and Administrators can change it.
constexpr const char* kAdminOnly = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
// Users may write too.
constexpr const char* kUsersWrite = "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FW;;;BU)";
// Owned by Users.
constexpr const char* kUsersOwn = "O:BUD:P(A;OICI;FA;;;SY)";
constexpr const char* kRoot = "C:\\t";

// An entry is closed to all but administrators unless a test says otherwise. A null descriptor
// leaves it without one, which the check reports as "can't be checked".
class CheckFolder : public testing::Test {
 protected:
  void folder(const std::string& path, const char* sddl = kAdminOnly) {
    world.files.add_folder(path);
    if (sddl != nullptr) world.security.set(path, sddl);
  }
  void file(const std::string& path, const char* sddl = kAdminOnly) {
    world.files.add_file(path);
    if (sddl != nullptr) world.security.set(path, sddl);
  }
  Result<std::string> check(const std::string& path = kRoot) {
    return check_folder_tree(platform, path);
  }
  // The lines of an error; fails the test on a result.
  Lines lines(const Result<std::string>& got) {
    // The text after << is evaluated only when the check fails, which is when there is a result to
    // print.
    EXPECT_FALSE(got) << *got;
    if (got) return {};
    Lines out;
    size_t start = 0;
    while (true) {
      const size_t end = got.error().find('\n', start);
      // For the last line `end` is npos, and the huge length makes substr take all that is left.
      out.push_back(got.error().substr(start, end - start));
      if (end == std::string::npos) return out;
      start = end + 1;
    }
  }

  memory::World world;
  Platform platform = world.platform();
};

TEST_F(CheckFolder, NoFolderGivesTheNotThereResult) {
  // Open to Users, yet it gives no finding: a path that isn't a folder is treated as absent before
  // its security is looked at.
  file("C:\\a-file", kUsersWrite);
  world.files.add_link("C:\\to-file", /*to_file=*/true);
  folder("C:\\hidden");
  // A folder whose attributes can't be read counts as absent too.
  world.files.set_attributes_unreadable("C:\\hidden");
  struct {
    std::string folder;
    std::string want;
  } cases[] = {
      {"", " isn't there yet"},
      {"C:\\none", "C:\\none isn't there yet"},
      {"C:\\a-file", "C:\\a-file isn't there yet"},
      {"C:\\to-file", "C:\\to-file isn't there yet"},
      {"C:\\hidden", "C:\\hidden isn't there yet"},
  };
  for (const auto& c : cases) {
    const Result<std::string> got = check(c.folder);
    ASSERT_TRUE(got) << c.folder << ": " << got.error();
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_EQ(world.security.reads(), 0);  // nothing else is done
  EXPECT_EQ(world.files.most_open_listings(), 0);
}

TEST_F(CheckFolder, ACleanTreeIsReportedWithFolderAsTypedAfterReadingEveryEntry) {
  folder(kRoot);
  folder("C:\\t\\a");
  file("C:\\t\\a\\x");
  folder("C:\\t\\a\\deeper");
  file("C:\\t\\a\\deeper\\y");
  file("C:\\t\\z");
  const Result<std::string> got = check("c:\\T");
  ASSERT_TRUE(got) << got.error();
  EXPECT_EQ(*got, "only administrators can change c:\\T");
  // The root, a, x, deeper, y and z: each is read once.
  EXPECT_EQ(world.security.reads(), 6);
  EXPECT_EQ(world.files.open_listings(), 0);
}

TEST_F(CheckFolder, LinesComeFolderByFolderDepthFirstLastFoundListedFirst) {
  // The entries give Users nothing here, but an owner can change the permissions, so the owner is
  // reported as well.
  folder(kRoot, kUsersOwn);
  folder("C:\\t\\a", kUsersWrite);
  file("C:\\t\\f", kUsersWrite);
  folder("C:\\t\\b");
  file("C:\\t\\a\\a1", kUsersWrite);
  folder("C:\\t\\a\\inner");
  file("C:\\t\\a\\inner\\deep", /*sddl=*/nullptr);
  file("C:\\t\\b\\b1", "O:BAD:(A;;FA;;;WD)(A;;FA;;;S-1-5-21-1-2-3-1001)");
  file("C:\\t\\b\\clean");
  // The root's own line comes first, then its entries in the order listed. Folders wait on a
  // stack, so b, found after a, is walked before it.
  EXPECT_EQ(lines(check()),
            (Lines{
                "C:\\t: can be changed by its owner, Users (BU)",
                "C:\\t\\a: can be changed by Users (BU)",
                "C:\\t\\f: can be changed by Users (BU)",
                "C:\\t\\b\\b1: can be changed by Everyone (WD), S-1-5-21-1-2-3-1001",
                "C:\\t\\a\\a1: can be changed by Users (BU)",
                "C:\\t\\a\\inner\\deep: can't be checked",
            }));
}

TEST_F(CheckFolder, ALinkBelowIsReportedAndNeitherReadNorEntered) {
  folder(kRoot);
  world.files.add_link("C:\\t\\elsewhere", /*to_file=*/false);
  // Open to Users on purpose: had the link's own security been read, a second finding would show
  // it.
  world.security.set("C:\\t\\elsewhere", kUsersWrite);
  file("C:\\t\\elsewhere\\behind", kUsersWrite);  // what the link shows
  world.files.add_link("C:\\t\\file-link", /*to_file=*/true);
  file("C:\\t\\after");
  EXPECT_EQ(lines(check()), (Lines{
                                "C:\\t\\elsewhere: a link to another place",
                                "C:\\t\\file-link: a link to another place",
                            }));
  EXPECT_EQ(world.security.reads(), 2);  // FOLDER and "after"
  EXPECT_EQ(world.files.most_open_listings(), 1);
}

// Only the starting folder may be a link that is followed; one met further down is reported and
// left alone.
TEST_F(CheckFolder, FolderItselfALinkToAFolderIsWalkedAsThatFolder) {
  world.files.add_link("C:\\link", /*to_file=*/false);
  world.security.set("C:\\link", kAdminOnly);
  file("C:\\link\\inside", kUsersWrite);
  EXPECT_EQ(lines(check("C:\\link")), (Lines{"C:\\link\\inside: can be changed by Users (BU)"}));
}

TEST_F(CheckFolder, AFolderSwappedForALinkAfterItWasPushedIsNotEntered) {
  folder(kRoot);
  folder("C:\\t\\sub");
  file("C:\\t\\sub\\secret", kUsersWrite);
  folder("C:\\t\\sub\\secret-folder");
  file("C:\\t\\sub\\secret-folder\\more", kUsersWrite);
  int swaps = 0;
  // Runs when the root's listing has ended: `sub` has been read and pushed as a folder but not
  // opened yet. The walk has to look at its attributes again when it takes it off the stack.
  world.files.on_listing_end = [&](const std::string& listed) {
    if (listed != kRoot) return;
    world.files.swap_for_link("C:\\t\\sub");
    ++swaps;
  };
  EXPECT_EQ(lines(check()), (Lines{"C:\\t\\sub: a link to another place"}));
  // Makes sure the swap took place, so the result doesn't come from an untouched tree.
  EXPECT_EQ(swaps, 1);
  EXPECT_EQ(world.security.reads(), 2);  // FOLDER and "sub" while it was a folder
}

TEST_F(CheckFolder, AFolderThatCantBeListedGetsItsLineWhenTakenOffTheStack) {
  folder(kRoot);
  folder("C:\\t\\u", kUsersWrite);
  file("C:\\t\\u\\never", kUsersWrite);
  file("C:\\t\\z", kUsersWrite);
  world.files.set_unlistable("C:\\t\\u");
  // u has two lines: one for its permissions when it is found, one when opening it fails. z comes
  // between them because the root's listing is finished first.
  EXPECT_EQ(lines(check()), (Lines{
                                "C:\\t\\u: can be changed by Users (BU)",
                                "C:\\t\\z: can be changed by Users (BU)",
                                "C:\\t\\u: can't be read",
                            }));

  world.files.set_unlistable(kRoot);
  EXPECT_EQ(lines(check()), (Lines{"C:\\t: can't be read"}));
}

TEST_F(CheckFolder, EntriesTheListingOrTheAttributeReadCantDeliverAreSkippedSilently) {
  folder(kRoot);
  file("C:\\t\\unlisted", kUsersWrite);
  file("C:\\t\\no-attributes", kUsersWrite);
  file("C:\\t\\seen", kUsersWrite);
  world.files.set_unreadable_entry("C:\\t\\unlisted");
  world.files.set_attributes_unreadable("C:\\t\\no-attributes");
  EXPECT_EQ(lines(check()), (Lines{"C:\\t\\seen: can be changed by Users (BU)"}));
  // The root and `seen`.
  EXPECT_EQ(world.security.reads(), 2);
}

TEST_F(CheckFolder, AnEntryWhoseNameIsntValidTextIsReportedNotPassedOver) {
  folder(kRoot);
  // The three bytes are U+FFFD, the character put in place of text that can't be decoded. A path
  // built with it need not lead back to the entry, so the entry gets a line instead of a check.
  folder("C:\\t\\bad\xEF\xBF\xBDname", kUsersWrite);
  file("C:\\t\\bad\xEF\xBF\xBDname\\inside", kUsersWrite);
  world.files.set_lossy_name("C:\\t\\bad\xEF\xBF\xBDname");
  EXPECT_EQ(lines(check()), (Lines{"C:\\t\\bad\xEF\xBF\xBDname: can't be checked"}));
  EXPECT_EQ(world.security.reads(), 1);  // FOLDER only: the entry isn't read or entered
}

TEST_F(CheckFolder, TwentyLinesAtMostAndNoWordOfMore) {
  folder(kRoot, kUsersWrite);
  for (int i = 0; i < 30; ++i) file(concat("C:\\t\\f", i), kUsersWrite);
  const Lines got = lines(check());
  ASSERT_EQ(got.size(), 20u);
  EXPECT_EQ(got.front(), "C:\\t: can be changed by Users (BU)");
  // The root's line takes 1 of the 20 places, which leaves 19 for f0 to f18.
  EXPECT_EQ(got.back(), "C:\\t\\f18: can be changed by Users (BU)");
  EXPECT_EQ(world.security.reads(), 31);  // the walk still read every entry
}

TEST(CheckPathInto, AddsOneLineWithAColonWhileBelowTheLimitButAlwaysReads) {
  memory::World world;
  Platform platform = world.platform();
  world.security.set("C:\\open", kUsersWrite);
  world.security.set("C:\\clean", kAdminOnly);
  struct {
    const char* path;
    size_t held;
    size_t limit;
    Lines added;
  } cases[] = {
      {"C:\\open", 0, 20, {"C:\\open: can be changed by Users (BU)"}},
      {"C:\\unknown", 0, 20, {"C:\\unknown: can't be checked"}},
      {"C:\\clean", 0, 20, {}},
      {"C:\\open", 19, 20, {"C:\\open: can be changed by Users (BU)"}},
      {"C:\\open", 20, 20, {}},
      {"C:\\unknown", 3, 3, {}},
  };
  int reads = 0;
  for (const auto& c : cases) {
    // Filled beforehand to put the list just below or at the limit: with 19 of 20 one more line
    // fits, with 20 none does.
    Lines findings(c.held, "held");
    check_path_into(platform, c.path, findings, c.limit);
    // One more read for every case, also when the list is full and the finding is dropped.
    EXPECT_EQ(world.security.reads(), ++reads) << c.path;
    const Lines added(findings.begin() + static_cast<std::ptrdiff_t>(c.held), findings.end());
    EXPECT_EQ(added, c.added) << c.path << " with " << c.held;
  }
}

// A tree of exactly `total` counted entries: at the top `open_files` files
// that Users may write, an entry the listing can't deliver (not counted), one
// whose attributes can't be read (counted) and four folders; the files in
// the folders make up the rest, the last one, listed last of all, open to
// Users.
class EntryLimit : public CheckFolder {
 protected:
  void build(uint64_t total, int open_files) {
    folder(kRoot);
    for (int i = 0; i < open_files; ++i) file(concat("C:\\t\\open", i), kUsersWrite);
    file("C:\\t\\undelivered");
    world.files.set_unreadable_entry("C:\\t\\undelivered");
    file("C:\\t\\no-attributes");
    world.files.set_attributes_unreadable("C:\\t\\no-attributes");
    // The open files, the one without attributes and the four folders. `total` has to be larger
    // than this, or the unsigned subtraction below wraps round.
    const uint64_t top = static_cast<uint64_t>(open_files) + 1 + 4;
    uint64_t rest = total - top;
    for (int f = 0; f < 4; ++f) {
      const std::string sub = concat("C:\\t\\f", f);
      folder(sub);
      // f0 takes what the division leaves over. For 200000 entries and no open files the rest is
      // 199995: 49998 in each of f1 to f3 and 50001 in f0.
      const uint64_t count = f == 0 ? rest - 3 * (rest / 4) : rest / 4;
      for (uint64_t i = 0; i < count; ++i) {
        // f0 is pushed first and so walked last, which makes its last file the final entry of the
        // whole walk.
        const bool last = f == 0 && i + 1 == count;
        file(concat(sub, "\\", last ? std::string("last") : decimal(i)),
             last ? kUsersWrite : kAdminOnly);
      }
    }
  }
};

TEST_F(EntryLimit, ExactlyTheLimitIsAllExamined) {
  build(kCheckEntryLimit, 0);
  EXPECT_EQ(lines(check()), (Lines{"C:\\t\\f0\\last: can be changed by Users (BU)"}));
  // FOLDER and every counted entry but the one without attributes.
  EXPECT_EQ(world.security.reads(), static_cast<int>(kCheckEntryLimit));
  // A folder's listing is closed before the next one is opened, so the depth of the tree doesn't
  // add open handles.
  EXPECT_EQ(world.files.most_open_listings(), 1);
}

TEST_F(EntryLimit, OneMoreEndsTheWalkBeforeThatEntryWithFoldersLine) {
  build(kCheckEntryLimit + 1, 0);
  // The entry past the limit is f0\last, which Users can write. It has no line of its own, so the
  // walk stopped before reading it.
  EXPECT_EQ(lines(check()),
            (Lines{"C:\\t: more than 200000 files and folders, so not all could be checked"}));
  EXPECT_EQ(world.security.reads(), static_cast<int>(kCheckEntryLimit));
  // Leaving in the middle of f0 still closes its listing.
  EXPECT_EQ(world.files.open_listings(), 0);
}

TEST_F(EntryLimit, TwentyLinesHeldLeaveNoRoomForTheLimitLine) {
  build(kCheckEntryLimit + 1, 20);
  const Lines got = lines(check());
  ASSERT_EQ(got.size(), 20u);
  // The lines of open0 to open19 fill the 20 places, so this list doesn't tell that the walk ended
  // early.
  EXPECT_EQ(got.back(), "C:\\t\\open19: can be changed by Users (BU)");
}

}  // namespace
}  // namespace tavrel
