#pragma once
// Other processes kept in memory; programs "run" and "start" by recording
// how they were started.

#include <functional>
#include <map>
#include <vector>

#include "platform/memory/faults.h"
#include "platform/memory/sessions.h"
#include "platform/processes.h"

namespace tavrel::memory {

enum class ProcessesOp {
  kImagePath,
  kParentPid,
  kRunAndWait,
  kUserEnvironment,
  kStartAsUser,
  kRunCaptured
};

// A user's environment in memory: whose it is.
class MemoryUserEnvironment final : public UserEnvironment {
 public:
  explicit MemoryUserEnvironment(std::string user_name) : user_name_(std::move(user_name)) {}
  void* block() const override { return nullptr; }
  const std::string& user_name() const { return user_name_; }

 private:
  std::string user_name_;
};

// A program run with captured output, as the in-memory layer saw it.
struct CapturedStart {
  std::string program;
  std::u16string command_line;
};

class MemoryProcesses final : public Processes {
 public:
  struct Run {
    std::string program;
    std::u16string command_line;
  };
  struct Start {
    std::string program;
    std::string command_line;
    std::string current_folder;
    std::string user_name;    // the token's user
    std::string acting_as;    // who the process acted as at the start
    std::string environment;  // whose environment it got ("": this process's)
  };

  std::optional<std::string> image_path(uint32_t pid) override {
    if (faults.take(ProcessesOp::kImagePath)) return std::nullopt;
    const auto it = images_.find(pid);
    if (it == images_.end()) return std::nullopt;
    return it->second;
  }
  std::optional<uint32_t> parent_pid(uint32_t pid) override {
    if (faults.take(ProcessesOp::kParentPid)) return std::nullopt;
    const auto it = parents_.find(pid);
    if (it == parents_.end()) return std::nullopt;
    return it->second;
  }
  OsResult<uint32_t> run_and_wait(const std::string& program,
                                  const std::u16string& command_line) override {
    if (auto error = faults.take(ProcessesOp::kRunAndWait)) return os_failure(*error);
    runs.push_back(Run{program, command_line});
    return exit_code;
  }
  OsResult<std::unique_ptr<UserEnvironment>> user_environment(const UserToken& token) override {
    if (auto error = faults.take(ProcessesOp::kUserEnvironment)) return os_failure(*error);
    const auto* memory_token = dynamic_cast<const MemoryUserToken*>(&token);
    return std::make_unique<MemoryUserEnvironment>(
        memory_token != nullptr ? memory_token->user_name() : "?");
  }
  OsStatus start_as_user(const UserToken& token, const std::string& program,
                         const std::string& command_line, const std::string& current_folder,
                         const UserEnvironment* environment) override {
    if (auto error = faults.take(ProcessesOp::kStartAsUser)) return os_failure(*error);
    const auto* memory_token = dynamic_cast<const MemoryUserToken*>(&token);
    const auto* memory_environment = dynamic_cast<const MemoryUserEnvironment*>(environment);
    starts.push_back(Start{program, command_line, current_folder,
                           memory_token != nullptr ? memory_token->user_name() : "",
                           actor ? actor() : "",
                           memory_environment != nullptr ? memory_environment->user_name() : ""});
    return {};
  }

  void add_process(uint32_t pid, std::string image_path) { images_[pid] = std::move(image_path); }
  void end_process(uint32_t pid) {
    images_.erase(pid);
    parents_.erase(pid);
  }
  void set_parent(uint32_t pid, uint32_t parent) { parents_[pid] = parent; }

  // Test set-up.
  uint32_t exit_code = 0;  // what every run ends with
  Faults<ProcessesOp> faults;
  // Who the process acts as now ("" for itself); each start records it.
  std::function<std::string()> actor;

  // What happened.
  std::vector<Run> runs;
  std::vector<Start> starts;

  OsResult<CapturedRun> run_captured(const std::string& program,
                                     const std::u16string& command_line) override {
    started.push_back(CapturedStart{program, command_line});
    if (auto error = faults.take(ProcessesOp::kRunCaptured)) return os_failure(*error);
    if (!on_run) return CapturedRun{};
    return on_run(program, command_line);
  }
  // What a started program does: its result, given its path and command
  // line. Unset: it ends at once with exit code 0 and no output.
  std::function<OsResult<CapturedRun>(const std::string&, const std::u16string&)> on_run;
  // Every start asked for, in order, a failed one too.
  std::vector<CapturedStart> started;

 private:
  std::map<uint32_t, std::string> images_;
  std::map<uint32_t, uint32_t> parents_;
};

}  // namespace tavrel::memory
