/*
 * Checks lowercase() on UTF-8 text, and the table in base/casemap.cpp against what
 * tools/gen-casemap prints. The first test needs nothing but the function. The second runs the
 * generator on the system's Unicode data and skips itself where that data or python3 is missing.
 */
#include "base/lowercase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tavrel {
namespace {

TEST(Lowercase, FullMappingWithTheFinalSigmaRule) {
  const struct {
    const char* what;
    std::string in;
    std::string want;
  } cases[] = {
      {"ASCII", "C:\\Windows\\System32\\X.EXE", "c:\\windows\\system32\\x.exe"},
      {"already lower", "abc", "abc"},
      {"Latin-1", "\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
      {"dotted capital I becomes two characters", "\xC4\xB0", "i\xCC\x87"},
      {"Kelvin sign", "\xE2\x84\xAA", "k"},
      {"Deseret, outside the BMP", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8"},
      {"sigma alone stays medial", "\xCE\xA3", "\xCF\x83"},
      {"final sigma", "\xCE\x9F\xCE\xA3", "\xCE\xBF\xCF\x82"},
      {"sigma inside a word", "\xCE\x9F\xCE\xA3\xCE\x9F", "\xCE\xBF\xCF\x83\xCE\xBF"},
      {"final sigma before a backslash", "\xCE\x9F\xCE\xA3\\", "\xCE\xBF\xCF\x82\\"},
      {"case-ignorable between: still final", "\xCE\x9F'\xCE\xA3", "\xCE\xBF'\xCF\x82"},
      {"case-ignorable then a letter after: medial", "\xCE\x9F\xCE\xA3'\xCE\x9F",
       "\xCE\xBF\xCF\x83'\xCE\xBF"},
      {"invalid UTF-8 becomes U+FFFD", "A\xFF", "a\xEF\xBF\xBD"},
  };
  for (const auto& c : cases) EXPECT_EQ(lowercase(c.in), c.want) << c.what;
}

// The committed table is what the generator makes from the Unicode data.
TEST(Lowercase, CommittedTableMatchesTheUnicodeData) {
  const std::filesystem::path data = "/usr/share/unicode";
  for (const char* file : {"UnicodeData.txt", "SpecialCasing.txt", "DerivedCoreProperties.txt"}) {
    if (!std::filesystem::exists(data / file)) {
      GTEST_SKIP() << (data / file) << " is missing: install Debian's unicode-data package";
    }
  }
  if (std::system("python3 -c pass >/dev/null 2>&1") != 0) {
    GTEST_SKIP() << "python3 is missing: it runs tools/gen-casemap";
  }
  const std::string source = TAVREL_SOURCE_DIR;
  // Read from the generator's own output: no file that two runs could share.
  const std::string command = "python3 '" + source + "/tools/gen-casemap' " + data.string();
  // Only standard output comes through the pipe, so the generator's error messages can't mix into
  // the compared text.
  FILE* generator = popen(command.c_str(), "r");
  ASSERT_NE(generator, nullptr) << command;
  std::string regenerated;
  char chunk[65536];
  // A read may return less than a full chunk, so only the got bytes are appended; zero ends the
  // loop.
  for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, generator)) > 0;) {
    regenerated.append(chunk, got);
  }
  // The exit status is known only after the pipe is read to its end. Asserting it here keeps a
  // failed generator from being reported as a stale table.
  ASSERT_EQ(pclose(generator), 0) << command;
  auto read = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  };
  // A file that can't be opened reads as an empty string, so empty output could otherwise match a
  // missing casemap.cpp.
  EXPECT_GT(regenerated.size(), 10000u);
  // A plain comparison keeps two whole source files out of the failure message, which EXPECT_EQ
  // would print.
  EXPECT_TRUE(regenerated == read(source + "/base/casemap.cpp"))
      << "base/casemap.cpp is stale: run tools/gen-casemap > base/casemap.cpp";
}

}  // namespace
}  // namespace tavrel
