#pragma once
// Processes and the system folder.

#include <cstdint>
#include <optional>
#include <string>

namespace tavrel {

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
};

}  // namespace tavrel
