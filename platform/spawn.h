#pragma once
// The launcher's own process: its program path and command line, and running
// one program to its end.

#include <cstdint>
#include <string>

#include "base/result.h"

namespace tavrel {

class Spawn {
 public:
  Spawn() = default;
  Spawn(const Spawn&) = delete;
  Spawn& operator=(const Spawn&) = delete;
  virtual ~Spawn() = default;

  // The full path of this process's program file, or the OS error.
  [[nodiscard]] virtual OsResult<std::string> own_program_path() = 0;

  // This process's command line as the system holds it, UTF-16 units
  // unchanged (an unpaired surrogate stays).
  virtual std::u16string command_line() = 0;

  // Starts `program` (no search of the PATH) with `command_line`, inheriting
  // this process's streams, environment and folder; waits for it to end and
  // gives its exit code, or the OS error of the start, the wait or the code.
  [[nodiscard]] virtual OsResult<uint32_t> run_and_wait(const std::string& program,
                                                        const std::u16string& command_line) = 0;
};

}  // namespace tavrel
