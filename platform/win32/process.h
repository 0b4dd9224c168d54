/*
 * Describes the calling process itself; restrict_dll_search changes it for DLL loads that come
 * later.
 */
#pragma once

#include "platform/process.h"

namespace tavrel::win32 {

class Win32ThisProcess final : public ThisProcess {
 public:
  OsResult<std::string> program_path() override;
  std::u16string command_line() override;
  void restrict_dll_search() override;
  uint32_t current_pid() override;
};

}  // namespace tavrel::win32
