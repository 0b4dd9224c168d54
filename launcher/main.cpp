// Tavrel.exe: runs the current version's tavrel-cli.exe with its own
// arguments and ends with its exit code.
#include <windows.h>

#include <exception>
#include <string>

#include "launcher/run.h"
#include "platform/win32/console.h"
#include "platform/win32/platform.h"

namespace {

// One message line; dropped when there is no standard error.
void write_error_line(const std::string& text) {
  tavrel::win32::write_standard(tavrel::win32::StandardStream::kError, text + "\n");
}

}  // namespace

int wmain() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  try {
    tavrel::Platform platform = tavrel::win32::platform();
    return tavrel::run_launcher(platform, write_error_line);
  } catch (const std::exception& caught) {
    write_error_line(std::string("tavrel: ") + caught.what());
    return 1;
  }
}
