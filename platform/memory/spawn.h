#pragma once
// The launcher's process in memory: a set own path and command line, and
// programs that "run" by recording how they were started.

#include <vector>

#include "platform/memory/faults.h"
#include "platform/spawn.h"

namespace tavrel::memory {

class MemorySpawn final : public Spawn {
 public:
  struct Run {
    std::string program;
    std::u16string command_line;
  };

  OsResult<std::string> own_program_path() override {
    if (auto error = faults.take("own_program_path")) return os_failure(*error);
    return own_path;
  }
  std::u16string command_line() override {
    command_line_reads.push_back(runs.size());
    return line;
  }
  OsResult<uint32_t> run_and_wait(const std::string& program,
                                  const std::u16string& command_line) override {
    if (auto error = faults.take("run")) return os_failure(*error);
    runs.push_back(Run{program, command_line});
    return exit_code;
  }

  // Test set-up.
  std::string own_path = "C:\\Program Files\\Tavrel\\Tavrel.exe";
  std::u16string line = u"Tavrel.exe";
  uint32_t exit_code = 0;
  // StringFaults: "own_program_path", "run".
  StringFaults faults;

  // What happened: the runs, and for each read of the command line how many
  // runs had been made before it.
  std::vector<Run> runs;
  std::vector<size_t> command_line_reads;
};

}  // namespace tavrel::memory
