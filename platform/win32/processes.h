/*
 * Windows form of the Processes interface: process lookups by id, plus several ways to start a
 * program. The two lookups answer with an optional, so a failure carries no error code there.
 * user_environment hands its result over by unique_ptr, while start_as_user takes one by plain
 * pointer.
 */
#pragma once

#include "platform/processes.h"

namespace tavrel::win32 {

class Win32Processes final : public Processes {
 public:
  std::optional<std::string> image_path(uint32_t pid) override;
  std::optional<uint32_t> parent_pid(uint32_t pid) override;
  OsResult<uint32_t> run_and_wait(const std::string& program,
                                  const std::u16string& command_line) override;
  OsResult<std::unique_ptr<UserEnvironment>> user_environment(const UserToken& token) override;
  OsStatus start_as_user(const UserToken& token, const std::string& program,
                         const std::string& command_line, const std::string& current_folder,
                         const UserEnvironment* environment) override;
  OsResult<CapturedRun> run_captured(const std::string& program,
                                     const std::u16string& command_line) override;
};

}  // namespace tavrel::win32
