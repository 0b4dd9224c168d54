#pragma once
// Other processes: what they are, who started them, and starting new ones.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "platform/sessions.h"

namespace tavrel {

// What a program run with captured output left.
struct CapturedRun {
  uint32_t exit_code = 0;
  std::string output;  // standard output, bytes as written
  std::string error;   // standard error, bytes as written
};

// A user's environment block (CreateEnvironmentBlock). Freed when
// destroyed; `block` is the Windows block, null for one only in memory.
class UserEnvironment {
 public:
  UserEnvironment() = default;
  UserEnvironment(const UserEnvironment&) = delete;
  UserEnvironment& operator=(const UserEnvironment&) = delete;
  virtual ~UserEnvironment() = default;
  virtual void* block() const = 0;
};

class Processes {
 public:
  Processes() = default;
  Processes(const Processes&) = delete;
  Processes& operator=(const Processes&) = delete;
  virtual ~Processes() = default;

  // The Win32 form of a process's image path; none when it can't be read.
  virtual std::optional<std::string> image_path(uint32_t pid) = 0;

  // The parent of a process, from a process snapshot; none when the
  // snapshot can't be made or lists no such process.
  virtual std::optional<uint32_t> parent_pid(uint32_t pid) = 0;

  // Starts `program` (no search of the PATH) with `command_line`, inheriting
  // this process's streams, environment and folder; waits for it to end and
  // gives its exit code, or the OS error of the start, the wait or the code.
  [[nodiscard]] virtual OsResult<uint32_t> run_and_wait(const std::string& program,
                                                        const std::u16string& command_line) = 0;

  // The token user's own environment, without this process's; the OS
  // error when it can't be made.
  [[nodiscard]] virtual OsResult<std::unique_ptr<UserEnvironment>> user_environment(
      const UserToken& token) = 0;

  // Starts `program` with `command_line` as the token's user on the
  // interactive desktop "winsta0\default" with `environment` (none: this
  // process's) in `current_folder`; does not wait and keeps no handle. The OS
  // error of the start on failure.
  [[nodiscard]] virtual OsStatus start_as_user(const UserToken& token, const std::string& program,
                                               const std::string& command_line,
                                               const std::string& current_folder,
                                               const UserEnvironment* environment) = 0;
  // Runs `program` (no search of the PATH) with `command_line` as built by
  // the caller, standard input empty, both outputs read in full at once, and
  // waits for its end without a time limit. The environment and folder are
  // this process's. Fails with the OS error of the start (or of reading its
  // exit code).
  [[nodiscard]] virtual OsResult<CapturedRun> run_captured(const std::string& program,
                                                           const std::u16string& command_line) = 0;
};

}  // namespace tavrel
