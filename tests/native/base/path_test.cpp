// Windows paths as text: joining, resolving, the folder above and the last
// component.
#include "base/path.h"

#include <gtest/gtest.h>

namespace tavrel {
namespace {

// A slash at the end counts as a separator just as a backslash does, and an empty folder adds
// none, so the name stays relative. "C:" does get a backslash, which turns a drive into its root.
TEST(JoinPath, AddsOneBackslashOnlyWhereNoneStands) {
  const struct {
    std::string folder;
    std::string name;
    std::string want;
  } cases[] = {
      {"C:\\d", "a.pdf", "C:\\d\\a.pdf"}, {"C:\\d\\", "a.pdf", "C:\\d\\a.pdf"},
      {"C:/d/", "a.pdf", "C:/d/a.pdf"},   {"", "a.pdf", "a.pdf"},
      {"C:", "a.pdf", "C:\\a.pdf"},
  };
  for (const auto& c : cases) EXPECT_EQ(join_path(c.folder, c.name), c.want) << c.folder;
}

// A value with its own drive or share replaces the base, even the drive-relative "D:tools". One
// leading separator keeps only the base's root: "\x" on \\srv\share\T\versions gives
// \\srv\share\x. Nothing is normalised, so ".." and forward slashes stay as written.
TEST(ResolvePath, FollowsTheRulesOfWindowsJoining) {
  const struct {
    std::string base;
    std::string value;
    std::string want;
  } cases[] = {
      {"C:\\T\\versions", "1.2", "C:\\T\\versions\\1.2"},
      {"C:\\T\\versions\\", "1.2", "C:\\T\\versions\\1.2"},
      {"C:\\T\\versions", "D:\\tools", "D:\\tools"},
      {"C:\\T\\versions", "D:tools", "D:tools"},
      {"C:\\T\\versions", "\\\\srv\\share\\x", "\\\\srv\\share\\x"},
      {"C:\\T\\versions", "\\x", "C:\\x"},
      {"C:\\T\\versions", "/x", "C:/x"},
      {"\\\\srv\\share\\T\\versions", "\\x", "\\\\srv\\share\\x"},
      {"C:\\T\\versions", "..\\1.0", "C:\\T\\versions\\..\\1.0"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_path(c.base, c.value), c.want) << c.value;
  }
}

TEST(ParentPath, DropsTheLastComponent) {
  EXPECT_EQ(parent_path("C:\\a\\b.exe"), "C:\\a");
  // The root keeps its backslash, since "C:" alone would mean the current folder on that drive.
  EXPECT_EQ(parent_path("C:\\b.exe"), "C:\\");
  // A root and a bare name have no folder above, which is nullopt and not an empty string.
  EXPECT_EQ(parent_path("C:\\"), std::nullopt);
  EXPECT_EQ(parent_path("b.exe"), std::nullopt);
  EXPECT_EQ(parent_path("\\\\server\\share\\x"), "\\\\server\\share");
}

// Either separator counts and the later one wins, so both "C:\a/b" and "C:/a\b" end in "b". A path
// that ends in a separator has an empty last component.
TEST(LastComponent, TakesWhatFollowsTheLastSeparator) {
  const struct {
    std::string_view path;
    std::string_view want;
  } cases[] = {
      {"C:\\ProgramData\\Tavrel-Spool-00", "Tavrel-Spool-00"},
      {"C:\\a/b", "b"},
      {"C:/a\\b", "b"},
      {"name", "name"},
      {"C:\\", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(last_component(c.path), c.want) << c.path;
}

// The text up to and including the last separator is kept as it stands, so "C:/S/" keeps its
// slashes. Without a separator only the new name is left.
TEST(SiblingPath, ReplacesOnlyTheLastComponent) {
  EXPECT_EQ(sibling_path("C:\\S\\print-1-2.pdf", "held-5.pdf"), "C:\\S\\held-5.pdf");
  EXPECT_EQ(sibling_path("C:/S/print.pdf", "held.pdf"), "C:/S/held.pdf");
  EXPECT_EQ(sibling_path("print.pdf", "held.pdf"), "held.pdf");
}

// The drive must be a letter, and the two leading separators may be mixed but need something after
// them: "\/x" passes, "\\" alone doesn't. "C:T" and "\T" still depend on a current folder or
// drive.
TEST(IsAbsolutePath, NeedsADriveWithASeparatorOrTwoSeparators) {
  const struct {
    std::string_view path;
    bool want;
  } cases[] = {
      {"C:\\T", true},       {"c:/T", true},   {"\\\\srv\\share", true},
      {"//srv/share", true}, {"\\/x", true},   {"C:T", false},
      {"C:", false},         {"\\T", false},   {"T\\x", false},
      {"", false},           {"1:\\T", false}, {"\\\\", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_absolute_path(c.path), c.want) << c.path;
}

}  // namespace
}  // namespace tavrel
