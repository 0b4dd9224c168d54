// Tavrel.exe: the launcher's body comes with its own work.
#include <windows.h>

int wmain() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  return 1;
}
