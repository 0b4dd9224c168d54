// Files that keep folder descriptors in memory, and the in-memory DACL change.
#include "platform/memory/tracking.h"

#include <gtest/gtest.h>

#include "platform/memory/files.h"

namespace tavrel {
namespace {

// SDDL for owner SYSTEM and a protected DACL (P, so nothing is inherited from the parent) that
// gives SYSTEM and Administrators full access, passed on to files and folders below (OICI).
const std::string kPrivate = "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

class Tracking : public testing::Test {
 protected:
  Tracking() { inner.add_folder("C:\\root"); }
  memory::MemoryFiles inner;  // keeps no security itself
  memory::MemoryFileSecurity security;
  // Built from the two members above, so it must stay declared after them: members are initialised
  // in the order of declaration.
  memory::TrackingFiles files{inner, security};
};

TEST_F(Tracking, RecordsTheDescriptorOnlyOfAFolderMade) {
  ASSERT_TRUE(files.create_directory("C:\\root\\a", kPrivate));
  ASSERT_TRUE(files.create_directory("C:\\root\\plain", std::nullopt));
  // The folder exists already, so this call fails. The check below that kPrivate is still there
  // shows that a failed call doesn't overwrite the earlier record.
  EXPECT_FALSE(files.create_directory("C:\\root\\a", "O:BAD:P(A;;FA;;;BA)"));
  inner.faults.arm(memory::FilesOp::kCreateDirectory, 5);
  EXPECT_FALSE(files.create_directory("C:\\root\\failed", kPrivate));
  EXPECT_EQ(security.path_sddl("C:\\root\\a"), kPrivate);
  EXPECT_EQ(security.path_sddl("C:\\root\\plain"), std::nullopt);
  EXPECT_EQ(security.path_sddl("C:\\root\\failed"), std::nullopt);
}

TEST_F(Tracking, FollowsMovesWithWhatIsBelowAndForgetsRemovals) {
  ASSERT_TRUE(files.create_directory("C:\\root\\a", kPrivate));
  ASSERT_TRUE(files.create_directory("C:\\root\\a\\sub", "O:SYD:P(A;;FA;;;SY)"));
  // Its path begins with the text of "C:\\root\\a" but isn't below it, so a move that compared
  // text without looking for the backslash would carry it along.
  ASSERT_TRUE(files.create_directory("C:\\root\\ab", "O:BAD:P(A;;FA;;;BA)"));
  ASSERT_TRUE(files.move("C:\\root\\a", "C:\\root\\b"));
  EXPECT_EQ(security.path_sddl("C:\\root\\a"), std::nullopt);
  EXPECT_EQ(security.path_sddl("C:\\root\\b"), kPrivate);
  EXPECT_EQ(security.path_sddl("C:\\root\\b\\sub"), "O:SYD:P(A;;FA;;;SY)");
  EXPECT_EQ(security.path_sddl("C:\\root\\ab"), "O:BAD:P(A;;FA;;;BA)");  // a mere prefix stays

  EXPECT_FALSE(files.move("C:\\root\\ab", "C:\\root\\b"));  // taken: nothing follows
  EXPECT_EQ(security.path_sddl("C:\\root\\ab"), "O:BAD:P(A;;FA;;;BA)");

  ASSERT_TRUE(files.remove_directory("C:\\root\\b\\sub"));
  EXPECT_EQ(security.path_sddl("C:\\root\\b\\sub"), std::nullopt);
  EXPECT_EQ(security.path_sddl("C:\\root\\b"), kPrivate);
}

TEST_F(Tracking, ReplacingMoveDropsTheTargetsRecord) {
  inner.add_file("C:\\root\\from", "new");
  inner.add_file("C:\\root\\to", "old");
  // Set by hand, because the file was added straight to `inner`. The source has no record, so
  // after the move the target must have none either, instead of keeping the one of the file it
  // replaced.
  security.set("C:\\root\\to", kPrivate);
  ASSERT_TRUE(files.move_replacing("C:\\root\\from", "C:\\root\\to"));
  EXPECT_EQ(inner.content("C:\\root\\to"), "new");
  EXPECT_EQ(security.path_sddl("C:\\root\\to"), std::nullopt);
}

TEST_F(Tracking, CountsWhatItKeepsThroughMovesAndRemovals) {
  EXPECT_EQ(security.stored(), 0u);
  EXPECT_EQ(security.stored_text_bytes(), 0u);
  ASSERT_TRUE(files.create_directory("C:\\root\\a", kPrivate));
  ASSERT_TRUE(files.create_directory("C:\\root\\a\\sub", kPrivate));
  // Each record counts its path plus its descriptor text: 9 + 39 = 48 bytes for the folder and 13
  // + 39 = 52 for the one below, 100 together. Renaming "a" to "longer" adds 5 to both paths,
  // giving 110, and removing the lower one leaves 53.
  const size_t a = std::string("c:\\root\\a").size() + kPrivate.size();
  const size_t sub = std::string("c:\\root\\a\\sub").size() + kPrivate.size();
  EXPECT_EQ(security.stored(), 2u);
  EXPECT_EQ(security.stored_text_bytes(), a + sub);
  ASSERT_TRUE(files.move("C:\\root\\a", "C:\\root\\longer"));  // both follow, 5 more each
  EXPECT_EQ(security.stored(), 2u);
  EXPECT_EQ(security.stored_text_bytes(), a + sub + 10);
  ASSERT_TRUE(files.remove_directory("C:\\root\\longer\\sub"));
  EXPECT_EQ(security.stored(), 1u);
  EXPECT_EQ(security.stored_text_bytes(), a + 5);
}

// Only the DACL is taken from the new text, and it always ends up protected. In the third case the
// new owner BA is ignored and SY stays, while the AI flag is kept next to the added P, giving PAI.
TEST(MemorySecurity, ProtectedDaclKeepsTheOwnerAndGroup) {
  memory::MemoryFileSecurity security;
  struct {
    std::string stored;
    std::string sddl;
    std::string want;
  } cases[] = {
      {"O:SYD:AI(A;OICI;FA;;;BU)", kPrivate, kPrivate},
      {"O:BUG:SYD:(A;;FA;;;WD)", kPrivate, "O:BUG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"},
      {"O:SYD:P(A;;FA;;;SY)", "O:BAD:AI(A;;FA;;;BA)", "O:SYD:PAI(A;;FA;;;BA)"},
  };
  for (const auto& c : cases) {
    security.set("C:\\x", c.stored);
    ASSERT_TRUE(security.set_protected_dacl("C:\\x", c.sddl)) << c.stored;
    EXPECT_EQ(security.path_sddl("C:\\x"), c.want) << c.stored;
  }
  EXPECT_FALSE(security.set_protected_dacl("C:\\missing", kPrivate));
  // A text without a DACL part is refused, even though the path has a record.
  EXPECT_FALSE(security.set_protected_dacl("C:\\x", "O:SY"));
  security.faults.arm(memory::SecurityOp::kSetProtectedDacl, 5);
  EXPECT_FALSE(security.set_protected_dacl("C:\\x", kPrivate));
  // Failed attempts count too: three from the table, then the missing path, the text without a
  // DACL and the armed failure make 6.
  EXPECT_EQ(security.dacl_sets(), 6);
}

}  // namespace
}  // namespace tavrel
