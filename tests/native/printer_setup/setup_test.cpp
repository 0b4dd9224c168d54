/*
 * Runs the setup program's entry point, setup_main, on in-memory machines and checks its exit
 * code, standard output and standard error. run_setup stores a raw command line in the machine's
 * process and gathers the written bytes into a Console. The fixture is itself a SetupWorld, so a
 * test can change its own machine before calling run, while tests that loop over cases build a
 * fresh machine per row. The last test checks the command table and its lookup without a machine.
 */
#include "printer_setup/setup.h"

#include <gtest/gtest.h>

#include "setup_world.h"

namespace tavrel {
namespace {

// What the program wrote and how it ended.
struct Console {
  int exit_code = -1;
  std::string output;
  std::string error;
};

// Runs the setup program on `machine` with the command line.
Console run_setup(testing_support::SetupWorld& machine, std::u16string line) {
  // setup_main reads the line from the process, so it must be stored before the call. It is the
  // raw line, program name and quotes included, because splitting it is part of what is tested.
  machine.world.process.line = std::move(line);
  Console console;
  // Appends, so a text written in several pieces still arrives whole.
  console.exit_code = setup_main(machine.platform, [&](Stream stream, std::string_view bytes) {
    (stream == Stream::kOutput ? console.output : console.error) += bytes;
  });
  return console;
}

class SetupMain : public testing::Test, public testing_support::SetupWorld {
 protected:
  Console run(std::u16string line) { return run_setup(*this, std::move(line)); }
};

// The first argument decides, compared after its quotes are taken off, with case and blanks
// counting. Words after it are ignored, but an empty argument before it is not skipped.
TEST_F(SetupMain, OnlyTheExactWordInstallRunsInstall) {
  const std::string usage =
      "Use: tavrel-printer-setup install | uninstall | stop | status | check-folder FOLDER\n";
  const struct {
    std::u16string line;
    bool installs;
  } cases[] = {
      {u"setup.exe install", true},
      {u"\"C:\\Program Files\\x\\setup.exe\" install more words", true},
      {u"setup.exe \"install\"", true},
      {u"", false},
      {u"setup.exe", false},
      {u"setup.exe Install", false},
      {u"setup.exe INSTALL", false},
      {u"setup.exe \"install \"", false},
      {u"setup.exe \" install\"", false},
      {u"setup.exe installs", false},
      {u"setup.exe instal", false},
      {u"setup.exe \"\" install", false},
      {u"setup.exe uninstall-it", false},
      {u"setup.exe help", false},
      {u"install", false},  // the program's own name is never the word
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8_from_utf16(c.line));
    // An install leaves a port and a printer behind, so a shared machine would no longer be a bare
    // one for the next row.
    SetupWorld fresh;
    const auto [code, out, err] = run_setup(fresh, c.line);
    if (c.installs) {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(out, "The Tavrel printer is ready (the printer was added).\n");
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(code, 1);
      EXPECT_EQ(err, usage);
      EXPECT_EQ(out, "");
      EXPECT_TRUE(fresh.trail.empty());  // nothing was looked at or changed
    }
  }
}

TEST_F(SetupMain, TheDllSearchIsRestrictedBeforeTheCommandLineIsRead) {
  run(u"setup.exe");
  ASSERT_GE(world.process.calls().size(), 2u);
  EXPECT_EQ(world.process.calls()[0], "restrict_dll_search");
  EXPECT_EQ(world.process.calls()[1], "command_line");
}

TEST_F(SetupMain, AFailureTextGoesWholeToStandardErrorWithOneLineFeed) {
  add_port = {1, "first line\r\nsecond line\r\n"};
  const Console console = run(u"setup.exe install");
  EXPECT_EQ(console.exit_code, 1);
  EXPECT_EQ(console.error, "the Tavrel port couldn't be added: first line\r\nsecond line\n");
  EXPECT_EQ(console.output, "");
}

TEST_F(SetupMain, EachWordRunsItsOwnCommand) {
  const struct {
    std::u16string line;
    int exit_code;
    std::string output;
  } cases[] = {
      {u"setup.exe uninstall", 0, "The Tavrel printer wasn't installed.\n"},
      {u"setup.exe stop extra", 0, "The Tavrel Print Service is stopped.\n"},
      {u"setup.exe check-folder", 0, " isn't there yet\n"},
      {u"setup.exe check-folder C:\\none more", 0, "C:\\none isn't there yet\n"},
      {u"setup.exe check-folder \"\"", 0, " isn't there yet\n"},
      // An unpaired surrogate in FOLDER is shown as U+FFFD.
      {u"setup.exe check-folder C:\\a\xD800"
       u"b",
       0, "C:\\a\uFFFDb isn't there yet\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(utf8_from_utf16(c.line));
    SetupWorld fresh;
    const auto [code, out, err] = run_setup(fresh, c.line);
    EXPECT_EQ(code, c.exit_code);
    EXPECT_EQ(out, c.output);
    EXPECT_EQ(err, "");
  }
}

TEST_F(SetupMain, CheckFolderTakesTheNextArgumentAsTypedAndReportsOnStandardError) {
  world.files.add_folder("C:\\Shared Folder");
  world.security.set("C:\\Shared Folder", "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FW;;;BU)");
  const Console console = run(u"setup.exe check-folder \"C:\\Shared Folder\" C:\\other");
  EXPECT_EQ(console.exit_code, 1);
  EXPECT_EQ(console.error, "C:\\Shared Folder: can be changed by Users (BU)\n");
  EXPECT_EQ(console.output, "");

  // Replaces the descriptor that let Users write, so the same folder now passes.
  world.security.set("C:\\Shared Folder", "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)");
  const Console clean = run(u"setup.exe check-folder \"C:\\Shared Folder\"");
  EXPECT_EQ(clean.exit_code, 0);
  EXPECT_EQ(clean.output, "only administrators can change C:\\Shared Folder\n");
}

TEST(SetupCommands, TheTableHoldsTheFiveWordsInTheUsagesOrder) {
  std::vector<std::string> words;
  for (const SetupCommand& command : setup_commands()) words.emplace_back(command.word);
  EXPECT_EQ(words,
            (std::vector<std::string>{"install", "uninstall", "stop", "status", "check-folder"}));
  EXPECT_NE(find_setup_command("check-folder"), nullptr);
  EXPECT_EQ(find_setup_command("check-folde"), nullptr);
  // The view is five bytes long with the zero byte inside it, so a comparison that stopped at the
  // zero would take it for "stop".
  EXPECT_EQ(find_setup_command(std::string_view("stop\0", 5)), nullptr);
}

}  // namespace
}  // namespace tavrel
