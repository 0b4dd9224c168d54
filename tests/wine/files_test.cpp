// The Win32 files area on real folders under Wine.
#include "platform/win32/files.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include "tests/support/files.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

class WineFiles : public testing::Test {
 protected:
  void SetUp() override {
    const std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
    unix_dir = std::string(TAVREL_WINE_FIXTURES) + "/files-" + name;
    std::filesystem::remove_all(wine_test::windows_path(unix_dir));
    dir = wine_test::windows_path(unix_dir);
    ASSERT_TRUE(files.create_directory(dir, std::nullopt));
  }
  std::string read(const std::string& path) {
    auto file = files.open_read(path);
    if (!file) return "<" + file.error().text + ">";
    std::string out;
    char buffer[7];
    while (true) {
      auto got = (*file)->read(buffer, sizeof buffer);
      if (!got || *got == 0) break;
      out.append(buffer, *got);
    }
    return out;
  }
  win32::Win32Files files;
  std::string unix_dir;
  std::string dir;
};

TEST_F(WineFiles, CreateNewWritesAndRefusesATakenName) {
  const std::string path = join_path(dir, "a.pdf");
  {
    auto file = files.create_new(path);
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE(write_all(**file, "hello, world", 12));
    ASSERT_TRUE((*file)->flush());
  }
  EXPECT_EQ(read(path), "hello, world");
  auto again = files.create_new(path);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().code, kErrorFileExists);
  EXPECT_TRUE(again.error().text.ends_with("(os error 80)")) << again.error().text;
  EXPECT_EQ(read(path), "hello, world");
  EXPECT_EQ(files.file_size(path), 12u);
}

TEST_F(WineFiles, AppendAddsToTheEnd) {
  const std::string path = join_path(dir, "log");
  for (const char* line : {"one\r\n", "two\r\n"}) {
    auto file = files.open_append(path);
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE(write_all(**file, line, 5));
  }
  EXPECT_EQ(read(path), "one\r\ntwo\r\n");
}

TEST_F(WineFiles, MovesRemovesAndLists) {
  const std::string a = join_path(dir, "a");
  const std::string b = join_path(dir, "b");
  for (const std::string& path : {a, b}) {
    auto file = files.create_new(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(write_all(**file, path.data(), path.size()));
  }
  EXPECT_EQ(files.move(a, b).error().code, kErrorAlreadyExists);
  ASSERT_TRUE(files.move_replacing(a, b));
  EXPECT_EQ(read(b), a);
  ASSERT_TRUE(files.create_directory(join_path(dir, "sub"), std::nullopt));
  EXPECT_EQ(files.create_directory(join_path(dir, "sub"), std::nullopt).error().code,
            kErrorAlreadyExists);

  auto entries = files.list(dir);
  ASSERT_TRUE(entries) << entries.error().text;
  std::map<std::string, DirEntry> by_name;
  for (const DirEntry& e : *entries) by_name[e.name] = e;
  ASSERT_EQ(by_name.size(), 2u);
  EXPECT_EQ(by_name["b"].size, a.size());
  EXPECT_NE(by_name["b"].last_write, 0u);
  EXPECT_NE(by_name["sub"].attributes & kAttributeDirectory, 0u);

  ASSERT_TRUE(files.remove_file(b));
  ASSERT_TRUE(files.remove_directory(join_path(dir, "sub")));
  EXPECT_FALSE(files.attributes(b));
  EXPECT_TRUE(files.list(join_path(dir, "none")).error().text.ends_with(")"));
}

// The table the memory side answers natively, on real folders.
TEST(WineFilesTable, TheWin32SideAnswersTheTable) {
  win32::Win32Files files;
  int number = 0;
  for (const testing_support::FilesCase& c : testing_support::files_cases()) {
    SCOPED_TRACE(c.name);
    const std::string dir = wine_test::windows_path(std::string(TAVREL_WINE_FIXTURES) +
                                                    "/files-table-" + std::to_string(++number));
    std::filesystem::remove_all(dir);
    ASSERT_TRUE(files.create_directory(dir, std::nullopt));
    c.run(files, dir);
  }
}

// A link made on the Unix side (the fixture step) is listed as a reparse
// point and not followed by the attributes query.
TEST(WineFilesLinks, ALinkIsListedAsAReparsePoint) {
  win32::Win32Files files;
  auto entries = files.list(wine_test::fixture("with-link"));
  ASSERT_TRUE(entries) << entries.error().text;
  bool seen = false;
  for (const DirEntry& e : *entries) {
    if (e.name != "link") continue;
    seen = true;
    EXPECT_NE(e.attributes & kAttributeReparsePoint, 0u);
  }
  EXPECT_TRUE(seen);
  const auto attributes = files.attributes(wine_test::fixture("with-link\\link"));
  ASSERT_TRUE(attributes);
  EXPECT_NE(*attributes & kAttributeReparsePoint, 0u);
  EXPECT_FALSE(files.is_file(wine_test::fixture("with-link\\link")));  // a folder when followed
  EXPECT_TRUE(files.is_file(wine_test::fixture("with-link\\file")));
}

// The size and the is-a-file check follow a link to its target. Wine shows
// only a link to a folder as a reparse point: a link to a file has its
// target's attributes and a link to nothing is missing, so the opening of a
// linked file that Windows needs is reached here only through a folder link.
TEST(WineFilesLinks, SizeAndFileCheckFollowALink) {
  win32::Win32Files files;
  const std::string sized = wine_test::fixture("with-link\\sized");
  const std::string link = wine_test::fixture("with-link\\sized-link");
  const std::string dangling = wine_test::fixture("with-link\\dangling");
  const std::string none = wine_test::fixture("with-link\\none");
  EXPECT_EQ(files.file_size(sized), 7u);
  EXPECT_EQ(files.file_size(link), 7u);
  EXPECT_TRUE(files.is_file(sized));
  EXPECT_TRUE(files.is_file(link));
  for (const std::string& path : {dangling, none}) {
    EXPECT_FALSE(files.is_file(path)) << path;
    const auto size = files.file_size(path);
    ASSERT_FALSE(size) << path;
    EXPECT_EQ(size.error().code, kErrorFileNotFound) << size.error().text;
  }
  EXPECT_EQ(files.file_size(wine_test::fixture("with-link")), 0u);
}

// One handle on the path itself gives its attributes and security: a link
// is opened as the link, never followed.
TEST(WineFilesLinks, AttributesAndSecurityComeFromThePathItself) {
  win32::Win32Files files;
  const auto link = files.attributes_and_security(wine_test::fixture("with-link\\link"));
  ASSERT_TRUE(link);
  EXPECT_NE(link->attributes & kAttributeReparsePoint, 0u);
  const auto folder = files.attributes_and_security(wine_test::fixture("closed-folder"));
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->attributes & (kAttributeDirectory | kAttributeReparsePoint),
            kAttributeDirectory);
  ASSERT_TRUE(folder->sddl);
  EXPECT_TRUE(folder->sddl->starts_with("O:")) << *folder->sddl;
  const auto file = files.attributes_and_security(wine_test::fixture("closed-file"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->attributes & kAttributeDirectory, 0u);
  EXPECT_FALSE(files.attributes_and_security(wine_test::fixture("none-here")));
}

// Paths past 260 UTF-16 units work through every call, and doubled
// separators and "." or ".." names mean what they would in a short path.
TEST_F(WineFiles, PathsLongerThan260UnitsWorkThroughout) {
  // Wine keeps names on a Linux file system (at most 255 bytes each), so
  // the length is made of several ASCII names.
  std::string deep = dir;
  for (char c : std::string("abc")) {
    deep = join_path(deep, std::string(200, c));
    ASSERT_TRUE(files.create_directory(deep, std::nullopt)) << deep.size();
  }
  ASSERT_GT(deep.size(), 600u);
  const std::string path = join_path(deep, "printout.pdf");
  {
    auto file = files.create_new(path);
    ASSERT_TRUE(file) << file.error().text;
    ASSERT_TRUE(write_all(**file, "%PDF-1.4", 8));
  }
  EXPECT_EQ(read(path), "%PDF-1.4");
  EXPECT_EQ(files.file_size(path), 8u);
  EXPECT_TRUE(files.is_file(path));
  const auto facts = files.attributes_and_security(deep);
  ASSERT_TRUE(facts);
  EXPECT_NE(facts->attributes & kAttributeDirectory, 0u);
  auto entries = files.list(deep);
  ASSERT_TRUE(entries) << entries.error().text;
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ((*entries)[0].name, "printout.pdf");

  // The same file by a roundabout way of writing its path.
  const std::string roundabout =
      join_path(deep, "..\\" + std::string(200, 'c') + "\\.\\\\printout.pdf");
  EXPECT_EQ(read(roundabout), "%PDF-1.4");
  const std::string moved = join_path(deep, "moved.pdf");
  ASSERT_TRUE(files.move(roundabout, moved));
  { ASSERT_TRUE(files.open_append(moved)); }
  ASSERT_TRUE(files.remove_file(moved));
  EXPECT_FALSE(files.attributes(moved));
  ASSERT_TRUE(files.remove_directory(deep));
  EXPECT_FALSE(files.attributes(deep));
}

}  // namespace
}  // namespace tavrel
