// tavrel-printer-setup: installs, checks, stops and removes the Tavrel
// printer and its print service.
#include <windows.h>

#include <exception>
#include <string>
#include <string_view>

#include "platform/win32/console.h"
#include "platform/win32/platform.h"
#include "printer_setup/setup.h"

namespace {

void write_stream(tavrel::Stream stream, std::string_view bytes) {
  tavrel::win32::write_standard(stream == tavrel::Stream::kOutput
                                    ? tavrel::win32::StandardStream::kOutput
                                    : tavrel::win32::StandardStream::kError,
                                bytes);
}

}  // namespace

int wmain() {
  // First of all; setup_main restricts again through the platform, where
  // tests see it.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  try {
    tavrel::Platform platform = tavrel::win32::platform();
    return tavrel::setup_main(platform, write_stream);
  } catch (const std::exception& caught) {
    write_stream(tavrel::Stream::kError, std::string(caught.what()) + "\n");
    return 1;
  }
}
