/*
 * Checks the in-memory file system that other tests use in place of Windows: names, moves,
 * listings, links, attributes and faults. MemoryFiles holds the tree and passes the security of
 * folders on to the MemoryFileSecurity it points to. Operations answer with a value or a Windows
 * error code, and the tests pin the code, since callers may branch on it. The last test runs a
 * shared table of cases, so that both implementations give the same answers.
 */
#include "platform/memory/files.h"

#include <gtest/gtest.h>

#include "platform/memory/security.h"
#include "tests/support/files.h"

namespace tavrel::memory {
namespace {

class MemoryFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before a folder is made with an SDDL string, so that the string is recorded
    // where path_sddl looks for it.
    files.security = &security;
    files.add_folder("C:\\d");
  }
  MemoryFiles files;
  MemoryFileSecurity security;
};

TEST_F(MemoryFilesTest, CreateNewRefusesAnyTakenNameAndAMissingFolder) {
  auto made = files.create_new("C:\\d\\a.pdf");
  ASSERT_TRUE(made);
  ASSERT_TRUE(write_all(**made, "abc", 3));
  EXPECT_EQ(files.open_files(), 1);
  // Destroying the file object is what closes the file; there is no separate call for it.
  made->reset();
  EXPECT_EQ(files.open_files(), 0);
  // Names match without regard to case, as on Windows, for reading and for a name being taken.
  EXPECT_EQ(files.content("C:\\D\\A.PDF"), "abc");

  EXPECT_EQ(files.create_new("c:\\d\\A.pdf").error().code, kErrorFileExists);
  // A link takes its name like a file does, so nothing is created through it.
  files.add_link("C:\\d\\link", /*to_file=*/true);
  EXPECT_EQ(files.create_new("C:\\d\\link").error().code, kErrorFileExists);
  EXPECT_EQ(files.create_new("C:\\none\\a.pdf").error().code, kErrorPathNotFound);
  // The refused calls must not have emptied or replaced the file that was there.
  EXPECT_EQ(files.content("C:\\d\\a.pdf"), "abc");
}

TEST_F(MemoryFilesTest, MoveNeverReplacesButMoveReplacingDoes) {
  files.add_file("C:\\d\\a", "new");
  files.add_file("C:\\d\\b", "old");
  // A taken target gives kErrorAlreadyExists here, while create_new gives kErrorFileExists for the
  // same situation.
  EXPECT_EQ(files.move("C:\\d\\a", "C:\\d\\b").error().code, kErrorAlreadyExists);
  EXPECT_EQ(files.content("C:\\d\\b"), "old");
  ASSERT_TRUE(files.move_replacing("C:\\d\\a", "C:\\d\\b"));
  EXPECT_EQ(files.content("C:\\d\\b"), "new");
  EXPECT_FALSE(files.exists("C:\\d\\a"));
}

// Security is kept by path, so a move has to carry the entry over to the new name and leave none
// under the old. Removing the folder drops it too, or a later folder of that name would seem to
// have it.
TEST_F(MemoryFilesTest, AFolderMovesWithItsContentAndItsSecurity) {
  ASSERT_TRUE(files.create_directory("C:\\d\\s", std::string("O:SYD:P(A;;FA;;;SY)")));
  files.add_file("C:\\d\\s\\x", "1");
  ASSERT_TRUE(files.move("C:\\d\\s", "C:\\d\\t"));
  EXPECT_EQ(files.content("C:\\d\\t\\x"), "1");
  EXPECT_EQ(security.path_sddl("C:\\d\\t"), "O:SYD:P(A;;FA;;;SY)");
  EXPECT_EQ(security.path_sddl("C:\\d\\s"), std::nullopt);
  // A folder has to be empty before it can go, so the file inside is removed first.
  EXPECT_EQ(files.remove_directory("C:\\d\\t").error().code, kErrorDirNotEmpty);
  ASSERT_TRUE(files.remove_file("C:\\d\\t\\x"));
  ASSERT_TRUE(files.remove_directory("C:\\d\\t"));
  EXPECT_EQ(security.path_sddl("C:\\d\\t"), std::nullopt);
}

// z is made before a, so an order by name would show up here. The file under sub isn't listed, and
// no entry for sub appears either, as that folder was never added itself: three entries remain.
TEST_F(MemoryFilesTest, ListsInCreationOrderWithSizesTimesAndLinks) {
  files.now = [] { return uint64_t{77}; };
  files.add_file("C:\\d\\z", "12345");
  files.add_link("C:\\d\\a", /*to_file=*/false);
  files.add_file("C:\\d\\big");
  // Sets the size without the content. Five thousand million is more than 32 bits hold, so a size
  // cut short on the way would be noticed.
  files.set_size("C:\\d\\big", 5'000'000'000ull);
  files.add_file("C:\\d\\sub\\deeper");  // not directly in the folder
  auto entries = files.list("C:\\d");
  ASSERT_TRUE(entries);
  ASSERT_EQ(entries->size(), 3u);
  EXPECT_EQ((*entries)[0].name, "z");
  EXPECT_EQ((*entries)[0].size, 5u);
  EXPECT_EQ((*entries)[0].last_write, 77u);
  EXPECT_EQ((*entries)[1].attributes & kAttributeReparsePoint, kAttributeReparsePoint);
  EXPECT_EQ((*entries)[2].size, 5'000'000'000ull);
  EXPECT_EQ(files.list("C:\\none").error().code, kErrorPathNotFound);
}

TEST_F(MemoryFilesTest, ArmedFaultsFailTheNamedCallsOnly) {
  auto file = files.create_new("C:\\d\\f");
  ASSERT_TRUE(file);
  // Lets one write pass, fails the next and is then spent. The failed write leaves nothing behind,
  // which is why the content is "ac".
  files.faults.arm_after(memory::FilesOp::kWrite, 1, kErrorDiskFull);
  EXPECT_TRUE((*file)->write("a", 1));
  EXPECT_EQ((*file)->write("b", 1).error().code, kErrorDiskFull);
  EXPECT_TRUE((*file)->write("c", 1));
  EXPECT_EQ(files.content("C:\\d\\f"), "ac");
}

// The names a listing delivers, "?" for an entry it reports unreadable.
std::vector<std::string> drain(Listing& listing) {
  std::vector<std::string> names;
  DirEntry entry;
  while (true) {
    const ListStep step = listing.next(entry);
    if (step == ListStep::End) break;
    // For an unreadable step the name in entry isn't used, as it may still be the one from the
    // step before.
    names.push_back(step == ListStep::Unreadable ? "?" : entry.name);
  }
  EXPECT_EQ(listing.next(entry), ListStep::End);  // stays at the end
  return names;
}

// Of the names set up here only b, a and bad are delivered. deep lies one level further down, and
// d-sibling merely begins with the same text as the folder. gone is removed after the listing
// opened but before it was read, and late is made too late to be seen.
TEST_F(MemoryFilesTest, AListingDeliversChildrenOnlyInCreationOrderAsTheyAreNow) {
  files.add_file("C:\\d\\b");
  files.add_folder("C:\\d\\a");
  files.add_file("C:\\d\\a\\deep");
  files.add_file("C:\\d\\gone");
  files.add_file("C:\\d\\bad");
  files.add_file("C:\\d-sibling");
  files.set_unreadable_entry("C:\\d\\bad");
  auto listing = files.open_listing("c:\\D");
  ASSERT_TRUE(listing);
  EXPECT_EQ(files.open_listings(), 1);
  ASSERT_TRUE(files.remove_file("C:\\d\\gone"));
  files.add_file("C:\\d\\late");  // made after the listing opened
  EXPECT_EQ(drain(**listing), (std::vector<std::string>{"b", "a", "?"}));
  listing->reset();
  EXPECT_EQ(files.open_listings(), 0);
  // The highest number open at one time stays on record after the listing is closed.
  EXPECT_EQ(files.most_open_listings(), 1);

  auto empty = files.open_listing("C:\\d\\a\\deep");
  // Listing a file fails with the same code as listing a folder that isn't there.
  ASSERT_FALSE(empty);  // a file
  EXPECT_EQ(empty.error().code, kErrorPathNotFound);
  EXPECT_EQ(files.open_listing("C:\\none").error().code, kErrorPathNotFound);
  files.set_unlistable("C:\\d\\a");
  EXPECT_EQ(files.open_listing("C:\\d\\a").error().code, kErrorAccessDenied);
}

// The second End must not run the hook again. The hook gets "C:\D" as the caller wrote it, not
// "C:\d" as the folder was made.
TEST_F(MemoryFilesTest, TheListingEndHookRunsOnceWithTheFolderAsGiven) {
  files.add_file("C:\\d\\x");
  std::vector<std::string> ended;
  files.on_listing_end = [&](const std::string& folder) { ended.push_back(folder); };
  auto listing = files.open_listing("C:\\D");
  ASSERT_TRUE(listing);
  DirEntry entry;
  EXPECT_EQ((*listing)->next(entry), ListStep::Entry);
  // The hook waits for End itself; having delivered the last entry isn't enough.
  EXPECT_TRUE(ended.empty());
  EXPECT_EQ((*listing)->next(entry), ListStep::End);
  EXPECT_EQ((*listing)->next(entry), ListStep::End);
  EXPECT_EQ(ended, std::vector<std::string>{"C:\\D"});
}

// attributes describes the link itself and attributes_followed what it leads to, so a link shows
// the reparse bit in the first only. An unreadable path and a missing one look alike: nullopt from
// both.
TEST_F(MemoryFilesTest, AttributesFollowedGoThroughLinksAndAFolderSwappedForALink) {
  files.add_folder("C:\\d\\f");
  files.add_file("C:\\d\\f\\in");
  files.add_link("C:\\d\\to-folder", /*to_file=*/false);
  files.add_link("C:\\d\\to-file", /*to_file=*/true);
  files.add_file("C:\\d\\hidden");
  files.set_attributes_unreadable("C:\\d\\hidden");
  struct {
    const char* path;
    std::optional<uint32_t> own;
    std::optional<uint32_t> followed;
  } cases[] = {
      {"C:\\d\\f", kAttributeDirectory, kAttributeDirectory},
      {"C:\\d\\to-folder", kAttributeReparsePoint | kAttributeDirectory, kAttributeDirectory},
      {"C:\\d\\to-file", kAttributeReparsePoint | kAttributeArchive, kAttributeArchive},
      {"C:\\d\\hidden", std::nullopt, std::nullopt},
      {"C:\\d\\none", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(files.attributes(c.path), c.own) << c.path;
    EXPECT_EQ(files.attributes_followed(c.path), c.followed) << c.path;
  }

  // Turns the folder into a link under the same name. Its own attributes gain the reparse bit,
  // while following it or listing it still reaches the old content.
  files.swap_for_link("C:\\d\\f");
  EXPECT_EQ(files.attributes("C:\\d\\f"), kAttributeReparsePoint | kAttributeDirectory);
  EXPECT_EQ(files.attributes_followed("C:\\d\\f"), kAttributeDirectory);
  auto behind = files.open_listing("C:\\d\\f");  // what the link shows
  ASSERT_TRUE(behind);
  EXPECT_EQ(drain(**behind), std::vector<std::string>{"in"});

  // The fault makes one call answer nullopt, and the same call right after it succeeds again.
  files.faults.arm(FilesOp::kAttributesFollowed, kErrorAccessDenied);
  EXPECT_EQ(files.attributes_followed("C:\\d\\to-folder"), std::nullopt);
  EXPECT_EQ(files.attributes_followed("C:\\d\\to-folder"), kAttributeDirectory);
  files.faults.arm(FilesOp::kOpenListing, kErrorAccessDenied);
  EXPECT_EQ(files.open_listing("C:\\d").error().code, kErrorAccessDenied);
  EXPECT_TRUE(files.open_listing("C:\\d"));
}

// The table the Win32 side answers under Wine.
TEST(FilesTable, TheMemorySideAnswersAsTheWin32One) {
  // Each case gets its own file system and security, so nothing a case leaves behind can change
  // the next one.
  for (const testing_support::FilesCase& c : testing_support::files_cases()) {
    SCOPED_TRACE(c.name);
    MemoryFiles files;
    MemoryFileSecurity security;
    files.security = &security;
    // A fixed clock keeps the times the same from run to run.
    files.now = [] { return uint64_t{133'000'000'000'000'000}; };
    files.add_folder("C:\\d");
    c.run(files, "C:\\d");
  }
}

}  // namespace
}  // namespace tavrel::memory
