#pragma once
// Processes and the system folder.

#include <cstdint>
#include <optional>
#include <string>

#include "base/result.h"

namespace tavrel {

// What a program run with captured output left.
struct CapturedRun {
  uint32_t exit_code = 0;
  std::string output;  // standard output, bytes as written
  std::string error;   // standard error, bytes as written
};

class Processes {
 public:
  Processes() = default;
  Processes(const Processes&) = delete;
  Processes& operator=(const Processes&) = delete;
  virtual ~Processes() = default;

  // The Win32 form of a process's image path; none when it can't be read.
  virtual std::optional<std::string> image_path(uint32_t pid) = 0;

  // The Windows system folder, or "" when it can't be had.
  virtual std::string system_dir() = 0;

  // This process's id.
  virtual uint32_t current_pid() = 0;

  // The full path of this process's program; none when it can't be had.
  virtual std::optional<std::string> current_program_path() = 0;

  // The parent of a process, from a process snapshot; none when the
  // snapshot can't be made or lists no such process.
  virtual std::optional<uint32_t> parent_pid(uint32_t pid) = 0;

  // Runs `program` (no search of the PATH) with `command_line` as built by
  // the caller, standard input empty, both outputs read in full at once, and
  // waits for its end without a time limit. The environment and folder are
  // this process's. Fails with the OS error of the start (or of reading its
  // exit code).
  [[nodiscard]] virtual OsResult<CapturedRun> run_captured(const std::string& program,
                                                           const std::u16string& command_line) = 0;
};

}  // namespace tavrel
