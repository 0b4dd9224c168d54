#include "platform/longpath.h"

#include <gtest/gtest.h>

#include <string>

namespace tavrel {
namespace {

TEST(ExtendedLengthPath, DrivePathsAreNormalisedIntoTheExtendedForm) {
  const struct {
    const char* path;
    const char* want;
  } cases[] = {
      {"C:\\ProgramData\\Tavrel\\Spool", "\\\\?\\C:\\ProgramData\\Tavrel\\Spool"},
      {"c:/Users/alice/AppData", "\\\\?\\c:\\Users\\alice\\AppData"},
      {"C:\\", "\\\\?\\C:\\"},
      {"C:\\a\\\\b\\\\\\c\\", "\\\\?\\C:\\a\\b\\c"},
      {"C:\\a\\.\\b\\.", "\\\\?\\C:\\a\\b"},
      {"C:\\a\\b\\..\\c", "\\\\?\\C:\\a\\c"},
      {"C:\\a\\..\\..\\..\\b", "\\\\?\\C:\\b"},  // ".." never takes the drive away
      {"C:\\a\\..", "\\\\?\\C:\\"},
      {"C:\\x\\...pdf", "\\\\?\\C:\\x\\...pdf"},  // only "." and ".." are special
      {"C:\\x\\.hidden", "\\\\?\\C:\\x\\.hidden"},
      {"C:\\x\\NUL.pdf", "\\\\?\\C:\\x\\NUL.pdf"},  // a name, never the device
      {"C:\\folder\\*", "\\\\?\\C:\\folder\\*"},    // a listing's pattern
      // Left as they are.
      {"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\a\\..\\b"},
      {"\\\\host\\share\\x", "\\\\host\\share\\x"},
      {"\\\\.\\pipe\\Tavrel", "\\\\.\\pipe\\Tavrel"},
      {"\\\\?\\UNC\\host\\share", "\\\\?\\UNC\\host\\share"},
      {"Tavrel\\Spool", "Tavrel\\Spool"},
      {"\\Windows", "\\Windows"},
      {"C:", "C:"},
      {"C", "C"},
      {"C:relative", "C:relative"},
      {"", ""},
      {"C:\\a\\name.", "C:\\a\\name."},  // the plain form drops a final dot
      {"C:\\a \\b", "C:\\a \\b"},        // and a final blank
  };
  for (const auto& c : cases) EXPECT_EQ(extended_length_path(c.path), c.want) << c.path;
}

TEST(ExtendedLengthPath, ALongPathKeepsEveryName) {
  // 40 names of 120 characters outside the Basic Multilingual Plane (four
  // UTF-8 bytes, two UTF-16 units each): far past 260 units.
  std::string name;
  for (int i = 0; i < 120; ++i) name += "\xF0\x9F\x98\x80";
  std::string path = "C:\\Users\\alice";
  for (int i = 0; i < 40; ++i) path += "\\" + name;
  EXPECT_EQ(extended_length_path(path), "\\\\?\\" + path);
}

}  // namespace
}  // namespace tavrel
