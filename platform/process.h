#pragma once
// This process: its program path, its command line, its DLL search and its id.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace tavrel {

class ThisProcess {
 public:
  ThisProcess() = default;
  ThisProcess(const ThisProcess&) = delete;
  ThisProcess& operator=(const ThisProcess&) = delete;
  virtual ~ThisProcess() = default;

  // The full path of this process's program file, or the OS error.
  [[nodiscard]] virtual OsResult<std::string> program_path() = 0;

  // This process's command line as the system holds it (GetCommandLineW),
  // UTF-16 units unchanged (an unpaired surrogate stays).
  virtual std::u16string command_line() = 0;

  // Restricts the DLL search path to System32 (SetDefaultDllDirectories);
  // the result is ignored by design.
  virtual void restrict_dll_search() = 0;

  // This process's id.
  virtual uint32_t current_pid() = 0;
};

}  // namespace tavrel
