// The real Tavrel.exe in a laid-out install folder, running a recording
// tavrel-cli.exe.
#include <gtest/gtest.h>

#include "base/commandline.h"
#include "tests/wine/support/install.h"

namespace tavrel::wine_test {
namespace {

// Starts the real launcher in a made-up install folder and checks which version it runs, the
// arguments it passes on, the exit code it ends with and the text it writes to standard error.
// Each test first lays out version folders, then goes through run_launcher_with, and then reads
// the exit code and error text from the result or the received arguments from the chosen version's
// folder. The static run counter is shared by all tests in the process, so error file names don't
// repeat within it.
std::optional<Finished> run_launcher_with(const InstallFolder& install,
                                          const std::u16string& arguments) {
  // A new file for each run's standard error: Wine may close the last run's
  // inherited handle a moment after the run has ended.
  static int runs = 0;
  std::wstring line = L"\"" + install.launcher() + L"\"";
  // The units are copied one by one, not converted, so a lone surrogate in a test line reaches the
  // launcher unchanged.
  if (!arguments.empty()) line += L" " + std::wstring(arguments.begin(), arguments.end());
  return run_to_end(install.launcher(), line,
                    install.folder() + L"\\stderr-" + std::to_wstring(++runs) + L".txt");
}

TEST(LauncherUnderWine, TheProgramReceivesExactlyTheLaunchersArguments) {
  InstallFolder install("launcher-args");
  ASSERT_TRUE(install.add_version(L"1.9"));
  // Compared as text, 1.9 would sort after 1.10; the pair shows that the parts are compared as
  // numbers.
  ASSERT_TRUE(install.add_version(L"1.10"));
  using Words = std::vector<std::u16string>;
  // The wanted words follow the Windows quoting rules: backslashes count as escapes only before a
  // quote. Three backslashes and a quote give one backslash and a literal quote, four before a
  // closing quote give two, and a doubled quote inside quotes gives one quote without ending the
  // word.
  const struct {
    std::u16string line;  // after the launcher's own path
    Words want;
  } cases[] = {
      {u"", {}},
      {u"\"C:\\a dir\\x.pdf\"", {u"C:\\a dir\\x.pdf"}},
      {u"\"\" a\\\\\\\"b \"end\\\\\\\\\"", {u"", u"a\\\"b", u"end\\\\"}},
      {u"\"a\"\"\nb\" c", {u"a\"\nb", u"c"}},
      {u"\xD800lone \"sp \xDC00\"", {u"\xD800lone", u"sp \xDC00"}},
      {u"a\\b\\\\ \"q\\\"\" \t x", {u"a\\b\\\\", u"q\"", u"x"}},
  };
  for (const auto& c : cases) {
    const auto finished = run_launcher_with(install, c.line);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->exit_code, 0u) << finished->error_output;
    EXPECT_EQ(install.recorded(L"1.9"), std::nullopt);  // 1.10 is the newer
    EXPECT_EQ(install.recorded(L"1.10"), c.want);
  }
}

TEST(LauncherUnderWine, EndsWithTheProgramsCodeClamped) {
  InstallFolder install("launcher-codes");
  ASSERT_TRUE(install.add_version(L"2.0"));
  // Codes are clamped to 0 to 255 as signed numbers: 256 becomes 255, but 4294967295 is -1 and
  // becomes 0, where an unsigned clamp would give 255.
  const struct {
    const char* code;
    uint32_t want;
  } cases[] = {{"0", 0}, {"7", 7}, {"256", 255}, {"4294967295", 0}};
  for (const auto& c : cases) {
    ASSERT_TRUE(install.write(L"versions\\2.0\\exit-code.txt", c.code));
    const auto finished = run_launcher_with(install, u"x");
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->exit_code, c.want) << c.code;
    EXPECT_EQ(finished->error_output, "");
  }
}

TEST(LauncherUnderWine, CurrentTxtChoosesAnyFolderBelowVersions) {
  InstallFolder install("launcher-current");
  ASSERT_TRUE(install.add_version(L"beta"));
  ASSERT_TRUE(install.add_version(L"3.0"));
  // The literal is split after the byte order mark because "be" are hex digits and would be read
  // as part of the \xBF escape. The mark and the line end must both be dropped for the name to
  // match the folder.
  ASSERT_TRUE(install.write(L"current.txt",
                            "\xEF\xBB\xBF"
                            "beta\r\n"));
  const auto finished = run_launcher_with(install, u"p");
  ASSERT_TRUE(finished);
  EXPECT_EQ(install.recorded(L"beta"), (std::vector<std::u16string>{u"p"}));
  EXPECT_EQ(install.recorded(L"3.0"), std::nullopt);
}

TEST(LauncherUnderWine, NoVersionIsOneUtf8LineAndCodeOne) {
  InstallFolder install("launcher-none-\xC3\xA9");
  const auto finished = run_launcher_with(install, u"x");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->exit_code, 1u);
  EXPECT_EQ(finished->error_output, "tavrel: no version with the command line was found in " +
                                        win32::narrow(install.folder()) + "\\versions.\n");
}

TEST(LauncherUnderWine, AProgramThatCannotStartIsOneLineAndCodeOne) {
  InstallFolder install("launcher-bad");
  CreateDirectoryW(install.version_folder(L"4.0").c_str(), nullptr);
  // Plain text under the program's name lets the version be found, so the failure comes from
  // starting it and not from the search.
  ASSERT_TRUE(install.write(L"versions\\4.0\\tavrel-cli.exe", "not a program"));
  const auto finished = run_launcher_with(install, u"x");
  ASSERT_TRUE(finished);
  EXPECT_EQ(finished->exit_code, 1u);
  const std::string start = "tavrel: couldn't start " + win32::narrow(install.folder()) +
                            "\\versions\\4.0\\tavrel-cli.exe: ";
  EXPECT_EQ(finished->error_output.rfind(start, 0), 0u) << finished->error_output;
  EXPECT_NE(finished->error_output.find(" (os error "), std::string::npos);
  ASSERT_FALSE(finished->error_output.empty());
  EXPECT_EQ(finished->error_output.back(), '\n');
  EXPECT_EQ(finished->error_output.find('\r'), std::string::npos);
}

}  // namespace
}  // namespace tavrel::wine_test
