// The Win32 environment, random and DACL-setting calls under Wine.
#include "platform/win32/environment.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "platform/win32/random.h"
#include "platform/win32/security.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

// Checks three wrappers over Windows calls against Wine's own implementation: reading environment
// variables, filling a buffer with random bytes, and putting an access list on a folder. The tests
// share no objects; each builds its own wrapper. The environment test writes through the
// wide-character API and reads back UTF-8, so it covers the text conversion as well as the lookup.
TEST(WineEnvironment, TellsEmptyFromUnsetAndReadsLongValues) {
  win32::Win32Environment environment;
  const std::string long_value(5000, 'v');
  struct {
    const wchar_t* name;
    const wchar_t* value;  // null: unset
    std::optional<std::string> want;
  } cases[] = {
      {L"TAVREL_TEST_EMPTY", L"", std::string()},
      {L"TAVREL_TEST_UNSET", nullptr, std::nullopt},
      {L"TAVREL_TEST_TEXT", L"C:\\Daten \u00e4\u20ac",
       std::string("C:\\Daten \xc3\xa4\xe2\x82\xac")},
  };
  for (const auto& c : cases) {
    // A null value deletes the variable, and that call may report failure when there is nothing to
    // delete, so its result doesn't count for the unset case.
    ASSERT_TRUE(SetEnvironmentVariableW(c.name, c.value) || c.value == nullptr);
    const std::wstring name(c.name);
    EXPECT_EQ(environment.variable(std::string(name.begin(), name.end())), c.want);
  }
  const std::wstring wide_long(long_value.begin(), long_value.end());
  ASSERT_TRUE(SetEnvironmentVariableW(L"TAVREL_TEST_LONG", wide_long.c_str()));
  EXPECT_EQ(environment.variable("tavrel_test_long"), long_value);  // names ignore case
}

TEST(WineRandom, FillsWithDifferentBytesEachTime) {
  win32::Win32Random random;
  unsigned char first[12] = {};
  unsigned char second[12] = {};
  ASSERT_TRUE(random.fill(first, sizeof first));
  ASSERT_TRUE(random.fill(second, sizeof second));
  // Two fills of 12 random bytes agree by chance about once in 2^96 runs, so equal buffers mean
  // the bytes weren't fresh.
  EXPECT_NE(std::memcmp(first, second, sizeof first), 0);
}

TEST(WineSecurity, SettingAProtectedDacl) {
  win32::Win32FileSecurity security;
  const std::string folder =
      wine_test::windows_path(std::string(TAVREL_WINE_FIXTURES) + "/security-dacl");
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  // Owner SYSTEM; P blocks entries inherited from the parent, and the two entries give SYSTEM and
  // Administrators full access, passed on to files and folders inside.
  const std::string sddl = "O:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  // Wine accepts the call (and keeps nothing).
  const auto set = security.set_protected_dacl(folder, sddl);
  EXPECT_TRUE(set) << (set ? "" : set.error().text + " code " + std::to_string(set.error().code));
  const auto bad = security.set_protected_dacl(folder, "not SDDL");
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().text.find("(os error ") != std::string::npos) << bad.error().text;
  // A descriptor without a DACL can't give one.
  EXPECT_FALSE(security.set_protected_dacl(folder, "O:SY"));
  // A link is never given the DACL, nor is what it leads to.
  const auto through_link =
      security.set_protected_dacl(wine_test::fixture("with-link\\link"), sddl);
  ASSERT_FALSE(through_link);
  EXPECT_EQ(through_link.error().code, kErrorAccessDenied);
}

}  // namespace
}  // namespace tavrel
