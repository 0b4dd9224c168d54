/*
 * Checks how the launcher picks a version: reading the value of current.txt, parsing version
 * names, comparing them, and select_cli_program, which uses all three on an in-memory folder. The
 * value of current.txt is tried first and may name any folder; only if that leads to no program
 * are the folders under versions scanned. The scan takes numeric names only and keeps the newest
 * that holds the program.
 */
#include "launcher/version.h"

#include <gtest/gtest.h>

#include "platform/memory/files.h"

namespace tavrel {
namespace {

using Numbers = std::vector<uint64_t>;

TEST(CurrentVersionValue, TrimsWhiteSpaceThenByteOrderMarks) {
  // Some literals are cut in two because a hex escape takes in every hex digit that follows:
  // "\xBF1" would be one escape, not a byte and the digit 1.
  const struct {
    std::string bytes;
    std::optional<std::string> want;
  } cases[] = {
      {"1.2.3\r\n", "1.2.3"},
      {"  1.2.3   ", "1.2.3"},
      {"\xEF\xBB\xBF"
       "1.2.3",
       "1.2.3"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF"
       "1.2.3\n",
       "1.2.3"},
      {"\xEF\xBB\xBF 1.2.3", " 1.2.3"},  // white space after a mark stays
      {"\xC2\xA0"
       "1.2.3\xE3\x80\x80",
       "1.2.3"},                                   // no-break and ideographic space
      {"1.2.3\xEF\xBB\xBF", "1.2.3\xEF\xBB\xBF"},  // a mark at the end stays
      {"\t1.2\r\n1.3\n", "1.2\r\n1.3"},            // two lines keep the break
      {"beta", "beta"},
      {"..\\..\\x", "..\\..\\x"},  // not judged here
      {"", std::nullopt},
      {" \r\n\t\xE2\x80\xA9 ", std::nullopt},
      {"\xEF\xBB\xBF\xEF\xBB\xBF", std::nullopt},
      {"\xFF\xFE"
       "1\0.\0"
       "2\0",
       std::nullopt},                         // UTF-16 with its mark
      {"1.2\xC0\xAE", std::nullopt},          // an overlong form
      {"1.2\xED\xA0\x80", std::nullopt},      // an encoded surrogate
      {"1.2\xE2\x82", std::nullopt},          // cut short
      {"1.2\xF4\x90\x80\x80", std::nullopt},  // above U+10FFFF
      {"1.2\x80", std::nullopt},              // a lone continuation byte
  };
  for (const auto& c : cases) {
    EXPECT_EQ(current_version_value(c.bytes), c.want) << c.bytes;
  }
}

// The limit is on the value, not on the length: leading zeros are free, so the long form of
// 18446744073709551615 passes, while one more than that is refused. Digits outside ASCII, signs
// and spaces are refused as well.
TEST(ParseVersionName, AcceptsOnlyDottedAsciiNumbers) {
  const struct {
    std::string name;
    std::optional<Numbers> want;
  } cases[] = {
      {"1.2.3", Numbers{1, 2, 3}},
      {"007.010", Numbers{7, 10}},
      {"0", Numbers{0}},
      {"18446744073709551615", Numbers{UINT64_MAX}},
      {"000000000000000000000018446744073709551615", Numbers{UINT64_MAX}},
      {"18446744073709551616", std::nullopt},
      {"99999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"1..2", std::nullopt},
      {".1", std::nullopt},
      {"1.", std::nullopt},
      {".", std::nullopt},
      {"..", std::nullopt},
      {"1.2a", std::nullopt},
      {"r1", std::nullopt},
      {"+1", std::nullopt},
      {"-1", std::nullopt},
      {"1 .2", std::nullopt},
      {" 1", std::nullopt},
      {"\xD9\xA1.\xD9\xA2", std::nullopt},  // Arabic-Indic digits
      {"1.\xEF\xBF\xBD", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_version_name(c.name), c.want) << c.name;
  }
}

// The shorter list counts as padded with zeros, so {1, 2} and {1, 2, 0} are equal and neither is
// newer. Numbers compare by value, not as text, which puts {1, 10} above {1, 9}, and the first
// difference decides.
TEST(IsNewerVersion, ComparesPaddedNumbersStrictly) {
  const struct {
    Numbers candidate;
    Numbers best;
    bool want;
  } cases[] = {
      {{1, 10}, {1, 9}, true},    {{1, 9}, {1, 10}, false},
      {{2}, {1, 99}, true},       {{1, 2, 1}, {1, 2}, true},
      {{1, 2}, {1, 2, 0}, false}, {{1, 2, 0}, {1, 2}, false},
      {{1, 2}, {1, 2}, false},    {{UINT64_MAX}, {UINT64_MAX - 1, 5}, true},
      {{0, 0, 0, 1}, {0}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_newer_version(c.candidate, c.best), c.want);
  }
  EXPECT_EQ(pad_version_numbers({1, 2}, 4), (Numbers{1, 2, 0, 0}));
  // Padding to the present length changes nothing.
  EXPECT_EQ(pad_version_numbers({1, 2}, 2), (Numbers{1, 2}));
}

class SelectCliProgramTest : public testing::Test {
 protected:
  void SetUp() override {
    files.add_folder("C:\\T");
    files.add_folder("C:\\T\\versions");
  }
  // Folders are listed in the order they were made, so the order of these calls is the order in
  // which the scan meets the versions.
  void version(const std::string& name, bool with_program = true) {
    files.add_folder("C:\\T\\versions\\" + name);
    if (with_program) files.add_file("C:\\T\\versions\\" + name + "\\tavrel-cli.exe");
  }
  std::optional<std::string> select() { return select_cli_program(files, "C:\\T"); }
  static std::string program(const std::string& name) {
    return "C:\\T\\versions\\" + name + "\\tavrel-cli.exe";
  }
  memory::MemoryFiles files;
};

// Only 1.9 and 1.10 qualify. 2.0 would be newer but lacks the program, 3.0 is a file, and the
// other names aren't dotted numbers.
TEST_F(SelectCliProgramTest, ScanTakesTheNewestVersionHoldingTheProgram) {
  // An empty versions folder is no error, just no program.
  EXPECT_EQ(select(), std::nullopt);
  version("1.9");
  version("1.10");
  version("2.0", /*with_program=*/false);
  version("1..5");
  version("r3");
  files.add_file("C:\\T\\versions\\3.0");  // a file, not a folder
  version("beta");
  EXPECT_EQ(select(), program("1.10"));
}

// All three names mean 1.2. The best so far gives way only to a strictly newer one, so the first
// listed stays, whatever its spelling.
TEST_F(SelectCliProgramTest, EqualVersionsKeepTheFirstListed) {
  version("01.2");
  version("1.2.0");
  version("1.2");
  EXPECT_EQ(select(), program("01.2"));
}

// Here 1.0 is all the scan can find, as "beta" isn't a version name. A result of beta can thus
// come only from current.txt, and 1.0 shows that the value was dropped.
TEST_F(SelectCliProgramTest, CurrentValueComesFirstAndFallsBackSilently) {
  version("1.0");
  version("beta");
  const struct {
    std::string current;
    std::string want;
  } cases[] = {
      {"\xEF\xBB\xBF"
       "beta\r\n",
       program("beta")},
      {"9.9", program("1.0")},                // names no program
      {"\xEF\xBB\xBF beta", program("1.0")},  // " beta" is no folder
      {"beta\nbeta", program("1.0")},
      {"\xFF", program("1.0")},
  };
  for (const auto& c : cases) {
    // Writes over the file of the round before, so each case sees only its own value.
    files.add_file("C:\\T\\current.txt", c.current);
    EXPECT_EQ(select(), c.want) << c.current;
  }
}

TEST_F(SelectCliProgramTest, UnreadableCurrentTxtOrListingFindsNothingMore) {
  version("1.0");
  version("beta");  // named by current.txt, but no version the scan takes
  files.add_file("C:\\T\\current.txt", "beta");
  EXPECT_EQ(select(), program("beta"));
  // The fault fails the next open and is then used up, so it has to be armed again further down.
  files.faults.arm(memory::FilesOp::kOpenRead, 5);
  EXPECT_EQ(select(), program("1.0"));  // the scan still finds one
  files.faults.arm(memory::FilesOp::kList, 5);
  files.faults.arm(memory::FilesOp::kOpenRead, 5);
  // Neither way is left: current.txt can't be read and the folder can't be listed. The result is
  // the same nullopt as for an empty folder.
  EXPECT_EQ(select(), std::nullopt);
}

// What was listed before the failure still counts. After one entry that is 1.5; after two it is
// still 1.5, since 1.2 is older; after three 3.0 has been seen and wins.
TEST_F(SelectCliProgramTest, AListingThatFailsPartWayKeepsWhatItFound) {
  version("1.5");
  version("1.2");
  version("3.0");  // listed after the failure
  const struct {
    int listed;  // entries read before the listing fails
    std::optional<std::string> want;
  } cases[] = {
      {0, std::nullopt},
      {1, program("1.5")},
      {2, program("1.5")},
      {3, program("3.0")},
  };
  for (const auto& c : cases) {
    files.faults.arm_after(memory::FilesOp::kListUntilFailure, c.listed, 18);
    EXPECT_EQ(select(), c.want) << c.listed;
    // Cleared so that the next round starts without a fault left from this one.
    files.faults.clear(memory::FilesOp::kListUntilFailure);
  }
}

}  // namespace
}  // namespace tavrel
