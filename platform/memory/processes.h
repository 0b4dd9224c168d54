#pragma once
// Processes kept in memory.

#include <functional>
#include <map>
#include <vector>

#include "platform/memory/faults.h"
#include "platform/processes.h"

namespace tavrel::memory {

enum class ProcessesOp { run_captured };

// A program run with captured output, as the in-memory layer saw it.
struct CapturedStart {
  std::string program;
  std::u16string command_line;
};

class MemoryProcesses final : public Processes {
 public:
  std::optional<std::string> image_path(uint32_t pid) override {
    if (faults.take("image_path")) return std::nullopt;
    const auto it = images_.find(pid);
    if (it == images_.end()) return std::nullopt;
    return it->second;
  }
  std::string system_dir() override { return system_dir_; }
  uint32_t current_pid() override { return current_pid_; }
  std::optional<std::string> current_program_path() override { return program_path_; }
  std::optional<uint32_t> parent_pid(uint32_t pid) override {
    if (faults.take("snapshot")) return std::nullopt;
    const auto it = parents_.find(pid);
    if (it == parents_.end()) return std::nullopt;
    return it->second;
  }

  void add_process(uint32_t pid, std::string image_path) { images_[pid] = std::move(image_path); }
  void end_process(uint32_t pid) {
    images_.erase(pid);
    parents_.erase(pid);
  }
  void set_parent(uint32_t pid, uint32_t parent) { parents_[pid] = parent; }
  void set_system_dir(std::string dir) { system_dir_ = std::move(dir); }
  void set_current(uint32_t pid, std::optional<std::string> program_path) {
    current_pid_ = pid;
    program_path_ = std::move(program_path);
  }

  StringFaults faults;

  OsResult<CapturedRun> run_captured(const std::string& program,
                                     const std::u16string& command_line) override {
    started.push_back(CapturedStart{program, command_line});
    if (auto error = run_faults.take(ProcessesOp::run_captured)) return os_failure(*error);
    if (!on_run) return CapturedRun{};
    return on_run(program, command_line);
  }
  // What a started program does: its result, given its path and command
  // line. Unset: it ends at once with exit code 0 and no output.
  std::function<OsResult<CapturedRun>(const std::string&, const std::u16string&)> on_run;
  // Every start asked for, in order, a failed one too.
  std::vector<CapturedStart> started;
  Faults<ProcessesOp> run_faults;

 private:
  std::map<uint32_t, std::string> images_;
  std::map<uint32_t, uint32_t> parents_;
  std::string system_dir_ = "C:\\Windows\\system32";
  uint32_t current_pid_ = 4242;
  std::optional<std::string> program_path_;
};

}  // namespace tavrel::memory
