#pragma once
// Areas that forward every call to another area and time it, for the road
// benchmark: each call adds its time and one count under "<phase> <name>"
// to the current printout's tally, so the benchmark can say where each step's
// time goes. Only the thread that serves the pipe records.
//
// The tallies are fixed-size arrays indexed by a bounded table of call names,
// so that keeping them for every printout takes memory the benchmark can lay
// out before it measures the working set, not heap that grows per printout.

#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "platform/platform.h"

namespace road {

using namespace tavrel;

struct Tally {
  unsigned count = 0;
  double ms = 0;
};

// Distinct "<phase> <name>" keys the table holds; the road makes about 40.
inline constexpr size_t kMaxCalls = 96;

// One printout's calls, by their index in the call table.
using CallTallies = std::array<Tally, kMaxCalls>;

// The phase the current printout is in ("check", "receive", "settle"), set
// by the benchmark's pipe wrapper; the calls made in it, by index.
struct Tallies {
  const char* phase = "idle";
  std::thread::id recorder;
  CallTallies calls{};
  // The call table: each index's phase and name, and both joined by a space.
  std::array<const char*, kMaxCalls> phases{};
  std::array<const char*, kMaxCalls> names{};
  std::array<std::string, kMaxCalls> keys;
  size_t size = 0;
  unsigned dropped = 0;  // calls not tallied, the table being full

  // The index of phase and name, added when new; -1 when the table is full.
  int index(const char* of_phase, const char* name) {
    for (size_t i = 0; i < size; ++i) {
      if (std::strcmp(phases[i], of_phase) == 0 && std::strcmp(names[i], name) == 0) {
        return static_cast<int>(i);
      }
    }
    if (size == kMaxCalls) return -1;
    phases[size] = of_phase;
    names[size] = name;
    keys[size] = std::string(of_phase) + " " + name;
    return static_cast<int>(size++);
  }
  // The index of the joined key, -1 when it was never called.
  int find(const std::string& key) const {
    for (size_t i = 0; i < size; ++i) {
      if (keys[i] == key) return static_cast<int>(i);
    }
    return -1;
  }
};

inline Tallies g_tallies;

// Adds the time from its making to its end to `name` in the current phase.
class TimedCall {
 public:
  explicit TimedCall(const char* name) : name_(name), start_(std::chrono::steady_clock::now()) {}
  TimedCall(const TimedCall&) = delete;
  TimedCall& operator=(const TimedCall&) = delete;
  ~TimedCall() {
    if (std::this_thread::get_id() != g_tallies.recorder) return;
    const auto end = std::chrono::steady_clock::now();
    const int at = g_tallies.index(g_tallies.phase, name_);
    if (at < 0) {
      ++g_tallies.dropped;
      return;
    }
    Tally& tally = g_tallies.calls[static_cast<size_t>(at)];
    ++tally.count;
    tally.ms += std::chrono::duration<double, std::milli>(end - start_).count();
  }

 private:
  const char* name_;
  std::chrono::steady_clock::time_point start_;
};

class TimedFile final : public File {
 public:
  explicit TimedFile(std::unique_ptr<File> inner) : inner_(std::move(inner)) {}
  ~TimedFile() override {
    TimedCall timed("file close");
    inner_.reset();
  }
  OsResult<size_t> read(void* buffer, size_t size) override {
    TimedCall timed("file read");
    return inner_->read(buffer, size);
  }
  OsResult<size_t> write(const void* buffer, size_t size) override {
    TimedCall timed("file write");
    return inner_->write(buffer, size);
  }
  OsStatus flush() override {
    TimedCall timed("file flush");
    return inner_->flush();
  }

 private:
  std::unique_ptr<File> inner_;
};

class TimedFiles final : public Files {
 public:
  explicit TimedFiles(Files& inner) : inner_(inner) {}
  std::optional<uint32_t> attributes(const std::string& path) override {
    TimedCall timed("files attributes");
    return inner_.attributes(path);
  }
  bool is_file(const std::string& path) override {
    TimedCall timed("files is_file");
    return inner_.is_file(path);
  }
  OsResult<std::unique_ptr<File>> create_new(const std::string& path) override {
    return timed_open("files create_new", [&] { return inner_.create_new(path); });
  }
  OsResult<std::unique_ptr<File>> open_read(const std::string& path) override {
    return timed_open("files open_read", [&] { return inner_.open_read(path); });
  }
  OsResult<std::unique_ptr<File>> open_append(const std::string& path) override {
    return timed_open("files open_append", [&] { return inner_.open_append(path); });
  }
  OsStatus create_directory(const std::string& path,
                            const std::optional<std::string>& sddl) override {
    TimedCall timed("files create_directory");
    return inner_.create_directory(path, sddl);
  }
  OsStatus move(const std::string& from, const std::string& to) override {
    TimedCall timed("files move");
    return inner_.move(from, to);
  }
  OsStatus move_replacing(const std::string& from, const std::string& to) override {
    TimedCall timed("files move_replacing");
    return inner_.move_replacing(from, to);
  }
  OsStatus remove_file(const std::string& path) override {
    TimedCall timed("files remove_file");
    return inner_.remove_file(path);
  }
  OsStatus remove_directory(const std::string& path) override {
    TimedCall timed("files remove_directory");
    return inner_.remove_directory(path);
  }
  OsResult<std::vector<DirEntry>> list(const std::string& folder) override {
    TimedCall timed("files list");
    return inner_.list(folder);
  }
  OsResult<std::vector<DirEntry>> list_until_failure(const std::string& folder) override {
    TimedCall timed("files list_until_failure");
    return inner_.list_until_failure(folder);
  }
  OsResult<uint64_t> file_size(const std::string& path) override {
    TimedCall timed("files file_size");
    return inner_.file_size(path);
  }
  std::optional<uint32_t> attributes_followed(const std::string& path) override {
    TimedCall timed("files attributes_followed");
    return inner_.attributes_followed(path);
  }
  OsResult<std::unique_ptr<Listing>> open_listing(const std::string& folder) override {
    TimedCall timed("files open_listing");
    return inner_.open_listing(folder);
  }

 private:
  template <typename Open>
  OsResult<std::unique_ptr<File>> timed_open(const char* name, Open open) {
    TimedCall timed(name);
    auto file = open();
    if (!file) return file;
    return std::make_unique<TimedFile>(std::move(*file));
  }

  Files& inner_;
};

class TimedSessions final : public Sessions {
 public:
  explicit TimedSessions(Sessions& inner) : inner_(inner) {}
  std::optional<std::vector<SessionEntry>> list() override {
    TimedCall timed("sessions list");
    return inner_.list();
  }
  std::optional<std::string> user_name(uint32_t session) override {
    TimedCall timed("sessions user_name");
    return inner_.user_name(session);
  }
  OsResult<std::unique_ptr<UserToken>> user_token(uint32_t session) override {
    TimedCall timed("sessions user_token");
    return inner_.user_token(session);
  }
  std::optional<std::string> token_sid(const UserToken& token) override {
    TimedCall timed("sessions token_sid");
    return inner_.token_sid(token);
  }
  std::optional<std::string> user_account_sid(const std::string& account) override {
    TimedCall timed("sessions user_account_sid");
    return inner_.user_account_sid(account);
  }
  std::optional<std::string> computer_name(ComputerNameKind kind) override {
    TimedCall timed("sessions computer_name");
    return inner_.computer_name(kind);
  }

 private:
  Sessions& inner_;
};

class TimedRegistry final : public Registry {
 public:
  explicit TimedRegistry(Registry& inner) : inner_(inner) {}
  std::optional<std::string> machine_string(const std::string& subkey,
                                            const std::string& value) override {
    TimedCall timed("registry machine_string");
    return inner_.machine_string(subkey, value);
  }

 private:
  Registry& inner_;
};

class TimedClock final : public Clock {
 public:
  explicit TimedClock(Clock& inner) : inner_(inner) {}
  uint64_t now_filetime() override {
    TimedCall timed("clock now_filetime");
    return inner_.now_filetime();
  }
  LocalTime local_now() override {
    TimedCall timed("clock local_now");
    return inner_.local_now();
  }
  void sleep_ms(uint32_t milliseconds) override { inner_.sleep_ms(milliseconds); }

 private:
  Clock& inner_;
};

class TimedProcesses final : public Processes {
 public:
  explicit TimedProcesses(Processes& inner) : inner_(inner) {}
  std::optional<std::string> image_path(uint32_t pid) override {
    TimedCall timed("processes image_path");
    return inner_.image_path(pid);
  }
  std::string system_dir() override {
    TimedCall timed("processes system_dir");
    return inner_.system_dir();
  }
  uint32_t current_pid() override {
    TimedCall timed("processes current_pid");
    return inner_.current_pid();
  }
  std::optional<std::string> current_program_path() override {
    TimedCall timed("processes current_program_path");
    return inner_.current_program_path();
  }
  std::optional<uint32_t> parent_pid(uint32_t pid) override {
    TimedCall timed("processes parent_pid");
    return inner_.parent_pid(pid);
  }

 private:
  Processes& inner_;
};

class TimedServices final : public ServiceQueries {
 public:
  explicit TimedServices(ServiceQueries& inner) : inner_(inner) {}
  std::optional<uint32_t> process_id(const std::string& service) override {
    TimedCall timed("services process_id");
    return inner_.process_id(service);
  }

 private:
  ServiceQueries& inner_;
};

class TimedThreadTokens final : public ThreadTokens {
 public:
  explicit TimedThreadTokens(ThreadTokens& inner) : inner_(inner) {}
  OsResult<std::unique_ptr<ThreadToken>> open_thread_token() override {
    TimedCall timed("thread_tokens open_thread_token");
    return inner_.open_thread_token();
  }
  std::optional<TokenAccount> token_user(const ThreadToken& token) override {
    TimedCall timed("thread_tokens token_user");
    return inner_.token_user(token);
  }
  void revert_to_self() override {
    TimedCall timed("thread_tokens revert_to_self");
    inner_.revert_to_self();
  }

 private:
  ThreadTokens& inner_;
};

}  // namespace road
