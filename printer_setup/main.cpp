// tavrel-printer-setup: its commands are not built yet; it only tells its use.
#include <windows.h>

#include <cstdio>

int wmain() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::fputs("Use: tavrel-printer-setup install | uninstall | stop | status | check-folder FOLDER\n",
             stderr);
  return 1;
}
