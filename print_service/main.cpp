// tavrel-print-service: the service body comes with the service's own work.
#include <windows.h>

#include <cstdio>

int wmain() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  std::fputs("This is the Tavrel Print Service: Windows starts it. (--console runs it by hand.)\n",
             stderr);
  return 1;
}
