#include "platform/memory/files.h"

#include <gtest/gtest.h>

#include "platform/memory/security.h"
#include "tests/support/files.h"

namespace tavrel::memory {
namespace {

class MemoryFilesTest : public testing::Test {
 protected:
  void SetUp() override {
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
  made->reset();
  EXPECT_EQ(files.open_files(), 0);
  EXPECT_EQ(files.content("C:\\D\\A.PDF"), "abc");

  EXPECT_EQ(files.create_new("c:\\d\\A.pdf").error().code, kErrorFileExists);
  files.add_link("C:\\d\\link", /*to_file=*/true);
  EXPECT_EQ(files.create_new("C:\\d\\link").error().code, kErrorFileExists);
  EXPECT_EQ(files.create_new("C:\\none\\a.pdf").error().code, kErrorPathNotFound);
  EXPECT_EQ(files.content("C:\\d\\a.pdf"), "abc");
}

TEST_F(MemoryFilesTest, MoveNeverReplacesButMoveReplacingDoes) {
  files.add_file("C:\\d\\a", "new");
  files.add_file("C:\\d\\b", "old");
  EXPECT_EQ(files.move("C:\\d\\a", "C:\\d\\b").error().code, kErrorAlreadyExists);
  EXPECT_EQ(files.content("C:\\d\\b"), "old");
  ASSERT_TRUE(files.move_replacing("C:\\d\\a", "C:\\d\\b"));
  EXPECT_EQ(files.content("C:\\d\\b"), "new");
  EXPECT_FALSE(files.exists("C:\\d\\a"));
}

TEST_F(MemoryFilesTest, AFolderMovesWithItsContentAndItsSecurity) {
  ASSERT_TRUE(files.create_directory("C:\\d\\s", std::string("O:SYD:P(A;;FA;;;SY)")));
  files.add_file("C:\\d\\s\\x", "1");
  ASSERT_TRUE(files.move("C:\\d\\s", "C:\\d\\t"));
  EXPECT_EQ(files.content("C:\\d\\t\\x"), "1");
  EXPECT_EQ(security.path_sddl("C:\\d\\t"), "O:SYD:P(A;;FA;;;SY)");
  EXPECT_EQ(security.path_sddl("C:\\d\\s"), std::nullopt);
  EXPECT_EQ(files.remove_directory("C:\\d\\t").error().code, kErrorDirNotEmpty);
  ASSERT_TRUE(files.remove_file("C:\\d\\t\\x"));
  ASSERT_TRUE(files.remove_directory("C:\\d\\t"));
  EXPECT_EQ(security.path_sddl("C:\\d\\t"), std::nullopt);
}

TEST_F(MemoryFilesTest, ListsInCreationOrderWithSizesTimesAndLinks) {
  files.now = [] { return uint64_t{77}; };
  files.add_file("C:\\d\\z", "12345");
  files.add_link("C:\\d\\a", /*to_file=*/false);
  files.add_file("C:\\d\\big");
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
  files.faults.arm_after(memory::FilesOp::kWrite, 1, kErrorDiskFull);
  EXPECT_TRUE((*file)->write("a", 1));
  EXPECT_EQ((*file)->write("b", 1).error().code, kErrorDiskFull);
  EXPECT_TRUE((*file)->write("c", 1));
  EXPECT_EQ(files.content("C:\\d\\f"), "ac");
}

// The table the Win32 side answers under Wine.
TEST(FilesTable, TheMemorySideAnswersAsTheWin32One) {
  for (const testing_support::FilesCase& c : testing_support::files_cases()) {
    SCOPED_TRACE(c.name);
    MemoryFiles files;
    MemoryFileSecurity security;
    files.security = &security;
    files.now = [] { return uint64_t{133'000'000'000'000'000}; };
    files.add_folder("C:\\d");
    c.run(files, "C:\\d");
  }
}

}  // namespace
}  // namespace tavrel::memory
