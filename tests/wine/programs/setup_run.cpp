// The setup program composed for Wine: every area Win32 but file security,
// which is in memory with the service program, its folders and Tavrel.exe
// private to SYSTEM and Administrators (Wine stores no file security, so
// there every path "can be changed by its owner"). Copied beside
// tavrel-print-service.exe, it runs the setup program's own code against
// Wine's service manager and spooler:
//   setup_run.exe <command word> ...   as tavrel-printer-setup.exe would
//   setup_run.exe --show               one line each: the print service's
//                                      state and process id, the pipe's
//                                      server process id, then "port ",
//                                      "driver " and "printer " lines for
//                                      what the spooler lists of the product
#include <windows.h>
#include <winspool.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/memory/security.h"
#include "platform/win32/error.h"
#include "platform/win32/platform.h"
#include "printer_setup/control.h"
#include "printer_setup/setup.h"
#include "printer_setup/spooler.h"
#include "shared/acl.h"
#include "shared/holder.h"

namespace {

using namespace tavrel;

constexpr const char* kPrivate = "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";

// Bytes as they are, so a test sees the program's own line ends.
void write_stream(Stream stream, std::string_view bytes) {
  DWORD wrote = 0;
  WriteFile(GetStdHandle(stream == Stream::kOutput ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE),
            bytes.data(), static_cast<DWORD>(bytes.size()), &wrote, nullptr);
}

int show(Platform& platform) {
  std::string out;
  auto manager = open_scm(platform, kScManagerConnect);
  std::unique_ptr<Service> service;
  if (manager) service = open_print_service(**manager, kServiceQueryStatus);
  if (service) {
    const auto status = service->query_status();
    out += concat("service ", status ? status->state : 0, " ", status ? status->pid : 0, "\n");
  } else {
    out += "service none\n";
  }
  out += concat("pipe ", pipe_server_pid(platform).value_or(0), "\n");
  for (const std::string& name :
       platform.spooler->port_names().value_or(std::vector<std::string>{})) {
    if (port_name_matches(name, kProductPort) || port_name_matches(name, kTestPort)) {
      out += concat("port ", name, "\n");
    }
  }
  for (const std::string& name :
       platform.spooler->driver_names().value_or(std::vector<std::string>{})) {
    out += concat("driver ", name, "\n");
  }
  if (open_printer_with_access(platform, 0)) out += concat("printer ", kProductPrinter, "\n");
  write_stream(Stream::kOutput, out);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  static memory::MemoryFileSecurity security;
  Platform platform = win32::platform();
  platform.security = &security;
  if (auto own = platform.process->program_path()) {
    for (const std::string& path : program_paths_to_check(platform, service_exe_path(*own))) {
      security.set(path, kPrivate);
    }
  }
  if (argc == 2 && std::wstring_view(argv[1]) == L"--show") return show(platform);
  return setup_main(platform, write_stream);
}
