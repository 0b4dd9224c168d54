// The setup program's Windows side under Wine: the shipped program's refusal,
// PowerShell and DISM runs through the stand-in copied over the prefix's own,
// the spooler listings and objects, and the OS error text.
#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <winspool.h>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/platform.h"
#include "platform/win32/spooler.h"
#include "printer_setup/spooler.h"
#include "tests/wine/support/install.h"
#include "tests/wine/support/tools.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

using testing::Contains;
using testing::ElementsAreArray;
using testing::EndsWith;
using testing::StartsWith;

bool write_file(const std::wstring& path, const std::string& bytes) {
  win32::FileHandle file(
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
  DWORD wrote = 0;
  // A failed open stops here before WriteFile is reached. Comparing the count with the full size
  // makes a short write a failure too.
  return file &&
         WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr) &&
         wrote == bytes.size();
}

// Asks only for connect and query rights. False means that the service couldn't be opened, which
// covers a missing service as well as a service manager that refused the connection.
bool print_service_registered() {
  win32::ServiceHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
  if (!manager) return false;
  win32::ServiceHandle service(OpenServiceW(manager.get(), L"TavrelPrint", SERVICE_QUERY_STATUS));
  return static_cast<bool>(service);
}

// `arguments` is joined straight onto the closing quote of the program path, so it must be empty
// or bring its own leading blank, as L" install" does.
std::optional<wine_test::Finished> run_shipped_setup(const std::wstring& arguments,
                                                     const std::wstring& error_file) {
  const std::wstring program = win32::wide(wine_test::program("tavrel-printer-setup.exe"));
  return wine_test::run_to_end(program, L"\"" + program + L"\"" + arguments, error_file);
}

TEST(WineSetupProgram, WithoutACommandWordGivesTheUsageWithOneLineFeed) {
  const std::wstring folder = wine_test::scratch_folder("setup-usage");
  // Near misses: no word at all, a capital letter, a trailing blank kept inside the quotes, and a
  // word one letter short. Each must be refused, so the command word is neither trimmed,
  // case-folded nor completed.
  for (const wchar_t* arguments : {L"", L" Install", L" \"install \"", L" uninstal"}) {
    const auto finished = run_shipped_setup(arguments, folder + L"\\err.txt");
    ASSERT_TRUE(finished.has_value());
    EXPECT_EQ(finished->exit_code, 1u);
    // Compared as a whole, so a carriage return before the line feed or a second line feed would
    // fail here.
    EXPECT_EQ(finished->error_output,
              "Use: tavrel-printer-setup install | uninstall | stop | status | check-folder "
              "FOLDER\n");
  }
  wine_test::remove_tree(folder);
}

TEST(WineSetupProgram, RefusesToInstallWhereItsOwnerCanChangeItAndRegistersNothing) {
  // With the service already there, the closing check that nothing was registered would prove
  // nothing, so the test stops at once.
  ASSERT_FALSE(print_service_registered()) << "a TavrelPrint service is left from elsewhere";
  const std::wstring folder = wine_test::scratch_folder("setup-refuse");
  const auto finished = run_shipped_setup(L" install", folder + L"\\err.txt");
  // Removed before the assertions, because a failed ASSERT leaves the test; the error text has
  // already been read into `finished`.
  wine_test::remove_tree(folder);
  ASSERT_TRUE(finished.has_value());
  EXPECT_EQ(finished->exit_code, 1u);
  const std::string program = wine_test::program("tavrel-print-service.exe");
  // Only the two ends of the message are pinned. The wording between "its owner, " and the final
  // advice may vary with the machine's accounts and folders.
  EXPECT_THAT(finished->error_output,
              StartsWith("The Tavrel printer wasn't added: its service runs with system rights, "
                         "and here other users could replace its program.\n" +
                         program + " can be changed by its owner, "));
  EXPECT_THAT(finished->error_output,
              EndsWith("\nInstall Tavrel in Program Files, or let only administrators write to "
                       "its folder, then run this again.\n"));
  EXPECT_FALSE(print_service_registered());
}

class WinePowerShell : public testing::Test {
 protected:
  wine_test::ReplacedTool tool{wine_test::powershell_exe()};
  Platform platform = win32::platform();
};

TEST_F(WinePowerShell, GetsExactlyItsSixArgumentsAndAnEmptyInput) {
  ASSERT_TRUE(tool.ok());
  ASSERT_TRUE(tool.set("exit=0\n"));
  // A command that holds quotes, backslashes and blanks.
  const std::string command = "Write-Output \"a \\\" b\" 'c:\\x\\' \\\\";
  // Once C++ has read the literal, the command has a backslash right before a quote and two more
  // at its end. Those are the places where Windows argument parsing may take backslashes as
  // escapes, so faulty quoting would show up as a changed argument.
  ASSERT_TRUE(run_powershell(platform, command));
  const auto arguments = tool.arguments();
  ASSERT_TRUE(arguments.has_value());
  // The expected list comes from the product's own powershell_arguments, so this checks that the
  // arguments survive the trip through one command line, not which arguments they are.
  EXPECT_THAT(*arguments, ElementsAreArray(powershell_arguments(command)));
  EXPECT_EQ(tool.input_bytes(), "0");
}

TEST_F(WinePowerShell, ItsExitCodeDecidesAndItsErrorOutputIsTheText) {
  ASSERT_TRUE(tool.ok());
  // The rows separate the exit code from the text: code 0 succeeds despite error output, and code
  // 1 fails even with none. In the last row the leading blanks and the line ends are gone from the
  // expected text, while the blanks around the colon stay.
  const struct {
    const char* settings;
    bool success;
    const char* text;
  } cases[] = {
      {"exit=0\nerr=a warning only\n", true, ""},
      {"exit=1\n", false, ""},
      {"exit=1\nerr=  Add-PrinterPort : denied\r\n\r\n", false, "Add-PrinterPort : denied"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.settings);
    ASSERT_TRUE(tool.set(c.settings));
    const Status ran = run_powershell(platform, "Get-Printer");
    EXPECT_EQ(ran.has_value(), c.success);
    if (!ran) {
      EXPECT_EQ(ran.error(), c.text);
    }
  }
}

TEST_F(WinePowerShell, MegabytesOnBothStreamsAreReadWithoutDeadlock) {
  ASSERT_TRUE(tool.ok());
  // Eight MiB on each stream is far more than a pipe holds, so a parent that emptied one stream
  // before touching the other would block for good along with the child. The exit code must be
  // nonzero, since the error text is only visible in a failed Status.
  ASSERT_TRUE(tool.set("exit=3\nout_bytes=8388608\nerr_bytes=8388608\nerr=the end\n"));
  const Status ran = run_powershell(platform, "Get-Printer");
  ASSERT_FALSE(ran);
  // The filler is followed by "the end", seven characters, so 8388608 + 7 = 8388615 bytes show
  // that nothing was cut off.
  EXPECT_EQ(ran.error().size(), 8388608u + 7u);
  EXPECT_EQ(ran.error().substr(0, 5), "eeeee");
  EXPECT_THAT(ran.error(), EndsWith("the end"));
}

TEST(WineDism, GetsItsArgumentsAndAnEmptyInputAndTheDriverIsAskedAgain) {
  wine_test::ReplacedTool tool{wine_test::dism_exe()};
  ASSERT_TRUE(tool.ok());
  // Without it Wine runs its own dism.exe whatever lies at the path; Wine
  // reads it from the environment it was started with (the build sets it
  // for these tests).
  wchar_t overrides[256] = {};
  GetEnvironmentVariableW(L"WINEDLLOVERRIDES", overrides, 256);
  if (std::wstring_view(overrides).find(L"dism.exe=n") == std::wstring_view::npos) {
    GTEST_SKIP() << "WINEDLLOVERRIDES=dism.exe=n is not set, so Wine's own dism.exe would run";
  }
  // A failing exit code with three million bytes on each stream. The test looks at no result of
  // the call below; what counts is the driver list, asked again at the end.
  ASSERT_TRUE(tool.set("exit=87\nout_bytes=3000000\nerr_bytes=3000000\n"));
  Platform platform = win32::platform();
  turn_on_pdf_driver(platform);
  const auto arguments = tool.arguments();
  ASSERT_TRUE(arguments.has_value());
  EXPECT_THAT(*arguments, ElementsAreArray(dism_arguments()));
  EXPECT_EQ(tool.input_bytes(), "0");
  // The stand-in only wrote: Wine's spooler still lists no such driver.
  EXPECT_FALSE(pdf_driver_installed(platform));
}

// Ports and printers a test made through the calls Wine has, removed again.
class WineSpoolerObjects : public testing::Test {
 protected:
  void TearDown() override {
    // The printer goes before the ports, because the spooler won't delete a port that a printer
    // still uses. A test that made no printer fails the open and goes straight on to the ports.
    if (HANDLE printer = nullptr; OpenPrinterW(printer_name.data(), &printer, nullptr)) {
      DeletePrinter(printer);
      ClosePrinter(printer);
    }
    // The results are ignored, since a test may have made one of these ports, both or neither.
    for (std::wstring port : {win32::wide(kTestPort), win32::wide(kProductPort)}) {
      DeletePortW(nullptr, nullptr, port.data());
    }
    DeleteFileW(library.c_str());
  }

  // Local ports are added through the port monitor itself, which is opened like a printer under
  // the ",XcvMonitor" name. Adding a port needs administer access on that handle.
  static bool add_port(const std::string& port) {
    PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
    HANDLE monitor = nullptr;
    std::wstring name = L",XcvMonitor Local Port";
    if (!OpenPrinterW(name.data(), &monitor, &defaults)) return false;
    std::wstring wide_port = win32::wide(port);
    DWORD needed = 0;
    DWORD status = 0;
    // The length is in bytes and includes the closing null: a five-character port name gives (5 +
    // 1) * 2 = 12.
    const BOOL ok = XcvDataW(monitor, L"AddPort", reinterpret_cast<BYTE*>(wide_port.data()),
                             static_cast<DWORD>((wide_port.size() + 1) * sizeof(wchar_t)), nullptr,
                             0, &needed, &status);
    ClosePrinter(monitor);
    // Two answers have to agree: `ok` says that the call was carried out, `status` is the
    // monitor's own verdict on the new port.
    return ok && status == ERROR_SUCCESS;
  }

  Platform platform = win32::platform();
  // Not const, because the spooler calls take writable wchar_t pointers; the tests copy other
  // names into local strings for the same reason.
  std::wstring printer_name = L"Tavrel";
  std::wstring library = wine_test::system_folder() + L"\\tavrel_port.dll";
};

TEST_F(WineSpoolerObjects, ListsWinesPortsAndMonitorsByName) {
  const auto ports = platform.spooler->port_names();
  ASSERT_TRUE(ports) << ports.error().text;
  EXPECT_THAT(*ports, Contains("FILE:"));
  EXPECT_THAT(*ports, Contains("LPT1:"));
  const auto monitors = platform.spooler->monitor_names();
  ASSERT_TRUE(monitors) << monitors.error().text;
  EXPECT_THAT(*monitors, Contains("Local Port"));
  const auto drivers = platform.spooler->driver_names();
  ASSERT_TRUE(drivers) << drivers.error().text;  // none installed: an empty list
  // Look-ups ignore letter case but need the whole name: "file:" finds "FILE:", while "FILE"
  // without its colon finds nothing.
  EXPECT_TRUE(port_exists(platform, "file:"));
  EXPECT_FALSE(port_exists(platform, "FILE"));
  EXPECT_FALSE(port_exists(platform, kTestPort));
}

TEST_F(WineSpoolerObjects, APortMadeThroughTheMonitorIsFoundAndRemovedThroughPowerShell) {
  wine_test::ReplacedTool tool{wine_test::powershell_exe()};
  ASSERT_TRUE(tool.ok());
  ASSERT_TRUE(tool.set("mode=spooler\n"));
  ASSERT_TRUE(add_port(kTestPort));
  EXPECT_TRUE(port_exists(platform, "\\\\.\\PIPE\\TAVRELTEST"));
  EXPECT_TRUE(remove_port_if_present(platform, kTestPort));
  EXPECT_FALSE(port_exists(platform, kTestPort));
  // PowerShell adds the product port the way install asks it to.
  EXPECT_TRUE(run_powershell(platform, add_port_command(kProductPort)));
  EXPECT_TRUE(port_exists(platform, kProductPort));
}

TEST_F(WineSpoolerObjects, ThePrinterOpensAndIsDeletedButPurgeFailsUnderWine) {
  // No printer of this name may be left over, or the later opens would say nothing about the one
  // added here.
  EXPECT_EQ(open_printer_with_access(platform, 0), nullptr);
  ASSERT_TRUE(add_port(kProductPort));
  std::wstring port = win32::wide(kProductPort);
  std::wstring driver = L"Generic / Text Only";
  std::wstring datatype = L"RAW";
  PRINTER_INFO_2W info = {};
  info.pPrinterName = printer_name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pDatatype = datatype.data();
  win32::PrinterHandle added(AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info)));
  if (!added) {
    GTEST_SKIP() << "Wine's spooler here adds no printer without a driver ("
                 << win32::last_os_error().text
                 << "); the in-memory spooler covers open, purge and delete";
  }
  // Closes the handle from AddPrinterW, so that the opens below stand on their own and no extra
  // handle keeps the printer alive after its removal.
  added.reset();
  EXPECT_NE(open_printer_with_access(platform, 0), nullptr);
  std::unique_ptr<Printer> printer = open_printer_with_access(platform, kPrinterAllAccess);
  ASSERT_NE(printer, nullptr);
  // Both outcomes are handled: the expected failure is printed as a note, while a success fails
  // the test so that the change in Wine gets noticed.
  const OsStatus purged = printer->purge();
  if (purged) {
    ADD_FAILURE() << "Wine now purges; the note below is stale";
  } else {
    std::printf("note: SetPrinterW purge fails under Wine: %s\n", purged.error().text.c_str());
  }
  EXPECT_TRUE(printer->remove());
  // A deleted printer lasts until its last handle is closed, so this one goes before the final
  // look.
  printer.reset();
  EXPECT_EQ(open_printer_with_access(platform, 0), nullptr);
}

TEST_F(WineSpoolerObjects, TheOldMonitorsLibraryGoesEvenReadOnlyWhileWineRefusesMonitors) {
  ASSERT_TRUE(write_file(library, "not a library"));
  // DeleteFileW refuses a read-only file, so the removal below can only work if it deals with the
  // attribute first.
  ASSERT_TRUE(SetFileAttributesW(library.c_str(), FILE_ATTRIBUTE_READONLY));
  remove_old_port_monitor(platform);
  EXPECT_EQ(GetFileAttributesW(library.c_str()), INVALID_FILE_ATTRIBUTES);
  std::wstring monitor = L"Tavrel Port";
  EXPECT_FALSE(DeleteMonitorW(nullptr, nullptr, monitor.data()))
      << "Wine deletes monitors now: a test of the listed monitor's deletion can be written";
}

TEST(WineSpoolerNames, ALevelOneRecordsNamesInOrderAndANullNameAsEmpty) {
  wchar_t first[] = L"FILE:";
  wchar_t third[] = L"\\\\.\\pipe\\Tavrel";
  // The null name stands between two real ones, so dropping it instead of returning "" would move
  // the third name to the second place.
  PORT_INFO_1W records[] = {{first}, {nullptr}, {third}};
  EXPECT_EQ(win32::winspool_names(records, 3),
            (std::vector<std::string>{"FILE:", "", "\\\\.\\pipe\\Tavrel"}));
  // With a count of zero the null pointer must not be read.
  EXPECT_TRUE(win32::winspool_names(nullptr, 0).empty());
}

TEST(WineOsErrorText, EndsWithTheSignedCodeAndFallsBackWhenNoMessageIsFound) {
  EXPECT_THAT(win32::os_error_text(5), EndsWith(" (os error 5)"));
  EXPECT_THAT(win32::os_error_text(1060), EndsWith(" (os error 1060)"));
  // Windows' own message texts usually end in a line break, which must not reach the middle of the
  // line before the code is appended.
  EXPECT_THAT(win32::os_error_text(5), testing::Not(testing::HasSubstr("\n")));
  // No system message for this code: the look-up's own error is named.
  EXPECT_THAT(win32::os_error_text(0x2000BEEF),
              testing::MatchesRegex("OS Error 536919791 \\(FormatMessageW\\(\\) returned error "
                                    "\\d+\\) \\(os error 536919791\\)"));
  // The NTSTATUS bit: looked up in ntdll without the bit; Wine's ntdll has
  // no message table, so the fallback names the code as looked up.
  const std::string nt = win32::os_error_text(0xD0000022);
  // As a signed 32-bit number 0xD0000022 is 3489660962 - 4294967296 = -805306334. Without the bit
  // 0x10000000 it is 0xC0000022, or 3221225506, the number the fallback names.
  EXPECT_THAT(nt, EndsWith(" (os error -805306334)"));
  if (nt.starts_with("OS Error ")) {
    EXPECT_THAT(nt, StartsWith("OS Error 3221225506 (FormatMessageW() returned error "));
  }
}

}  // namespace
}  // namespace tavrel
