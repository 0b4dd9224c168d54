/*
 * Looks after the printer, its port and its driver, and clears away an old port monitor. Questions
 * go straight to the spooler, while ports and the printer are added, and ports removed, by
 * PowerShell commands, and the driver is turned on by dism. The texts, paths and arguments are
 * built by functions that touch nothing in the system; run_powershell and turn_on_pdf_driver put
 * them together and start the child process.
 */
#include "printer_setup/spooler.h"

#include <algorithm>

#include "base/commandline.h"
#include "base/text.h"
#include "platform/files.h"
#include "shared/holder.h"

namespace tavrel {
namespace {

bool listed(const OsResult<std::vector<std::string>>& names,
            bool (*matches)(std::string_view, std::string_view), std::string_view wanted) {
  // A list that can't be read counts as not holding the name. A port is then taken for missing:
  // install tries to add it, and a removal ends as a success with nothing done.
  if (!names) return false;
  return std::any_of(names->begin(), names->end(),
                     [&](const std::string& name) { return matches(name, wanted); });
}

}  // namespace

bool port_name_matches(std::string_view listed, std::string_view wanted) {
  return equal_ignoring_ascii_case(listed, wanted);
}

bool driver_name_matches(std::string_view listed) {
  return equal_ignoring_ascii_case(listed, kPdfDriver);
}

// Unlike ports and drivers, the monitor must match byte for byte, case included; a match here
// leads to a deletion.
bool monitor_name_matches(std::string_view listed) { return listed == kOldPortMonitor; }

std::string add_port_command(std::string_view port) {
  // The name goes between single quotes as it is, so it must hold no single quote itself.
  // "-ErrorAction Stop" makes the cmdlet's error end the command, which gives the nonzero exit
  // code run_powershell looks for.
  return concat("Add-PrinterPort -Name '", port, "' -ErrorAction Stop");
}

std::string add_printer_command() {
  return concat("Add-Printer -Name '", kProductPrinter, "' -DriverName '", kPdfDriver,
                "' -PortName '", kProductPort, "' -Comment '", kPrinterComment,
                "' -ErrorAction Stop");
}

std::string remove_port_command(std::string_view port) {
  return concat("Remove-PrinterPort -Name '", port, "' -ErrorAction Stop");
}

std::string powershell_path(const std::string& system_folder) {
  // An empty result tells the caller there is no path to start.
  if (system_folder.empty()) return {};
  return join_path(system_folder, "WindowsPowerShell\\v1.0\\powershell.exe");
}

std::string dism_path(const std::string& system_folder) {
  if (system_folder.empty()) return {};
  return join_path(system_folder, "dism.exe");
}

std::vector<std::u16string> powershell_arguments(std::string_view command) {
  // The command has to stay last, as PowerShell takes everything after -Command as command text.
  return {u"-NoProfile", u"-NonInteractive", u"-ExecutionPolicy",
          u"Bypass",     u"-Command",        utf16_from_utf8(command)};
}

std::vector<std::u16string> dism_arguments() {
  // "/all" also turns on the features this one depends on; "/norestart" and "/quiet" keep dism
  // from restarting the computer or asking about it.
  return {u"/online", u"/enable-feature", utf16_from_utf8(concat("/featurename:", kPdfFeature)),
          u"/all",    u"/norestart",      u"/quiet"};
}

std::u16string child_command_line(const std::string& program,
                                  const std::vector<std::u16string>& arguments) {
  return program_command_line(utf16_from_utf8(program), arguments, Enclose::kEmptyBlankOrQuote);
}

std::string error_output_text(std::string_view bytes) {
  // Trimming takes off the line breaks at the end of the output, so the text fits into a one-line
  // message. Output of white space alone gives an empty text.
  return utf8_from_code_points(trim_white_space(code_points_from_utf8(bytes)));
}

Status run_powershell(Platform& platform, std::string_view command) {
  const std::string program = powershell_path(platform.environment->system_dir());
  // Only ever the absolute path in the system folder: never one relative to
  // the current folder.
  if (program.empty()) return failure("the system folder couldn't be found to start PowerShell");
  auto run = platform.processes->run_captured(
      program, child_command_line(program, powershell_arguments(command)));
  // Two kinds of failure: a child that couldn't be run gives the system's error text, one that
  // ended with a nonzero code gives its own error output. With code 0, error output is ignored.
  if (!run) return failure(run.error().text);
  if (run->exit_code == 0) return {};
  return failure(error_output_text(run->error));
}

void turn_on_pdf_driver(Platform& platform) {
  const std::string program = dism_path(platform.environment->system_dir());
  if (program.empty()) return;
  // Whether it started, its code and its output: the driver is asked again.
  (void)platform.processes->run_captured(program, child_command_line(program, dism_arguments()));
}

bool port_exists(Platform& platform, std::string_view name) {
  return listed(platform.spooler->port_names(), port_name_matches, name);
}

bool pdf_driver_installed(Platform& platform) {
  return listed(platform.spooler->driver_names(),
                [](std::string_view name, std::string_view) { return driver_name_matches(name); },
                {});
}

Status remove_port_if_present(Platform& platform, std::string_view name) {
  // An absent port is already the wanted end, so no PowerShell is started for it.
  if (!port_exists(platform, name)) return {};
  std::string last_error;
  for (int attempt = 0; attempt < kPortRemovalTries; ++attempt) {
    const Status removed = run_powershell(platform, remove_port_command(name));
    if (removed) return {};
    last_error = removed.error();
    // Pauses after each failed try, the last one included; only the last try's error is kept for
    // the caller.
    platform.clock->sleep_ms(kPortRemovalPauseMs);
  }
  return failure(last_error);
}

void remove_old_port_monitor(Platform& platform) {
  const bool present = listed(
      platform.spooler->monitor_names(),
      [](std::string_view name, std::string_view) { return monitor_name_matches(name); }, {});
  // The monitor is deleted before its library file, since the spooler can keep the file in use
  // while the monitor is registered. The file is tried even when no monitor is listed, so a later
  // run can remove one that was left behind.
  if (present) (void)platform.spooler->delete_monitor(kOldPortMonitor);
  const std::string folder = platform.environment->system_dir();
  if (folder.empty()) return;
  // No such file, a file in use, access denied: all left as they are.
  (void)platform.files->remove_file_even_read_only(join_path(folder, kOldPortMonitorLibrary));
}

OsResult<std::unique_ptr<Printer>> open_product_printer(Platform& platform, uint32_t access) {
  return platform.spooler->open_printer(kProductPrinter, access);
}

std::unique_ptr<Printer> open_printer_with_access(Platform& platform, uint32_t access) {
  auto printer = open_product_printer(platform, access);
  // The reason for the failure is dropped here: callers get null for a missing printer and for a
  // refused access alike. Those who need the error use open_product_printer.
  if (!printer) return nullptr;
  return std::move(*printer);
}

}  // namespace tavrel
