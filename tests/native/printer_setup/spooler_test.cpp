#include "printer_setup/spooler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/commandline.h"
#include "setup_world.h"

namespace tavrel {
namespace {

using memory::SpoolerOp;
using testing::ElementsAre;
using testing_support::kPowerShell;

class SpoolerObjects : public testing::Test, public testing_support::SetupWorld {};

// Nothing is trimmed before comparing: a trailing blank or no-break space (bytes C2 A0) makes a
// different name. Ports and drivers accept other ASCII case, while the monitor must match byte for
// byte.
TEST(SpoolerNames, PortsAndDriversIgnoreAsciiCaseOnlyAndTheMonitorMatchesExactly) {
  const struct {
    const char* listed;
    bool port;     // as the product port
    bool driver;   // as the PDF driver
    bool monitor;  // as the old monitor
  } cases[] = {
      {"\\\\.\\pipe\\Tavrel", true, false, false},
      {"\\\\.\\PIPE\\TAVREL", true, false, false},
      {"\\\\.\\pipe\\Tavre", false, false, false},
      {"\\\\.\\pipe\\Tavrell", false, false, false},
      {"\\\\.\\pipe\\Tavrel ", false, false, false},
      {"\\\\.\\pipe\\Tavrel\xC2\xA0", false, false, false},
      {"Microsoft Print To PDF", false, true, false},
      {"MICROSOFT PRINT TO PDF", false, true, false},
      {"Microsoft Print To PD", false, false, false},
      {"Microsoft Print To PDFs", false, false, false},
      {"Microsoft Print\xC2\xA0To PDF", false, false, false},
      // A Kelvin sign folds to "k" under Unicode case rules, not ASCII ones.
      {"\\\\.\\pipe\\Tavrel\xE2\x84\xAA", false, false, false},
      {"Tavrel Port", false, false, true},
      {"tavrel port", false, false, false},
      {"Tavrel Port ", false, false, false},
      {"TAVREL PORT", false, false, false},
  };
  for (const auto& c : cases) {
    // Each name goes through all three matchers, which also shows that a name meant for one is
    // refused by the other two.
    EXPECT_EQ(port_name_matches(c.listed, kProductPort), c.port) << c.listed;
    EXPECT_EQ(driver_name_matches(c.listed), c.driver) << c.listed;
    EXPECT_EQ(monitor_name_matches(c.listed), c.monitor) << c.listed;
  }
}

TEST(SpoolerNames, TheCommandTexts) {
  EXPECT_EQ(add_port_command(kProductPort),
            "Add-PrinterPort -Name '\\\\.\\pipe\\Tavrel' -ErrorAction Stop");
  EXPECT_EQ(add_printer_command(),
            "Add-Printer -Name 'Tavrel' -DriverName 'Microsoft Print To PDF' -PortName "
            "'\\\\.\\pipe\\Tavrel' -Comment 'Prints to a PDF and opens it in Tavrel' -ErrorAction "
            "Stop");
  EXPECT_EQ(remove_port_command(kTestPort),
            "Remove-PrinterPort -Name '\\\\.\\pipe\\TavrelTest' -ErrorAction Stop");
}

// Backslashes are doubled only where a quote follows, the closing one included: "end \" with its
// blank is enclosed and ends in two backslashes, while "end\" has no blank, isn't enclosed and
// keeps its single one.
TEST(ChildCommandLine, QuotesEveryArgumentThatNeedsItAndSplitsBackUnchanged) {
  const struct {
    std::u16string argument;
    std::u16string written;
  } cases[] = {
      {u"plain", u"plain"},
      {u"", u"\"\""},
      {u"two words", u"\"two words\""},
      {u"tab\there", u"\"tab\there\""},
      // Holding a quote but no blank: quoted too, so it stays one argument.
      {u"a\"b", u"\"a\\\"b\""},
      {u"\"", u"\"\\\"\""},
      {u"back\\\"slash", u"\"back\\\\\\\"slash\""},
      {u"end\\", u"end\\"},
      {u"end \\", u"\"end \\\\\""},
      {u"in\\\\ x", u"\"in\\\\ x\""},
      {u"end x\\\\", u"\"end x\\\\\\\\\""},
      {u"mid\\dle", u"mid\\dle"},
      {u"Add-PrinterPort -Name '\\\\.\\pipe\\Tavrel' -ErrorAction Stop",
       u"\"Add-PrinterPort -Name '\\\\.\\pipe\\Tavrel' -ErrorAction Stop\""},
  };
  for (const auto& c : cases) {
    // The argument "first" stands between the program and the tested one, so the separating blanks
    // are checked as well.
    const std::u16string line = child_command_line("C:\\P\\p.exe", {u"first", c.argument});
    EXPECT_EQ(line, u"\"C:\\P\\p.exe\" first " + c.written) << utf8_from_utf16(c.argument);
    // The round trip is the rule that matters: whatever the quoting looks like, the started
    // program must see the argument unchanged.
    EXPECT_THAT(split_command_line(line), ElementsAre(u"C:\\P\\p.exe", u"first", c.argument))
        << utf8_from_utf16(c.argument);
  }
}

// By default quote_argument escapes a quote but encloses nothing when there is no blank. The
// kEmptyBlankOrQuote form encloses it too, as child_command_line does.
TEST(ChildCommandLine, TheLaunchersFormStillLeavesABareQuoteUnenclosed) {
  EXPECT_EQ(quote_argument(u"a\"b"), u"a\\\"b");
  EXPECT_EQ(quote_argument(u"a\"b", Enclose::kEmptyBlankOrQuote), u"\"a\\\"b\"");
}

// White space is cut by code point at both ends only, so the line end between two lines stays.
// Bytes that aren't UTF-8 become U+FFFD; the cut-off sequence E2 80 gives one replacement, not
// two.
TEST(ErrorOutput, IsDecodedWithReplacementsAndTrimmedByUnicodeWhiteSpace) {
  const struct {
    std::string bytes;
    std::string want;
  } cases[] = {
      {"", ""},
      {" \t\r\n\v\f", ""},
      {"  text\r\n", "text"},
      {"\xC2\x85\xC2\xA0text\xE3\x80\x80\xE2\x80\xA8", "text"},
      {"\xE2\x80\x8Btext", "\xE2\x80\x8Btext"},  // zero-width space is not White_Space
      {"line one\r\nline two\r\n", "line one\r\nline two"},
      {"bad \xFF byte", "bad \xEF\xBF\xBD byte"},
      {"\xE2\x80 cut", "\xEF\xBF\xBD cut"},
      {"\xEF\xBB\xBFwith bom", "\xEF\xBB\xBFwith bom"},  // U+FEFF is no White_Space either
  };
  for (const auto& c : cases) EXPECT_EQ(error_output_text(c.bytes), c.want) << c.bytes;
}

TEST_F(SpoolerObjects, PowerShellGetsItsSixArgumentsFromTheSystemFolder) {
  ASSERT_TRUE(run_powershell(platform, add_port_command(kProductPort)));
  ASSERT_EQ(world.processes.started.size(), 1u);
  EXPECT_EQ(world.processes.started[0].program, kPowerShell);
  // Splitting gives seven words, the program and its six arguments. The command text is full of
  // blanks and must still come back as a single last word.
  EXPECT_THAT(split_command_line(world.processes.started[0].command_line),
              ElementsAre(utf16_from_utf8(kPowerShell), u"-NoProfile", u"-NonInteractive",
                          u"-ExecutionPolicy", u"Bypass", u"-Command",
                          utf16_from_utf8(add_port_command(kProductPort))));
}

// Error output alone is no failure: with exit code 0 the run succeeds and the warning is dropped.
// With any other code in the table the run fails, even when there is no text to report.
TEST_F(SpoolerObjects, PowerShellsExitCodeDecidesAndItsErrorOutputIsTheText) {
  const struct {
    const char* name;
    uint32_t exit_code;
    std::string error;
    bool success;
    std::string text;
  } cases[] = {
      {"0 with error output", 0, "warning: something\r\n", true, ""},
      {"1 with none", 1, "", false, ""},
      {"1 with text", 1, "  Remove-PrinterPort : in use\r\n", false, "Remove-PrinterPort : in use"},
      {"a crash code", 0xC0000005, "x", false, "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld fresh;
    fresh.world.processes.on_run = [&](const std::string&, const std::u16string&) {
      return OsResult<CapturedRun>(CapturedRun{c.exit_code, "ignored output", c.error});
    };
    const Status ran = run_powershell(fresh.platform, "Get-Anything");
    EXPECT_EQ(ran.has_value(), c.success);
    if (!ran) {
      EXPECT_EQ(ran.error(), c.text);
    }
  }
}

TEST_F(SpoolerObjects, APowerShellThatCannotStartGivesTheStartsError) {
  // The start itself fails here, so there is no exit code or error output and the system's error
  // becomes the text.
  world.processes.faults.arm(memory::ProcessesOp::kRunCaptured, 2);
  const Status ran = run_powershell(platform, "x");
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "injected failure (os error 2)");
}

TEST_F(SpoolerObjects, WithoutASystemFolderNothingIsStarted) {
  world.environment.set_system_dir("");
  const Status ran = run_powershell(platform, "x");
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "the system folder couldn't be found to start PowerShell");
  turn_on_pdf_driver(platform);
  // A file with the library's bare name. It would be deleted if the missing system folder left
  // only a relative path, so its survival shows that the removal was skipped.
  world.files.add_file("tavrel_port.dll", "relative");
  remove_old_port_monitor(platform);
  EXPECT_TRUE(world.processes.started.empty());
  EXPECT_TRUE(world.files.exists("tavrel_port.dll"));
}

TEST_F(SpoolerObjects, DismGetsItsArgumentsAndNothingAboutItCounts) {
  dism_exit_code = 87;
  turn_on_pdf_driver(platform);
  EXPECT_THAT(dism_words,
              ElementsAre(u"C:\\Windows\\system32\\dism.exe", u"/online", u"/enable-feature",
                          u"/featurename:Printing-PrintToPDFServices-Features", u"/all",
                          u"/norestart", u"/quiet"));
  EXPECT_TRUE(pdf_driver_installed(platform));
}

TEST_F(SpoolerObjects, AFailingListingReadsAsNotThere) {
  add_spooler_pieces();
  // Each fault hits one listing. The first pair of questions therefore answers no, and the second
  // pair answers yes on the same unchanged machine.
  world.spooler.faults.arm(SpoolerOp::kPortNames, 1722);
  world.spooler.faults.arm(SpoolerOp::kDriverNames, 1722);
  EXPECT_FALSE(port_exists(platform, kProductPort));
  EXPECT_FALSE(pdf_driver_installed(platform));
  EXPECT_TRUE(port_exists(platform, kProductPort));
  EXPECT_TRUE(pdf_driver_installed(platform));
}

// A port that isn't there counts as removed: success without a PowerShell run or a pause.
TEST_F(SpoolerObjects, APortNotListedIsNotRemoved) {
  EXPECT_TRUE(remove_port_if_present(platform, kTestPort));
  EXPECT_TRUE(world.processes.started.empty());
  EXPECT_EQ(world.clock.sleeps(), 0);
}

TEST_F(SpoolerObjects, APortIsRemovedWithOneRunWhenThatWorks) {
  world.spooler.ports.push_back(kTestPort);
  EXPECT_TRUE(remove_port_if_present(platform, kTestPort));
  EXPECT_THAT(trail_of("run "), ElementsAre("run powershell " + remove_port_command(kTestPort)));
  EXPECT_FALSE(world.spooler.has_port(kTestPort));
  EXPECT_EQ(world.clock.sleeps(), 0);
}

TEST_F(SpoolerObjects, APortRemovalTriesFiveTimesWithAPauseAfterEachAndKeepsTheLastText) {
  world.spooler.ports.push_back(kProductPort);
  int runs = 0;
  // The handler never touches the spooler, so the port stays. Numbering the texts shows which
  // run's error is returned: "in use 5" is the last.
  world.processes.on_run = [&](const std::string&, const std::u16string&) {
    ++runs;
    return OsResult<CapturedRun>(CapturedRun{1, "", concat("in use ", runs)});
  };
  std::vector<uint32_t> pauses;
  world.clock.on_sleep = [&](uint32_t ms) { pauses.push_back(ms); };
  const Status removed = remove_port_if_present(platform, kProductPort);
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), "in use 5");
  EXPECT_EQ(runs, 5);
  // Five pauses for five tries: the wait of 1000 ms also follows the last failure.
  EXPECT_THAT(pauses, ElementsAre(1000, 1000, 1000, 1000, 1000));
  EXPECT_THAT(trail_of("spooler ports"), ElementsAre("spooler ports"));  // listed once
}

TEST_F(SpoolerObjects, APortRemovalThatWorksOnTheThirdTryStopsThere) {
  world.spooler.ports.push_back(kProductPort);
  int runs = 0;
  world.processes.on_run = [&](const std::string&, const std::u16string&) {
    ++runs;
    // Runs one and two fail and are each followed by a pause; run three succeeds without one,
    // which gives two sleeps. The port is still listed here, so success comes from the exit code
    // alone.
    return OsResult<CapturedRun>(CapturedRun{runs == 3 ? 0u : 1u, "", "busy"});
  };
  EXPECT_TRUE(remove_port_if_present(platform, kProductPort));
  EXPECT_EQ(runs, 3);
  EXPECT_EQ(world.clock.sleeps(), 2);
}

TEST_F(SpoolerObjects, TheOldMonitorGoesOnlyByItsExactNameAndItsLibraryAlways) {
  const std::string library = "C:\\Windows\\system32\\tavrel_port.dll";
  const struct {
    const char* name;
    std::vector<std::string> monitors;
    bool deleted;
  } cases[] = {
      {"listed", {"Local Port", "Tavrel Port"}, true},
      {"other case", {"Local Port", "tavrel port"}, false},
      {"absent", {"Local Port"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetupWorld fresh;
    fresh.world.spooler.monitors = c.monitors;
    fresh.world.files.add_file(library, "old");
    // The library must go even when it is marked read-only.
    fresh.world.files.set_read_only(library);
    remove_old_port_monitor(fresh.platform);
    // Only the deletion of the monitor depends on the listing. The library is removed in all three
    // rows, also when the monitor is absent or spelled in another case.
    EXPECT_EQ(!fresh.trail_of("spooler delete monitor Tavrel Port").empty(), c.deleted);
    EXPECT_FALSE(fresh.world.files.exists(library));
  }
}

TEST_F(SpoolerObjects, TheOldMonitorsFailuresAreSwallowed) {
  const std::string library = "C:\\Windows\\system32\\tavrel_port.dll";
  world.spooler.monitors.push_back("Tavrel Port");
  world.spooler.faults.arm(SpoolerOp::kDeleteMonitor, 3000);
  world.files.add_file(library, "in use");
  // Both steps fail in the first call, so the library is still there afterwards.
  world.files.faults.arm(memory::FilesOp::kRemoveFileEvenReadOnly, 32);
  remove_old_port_monitor(platform);  // nothing to see but that it returns
  EXPECT_TRUE(world.files.exists(library));
  // The file fault was spent by the first call. Now only the listing fails, and the library's
  // removal must not depend on it.
  world.spooler.faults.arm(SpoolerOp::kMonitorNames, 5);
  remove_old_port_monitor(platform);
  EXPECT_FALSE(world.files.exists(library));  // still deleted without a listing
}

TEST_F(SpoolerObjects, ThePrinterOpensWithoutDefaultsOrWithTheAccessAsked) {
  // The printer doesn't exist yet, so the open fails and gives null; the trail records that try as
  // failed.
  EXPECT_EQ(open_printer_with_access(platform, 0), nullptr);
  add_spooler_pieces();
  EXPECT_NE(open_printer_with_access(platform, 0), nullptr);
  EXPECT_NE(open_printer_with_access(platform, kPrinterAllAccess), nullptr);
  EXPECT_THAT(trail_of("spooler open"),
              ElementsAre("spooler open Tavrel 0 failed", "spooler open Tavrel 0",
                          concat("spooler open Tavrel ", kPrinterAllAccess)));
  // The handles above are temporaries that end with their statements, so none may still be open.
  EXPECT_EQ(world.spooler.open_printers(), 0);
}

}  // namespace
}  // namespace tavrel
