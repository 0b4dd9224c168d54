#pragma once
// This process in memory: a set id, program path and command line; every
// call is recorded in order.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/memory/faults.h"
#include "platform/process.h"

namespace tavrel::memory {

enum class ProcessOp { kProgramPath };

class MemoryThisProcess final : public ThisProcess {
 public:
  OsResult<std::string> program_path() override {
    record("program_path");
    if (auto error = faults.take(ProcessOp::kProgramPath)) return os_failure(*error);
    if (!path) return os_failure(memory_error(kErrorFileNotFound));
    return *path;
  }
  std::u16string command_line() override {
    record("command_line");
    return line;
  }
  void restrict_dll_search() override { record("restrict_dll_search"); }
  uint32_t current_pid() override { return pid; }

  void set_current(uint32_t new_pid, std::optional<std::string> program_path) {
    pid = new_pid;
    path = std::move(program_path);
  }
  // The calls made, in order ("program_path", "command_line",
  // "restrict_dll_search"); current_pid is not recorded.
  const std::vector<std::string>& calls() const { return calls_; }
  int command_line_reads() const {
    int reads = 0;
    for (const std::string& call : calls_) reads += call == "command_line" ? 1 : 0;
    return reads;
  }

  // Test set-up.
  uint32_t pid = 4242;
  std::optional<std::string> path;  // none: program_path fails with kErrorFileNotFound
  std::u16string line = u"tavrel-print-service.exe";
  Faults<ProcessOp> faults;
  // Told of every recorded call, so that another area's trail can hold it.
  std::function<void(const std::string& call)> on_call;

 private:
  void record(std::string call) {
    if (on_call) on_call(call);
    calls_.push_back(std::move(call));
  }
  std::vector<std::string> calls_;
};

}  // namespace tavrel::memory
