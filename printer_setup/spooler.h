#pragma once
// The spooler objects of the product: their names and how they are
// recognised, the PowerShell and DISM runs that make them, and the small
// spooler operations that list, open and remove them.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/platform.h"

namespace tavrel {

inline constexpr const char* kProductPrinter = "Tavrel";
inline constexpr const char* kProductPort = "\\\\.\\pipe\\Tavrel";
inline constexpr const char* kTestPort = "\\\\.\\pipe\\TavrelTest";
inline constexpr const char* kPdfDriver = "Microsoft Print To PDF";
inline constexpr const char* kPdfFeature = "Printing-PrintToPDFServices-Features";
inline constexpr const char* kPrinterComment = "Prints to a PDF and opens it in Tavrel";
inline constexpr const char* kOldPortMonitor = "Tavrel Port";
inline constexpr const char* kOldPortMonitorLibrary = "tavrel_port.dll";

// Tries and pauses of remove_port_if_present.
inline constexpr int kPortRemovalTries = 5;
inline constexpr uint32_t kPortRemovalPauseMs = 1000;

// How listed names are matched: ports and drivers ignoring ASCII case only,
// the old monitor exactly.
bool port_name_matches(std::string_view listed, std::string_view wanted);
bool driver_name_matches(std::string_view listed);
bool monitor_name_matches(std::string_view listed);

// The PowerShell command texts.
std::string add_port_command(std::string_view port);
std::string add_printer_command();
std::string remove_port_command(std::string_view port);

// The programs' paths in the system folder ("" when it is "").
std::string powershell_path(const std::string& system_folder);
std::string dism_path(const std::string& system_folder);

// Their arguments, after the program's own path.
std::vector<std::u16string> powershell_arguments(std::string_view command);
std::vector<std::u16string> dism_arguments();

// The command line for a program the setup program starts: the program in
// quotes, then each argument, between quotes when it is empty or holds a
// blank, a tab or a double quote, quotes and the backslashes before them
// escaped.
std::u16string child_command_line(const std::string& program,
                                  const std::vector<std::u16string>& arguments);

// A program's standard error as an error text: UTF-8 with each invalid
// sequence replaced by U+FFFD, Unicode White_Space trimmed at both ends.
std::string error_output_text(std::string_view bytes);

// Runs PowerShell with the command; success on exit code 0, else its
// standard error as text (possibly empty), or the start's failure.
[[nodiscard]] Status run_powershell(Platform& platform, std::string_view command);

// Runs DISM to turn on the PDF driver's feature; nothing about the run is
// looked at.
void turn_on_pdf_driver(Platform& platform);

// True when the spooler lists a port of that name; a failing listing reads
// as "not there".
bool port_exists(Platform& platform, std::string_view name);

// True when the spooler lists the PDF driver.
bool pdf_driver_installed(Platform& platform);

// Removes a listed port with up to 5 PowerShell runs, 1 s apart (also after
// the last); the last error text when all fail. A port not listed succeeds.
[[nodiscard]] Status remove_port_if_present(Platform& platform, std::string_view name);

// Deletes the old monitor when listed, then its library in the system
// folder whether or not; nothing is reported.
void remove_old_port_monitor(Platform& platform);

// The product printer opened with `access` (0: without defaults), or why it
// didn't open (kErrorInvalidPrinterName when there is no such printer).
[[nodiscard]] OsResult<std::unique_ptr<Printer>> open_product_printer(Platform& platform,
                                                                      uint32_t access);

// The product printer opened with `access` (0: without defaults); null when
// it didn't open.
std::unique_ptr<Printer> open_printer_with_access(Platform& platform, uint32_t access);

}  // namespace tavrel
