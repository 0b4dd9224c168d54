// tavrel-print-service: the Windows service, or with "--console" the same
// work by hand.
#include <windows.h>
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "platform/win32/platform.h"
#include "print_service/entry.h"

int wmain() {
  // First of all, before even the stream set-up; print_service_main restricts
  // again through the platform, where tests see it.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // The usage hint ends in one line feed, not the text mode's CR LF.
  _setmode(_fileno(stderr), _O_BINARY);
  // The areas live as long as the process: the control handler and the
  // detached prune thread use them.
  static tavrel::Platform platform = tavrel::win32::platform();
  return tavrel::print_service_main(platform, tavrel::service_work());
}
