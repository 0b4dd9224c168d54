/*
 * Declares what a launcher needs: its own path, its raw command line, and running a child to its
 * end.
 */
#pragma once

#include "platform/spawn.h"

namespace tavrel::win32 {

class Win32Spawn final : public Spawn {
 public:
  OsResult<std::string> own_program_path() override;
  std::u16string command_line() override;
  OsResult<uint32_t> run_and_wait(const std::string& program,
                                  const std::u16string& command_line) override;
};

}  // namespace tavrel::win32
