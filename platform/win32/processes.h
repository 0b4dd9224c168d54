#pragma once

#include "platform/processes.h"

namespace tavrel::win32 {

class Win32Processes final : public Processes {
 public:
  std::optional<std::string> image_path(uint32_t pid) override;
  std::string system_dir() override;
  uint32_t current_pid() override;
  std::optional<std::string> current_program_path() override;
  std::optional<uint32_t> parent_pid(uint32_t pid) override;
  OsResult<CapturedRun> run_captured(const std::string& program,
                                     const std::u16string& command_line) override;
};

}  // namespace tavrel::win32
