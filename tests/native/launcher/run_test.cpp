/*
 * Checks the launcher's parts and then a whole run: the exit code it passes on, splitting and
 * quoting of command lines, and run_launcher against an in-memory world. A run finds the program
 * of the chosen version, builds a command line for it from its own arguments, starts it and waits.
 * The tests read the outcome from the returned code, the collected messages and the runs the world
 * recorded. Command lines stay UTF-16 throughout, so that unpaired surrogates get through.
 */
#include "launcher/run.h"

#include <gtest/gtest.h>

#include "base/commandline.h"
#include "platform/memory/world.h"

namespace tavrel {
namespace {

// The child's code is read as a signed 32-bit number and then held to 0..255: 300 becomes 255,
// while 0xC0000005 is negative and becomes 0.
TEST(LauncherExitCode, ReadsSignedAndClamps) {
  const struct {
    uint32_t child;
    int want;
  } cases[] = {
      {0, 0},           {3, 3},           {255, 255},
      {256, 255},       {300, 255},       {0x7FFFFFFF, 255},
      {0x80000000u, 0}, {0xC0000005u, 0}, {0xFFFFFFFFu, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(launcher_exit_code(c.child), c.want) << c.child;
  }
}

// The first word has its own rule: quotes only switch quoting on and off, and backslashes are
// plain characters. In later words backslashes matter only before a quote: two give one and the
// quote still switches, three give one and a literal quote. Inside quotes, "" stands for one quote
// and quoting goes on.
TEST(SplitCommandLine, FollowsTheRuntimeConvention) {
  using Words = std::vector<std::u16string>;
  const struct {
    std::u16string line;
    Words want;
  } cases[] = {
      {u"", {}},
      {u"prog", {u"prog"}},
      {u"\"C:\\Program Files\\T.exe\" a", {u"C:\\Program Files\\T.exe", u"a"}},
      {u"C:\\a\\\"b c\"\\ x", {u"C:\\a\\b c\\", u"x"}},  // the program path keeps backslashes
      {u"p  a\t\tb ", {u"p", u"a", u"b"}},
      {u"p \"\"", {u"p", u""}},
      {u"p \"a b\" c", {u"p", u"a b", u"c"}},
      {u"p a\\\\\\\"b", {u"p", u"a\\\"b"}},    // 3 backslashes + quote
      {u"p a\\\\\"b c\"", {u"p", u"a\\b c"}},  // 2 backslashes + quote
      {u"p a\\\\b", {u"p", u"a\\\\b"}},
      {u"p \"a\"\"b\" c", {u"p", u"a\"b", u"c"}},  // "" inside quotes
      {u"p \"a\"\"\nb\" c", {u"p", u"a\"\nb", u"c"}},
      {u"p a\"b\"c", {u"p", u"abc"}},
      {u"p \"unclosed arg", {u"p", u"unclosed arg"}},
      {u"p \xD800x", {u"p", u"\xD800x"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(split_command_line(c.line), c.want);
  }
}

// Quotes go around an argument only if it is empty or holds a space or a tab; a line feed needs
// none. Backslashes are doubled only before a quote, the closing one included: "C:\dir with
// space\" gets two at its end, while "end\\" stays as it is.
TEST(QuoteArgument, EveryArgumentSurvivesTheRoundTrip) {
  const struct {
    std::u16string argument;
    std::u16string want;
  } cases[] = {
      {u"plain", u"plain"},
      {u"", u"\"\""},
      {u"a b", u"\"a b\""},
      {u"a\tb", u"\"a\tb\""},
      {u"a\"b", u"a\\\"b"},
      {u"a\\\"b", u"a\\\\\\\"b"},
      {u"a\\b", u"a\\b"},
      {u"C:\\dir with space\\", u"\"C:\\dir with space\\\\\""},
      {u"end\\\\", u"end\\\\"},
      {u"\"", u"\\\""},
      {u"\xDC00 lone", u"\"\xDC00 lone\""},
      {u"a\"\"\nb", u"a\\\"\\\"\nb"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quote_argument(c.argument), c.want);
    // The leading p takes the place of the program, whose splitting rule differs, so the argument
    // is read by the rule for arguments.
    const auto words = split_command_line(u"p " + quote_argument(c.argument));
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[1], c.argument);
  }
  // An empty argument, one ending in a backslash and an unpaired surrogate stand among others
  // here, so a quoting error in one would also shift or merge its neighbours.
  const std::vector<std::u16string> all = {u"", u"a b", u"x\\", u"\"q\"", u"\xD83D", u"\\\\"};
  auto words = split_command_line(program_command_line(u"C:\\T\\tavrel-cli.exe", all));
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words.front(), u"C:\\T\\tavrel-cli.exe");
  words.erase(words.begin());
  EXPECT_EQ(words, all);
}

class RunLauncherTest : public testing::Test {
 protected:
  // Sets up an installation with one complete version, so run() succeeds unless a test takes
  // something away or arms a fault.
  void SetUp() override {
    world.process.path = "C:\\Program Files\\Tavrel\\Tavrel.exe";
    world.files.add_folder("C:\\Program Files\\Tavrel");
    world.files.add_folder("C:\\Program Files\\Tavrel\\versions");
    world.files.add_folder("C:\\Program Files\\Tavrel\\versions\\1.0");
    world.files.add_file(kProgram);
  }
  int run() {
    Platform p = world.platform();
    // Messages add up over several runs in one test; a test that checks each run has to clear them
    // in between.
    return run_launcher(p, [this](const std::string& line) { messages.push_back(line); });
  }
  static constexpr const char* kProgram =
      "C:\\Program Files\\Tavrel\\versions\\1.0\\tavrel-cli.exe";
  memory::World world;
  std::vector<std::string> messages;
};

TEST_F(RunLauncherTest, PassesItsArgumentsOnAndEndsWithTheChildsCode) {
  // An argument with a space, an unpaired surrogate and an empty argument: each would be lost or
  // changed by joining without quotes or by going through UTF-8.
  world.process.line = u"\"C:\\Program Files\\Tavrel\\Tavrel.exe\" \"C:\\x y\\a.pdf\" \xD800 \"\"";
  world.processes.exit_code = 300;
  EXPECT_EQ(run(), 255);
  ASSERT_EQ(world.processes.runs.size(), 1u);
  EXPECT_EQ(world.processes.runs[0].program, kProgram);
  // Only the program word is replaced; the launcher's own path must not reach the child as an
  // argument.
  EXPECT_EQ(world.processes.runs[0].command_line,
            u"\"C:\\Program Files\\Tavrel\\versions\\1.0\\tavrel-cli.exe\" \"C:\\x y\\a.pdf\" "
            u"\xD800 \"\"");
  EXPECT_TRUE(messages.empty());
}

// The cases share one world, so their order matters: an armed fault fails one call and is gone,
// but the removed program stays away. That case therefore comes last.
TEST_F(RunLauncherTest, EachFailureIsOneMessageAndCodeOne) {
  const std::string versions = "C:\\Program Files\\Tavrel\\versions";
  enum class Fault { kProgramPath, kRunAndWait, kNoProgram };
  const struct {
    Fault fault;
    std::string want;
  } cases[] = {
      {Fault::kProgramPath,
       "tavrel: couldn't find where Tavrel is installed: injected failure (os error 5)"},
      {Fault::kRunAndWait,
       concat("tavrel: couldn't start ", kProgram, ": injected failure (os error 5)")},
      {Fault::kNoProgram,
       concat("tavrel: no version with the command line was found in ", versions, ".")},
  };
  for (const auto& c : cases) {
    messages.clear();
    switch (c.fault) {
      case Fault::kProgramPath:
        world.process.faults.arm(memory::ProcessOp::kProgramPath, 5);
        break;
      case Fault::kRunAndWait:
        world.processes.faults.arm(memory::ProcessesOp::kRunAndWait, 5);
        break;
      case Fault::kNoProgram:
        ASSERT_TRUE(world.files.remove_file(kProgram));
        break;
    }
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(messages, std::vector<std::string>{c.want});
  }
  // A start that fails isn't recorded as a run, so no case may leave one behind.
  EXPECT_TRUE(world.processes.runs.empty());
}

// With no version to start, the launcher stops before it asks for its command line. Once the
// program is back, one run reads it exactly once.
TEST_F(RunLauncherTest, ReadsItsCommandLineOnlyAfterChoosingTheVersion) {
  ASSERT_TRUE(world.files.remove_file(kProgram));
  EXPECT_EQ(run(), 1);
  EXPECT_TRUE(world.process.command_line_reads() == 0);
  world.files.add_file(kProgram);
  world.process.line = u"Tavrel.exe";
  EXPECT_EQ(run(), 0);
  EXPECT_EQ(world.process.command_line_reads(), 1);
  // Without arguments the line is just the program in quotes, with no space after it. The quotes
  // are there because the path holds spaces.
  EXPECT_EQ(world.processes.runs.at(0).command_line, u"\"" + utf16_from_utf8(kProgram) + u"\"");
}

}  // namespace
}  // namespace tavrel
