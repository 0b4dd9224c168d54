// The Win32 listing that keeps what it read, on real folders under Wine.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/win32/files.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

// Checks list_until_failure on an empty folder, then on the same folder with a subfolder and a
// file in it, then on a path that doesn't exist.
TEST(WineListingUntilFailure, ListsEntriesAnEmptyFolderAndRefusesAMissingOne) {
  win32::Win32Files files;
  const std::string unix_dir = std::string(TAVREL_WINE_FIXTURES) + "/listing-until-failure";
  const std::string dir = wine_test::windows_path(unix_dir);
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(files.create_directory(dir, std::nullopt));

  auto empty = files.list_until_failure(dir);
  ASSERT_TRUE(empty) << empty.error().text;
  EXPECT_TRUE(empty->empty());  // "." and ".." are left out

  ASSERT_TRUE(files.create_directory(join_path(dir, "1.10"), std::nullopt));
  ASSERT_TRUE(files.create_new(join_path(dir, "current.txt")));
  auto listed = files.list_until_failure(dir);
  ASSERT_TRUE(listed) << listed.error().text;
  std::vector<std::string> names;
  for (const DirEntry& entry : *listed) names.push_back(entry.name);
  // The order of a listing depends on the file system, so the names are sorted before they are
  // compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"1.10", "current.txt"}));

  auto missing = files.list_until_failure(join_path(dir, "versions"));
  ASSERT_FALSE(missing);
  // Code 3 is Windows' "path not found". A missing folder must be an error, or a caller couldn't
  // tell it from an empty one.
  EXPECT_TRUE(missing.error().text.ends_with("(os error 3)")) << missing.error().text;
}

}  // namespace
}  // namespace tavrel
