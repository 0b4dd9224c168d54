/*
 * Times calls by scope: a timer object made at the top of a forwarding method reads the steady
 * clock, the method calls the wrapped area, and the timer's destructor books the elapsed time once
 * the result has been made. The booking goes through one shared global, which holds the current
 * phase, the recording thread's id, the table that turns phase and call name into an index, and
 * the tallies at those indexes. The recorder has to be set before the calls of interest, or they
 * are forwarded but not counted. Some wrappers hold a plain reference to the real area, others
 * inherit their forwarding from a base class, and an opened file is wrapped again so that its
 * reads, writes and close are timed too.
 */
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

// Totals, not an average: 4 calls and 6 ms mean 1.5 ms a call, and a count of 0 must be ruled out
// before dividing.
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
  // The table keeps this pointer for each new key, not a copy of the text, so it must point to a
  // string that outlives the table, such as a literal.
  const char* phase = "idle";
  // A default-made id equals no running thread's id, so nothing is recorded until this is set.
  std::thread::id recorder;
  // Kept apart from the call table, so it can be copied out or zeroed between printouts while slot
  // i still stands for the same key.
  CallTallies calls{};
  // The call table: each index's phase and name, and both joined by a space.
  std::array<const char*, kMaxCalls> phases{};
  std::array<const char*, kMaxCalls> names{};
  std::array<std::string, kMaxCalls> keys;
  size_t size = 0;
  unsigned dropped = 0;  // calls not tallied, the table being full

  // The index of phase and name, added when new; -1 when the table is full.
  int index(const char* of_phase, const char* name) {
    // Entries are only ever appended, so an index once handed out stays valid. The scan is linear,
    // over at most kMaxCalls entries.
    for (size_t i = 0; i < size; ++i) {
      // Compares the text, not the pointers, since equal literals need not share one address.
      if (std::strcmp(phases[i], of_phase) == 0 && std::strcmp(names[i], name) == 0) {
        return static_cast<int>(i);
      }
    }
    // Checked after the search, so keys already in a full table are still found and tallied.
    if (size == kMaxCalls) return -1;
    phases[size] = of_phase;
    names[size] = name;
    // The joined text is built once, when the key is new; later calls with the same key only
    // compare.
    keys[size] = std::string(of_phase) + " " + name;
    // Returns the slot just filled, then counts it: with size 0, "check" and "file read" get index
    // 0 and size becomes 1; "receive" and "file read" then get index 1.
    return static_cast<int>(size++);
  }
  // The index of the joined key, -1 when it was never called.
  int find(const std::string& key) const {
    // Searches only the filled slots, so the empty strings beyond size never match.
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
  // A copy would have a destructor of its own and book the same call twice.
  TimedCall(const TimedCall&) = delete;
  TimedCall& operator=(const TimedCall&) = delete;
  ~TimedCall() {
    // Comes before any use of the table, which has no lock: calls on other threads leave it
    // untouched.
    if (std::this_thread::get_id() != g_tallies.recorder) return;
    // Read before the table search, so that the cost of the search isn't added to this call's
    // time.
    const auto end = std::chrono::steady_clock::now();
    // The phase is read when the call ends, so a call during which the phase changes counts under
    // the later one.
    const int at = g_tallies.index(g_tallies.phase, name_);
    if (at < 0) {
      // Counts calls, not keys: with the table full, one new name called three times adds 3.
      ++g_tallies.dropped;
      return;
    }
    Tally& tally = g_tallies.calls[static_cast<size_t>(at)];
    ++tally.count;
    // Fractions of a millisecond are kept: 1500 microseconds add 1.5. A timed call made inside
    // another counts in both, so the sums may overlap.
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
    // Closes the inner file while the timer still runs. Left to the member's own destruction, it
    // would happen after this body, when the timer has already ended.
    inner_.reset();
  }
  OsResult<size_t> read(void* buffer, size_t size) override {
    TimedCall timed("file read");
    // The result is made before the timer is destroyed, so the time covers the whole inner call,
    // failed ones included.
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

// Each override names the base class in its call. Without that qualifier the call would come back
// to the same override and never end.
class TimedFiles final : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;
  std::optional<uint32_t> attributes(const std::string& path) override {
    TimedCall timed("files attributes");
    return ForwardingFiles::attributes(path);
  }
  bool is_file(const std::string& path) override {
    TimedCall timed("files is_file");
    return ForwardingFiles::is_file(path);
  }
  OsResult<std::unique_ptr<File>> create_new(const std::string& path) override {
    return timed_open("files create_new", [&] { return ForwardingFiles::create_new(path); });
  }
  OsResult<std::unique_ptr<File>> open_read(const std::string& path) override {
    return timed_open("files open_read", [&] { return ForwardingFiles::open_read(path); });
  }
  OsResult<std::unique_ptr<File>> open_append(const std::string& path) override {
    return timed_open("files open_append", [&] { return ForwardingFiles::open_append(path); });
  }
  OsStatus create_directory(const std::string& path,
                            const std::optional<std::string>& sddl) override {
    TimedCall timed("files create_directory");
    return ForwardingFiles::create_directory(path, sddl);
  }
  OsStatus move(const std::string& from, const std::string& to) override {
    TimedCall timed("files move");
    return ForwardingFiles::move(from, to);
  }
  OsStatus move_replacing(const std::string& from, const std::string& to) override {
    TimedCall timed("files move_replacing");
    return ForwardingFiles::move_replacing(from, to);
  }
  OsStatus remove_file(const std::string& path) override {
    TimedCall timed("files remove_file");
    return ForwardingFiles::remove_file(path);
  }
  OsStatus remove_directory(const std::string& path) override {
    TimedCall timed("files remove_directory");
    return ForwardingFiles::remove_directory(path);
  }
  OsResult<std::vector<DirEntry>> list(const std::string& folder) override {
    TimedCall timed("files list");
    return ForwardingFiles::list(folder);
  }
  OsResult<std::vector<DirEntry>> list_until_failure(const std::string& folder) override {
    TimedCall timed("files list_until_failure");
    return ForwardingFiles::list_until_failure(folder);
  }
  OsResult<uint64_t> file_size(const std::string& path) override {
    TimedCall timed("files file_size");
    return ForwardingFiles::file_size(path);
  }
  OsStatus remove_file_even_read_only(const std::string& path) override {
    TimedCall timed("files remove_file_even_read_only");
    return ForwardingFiles::remove_file_even_read_only(path);
  }
  std::optional<uint32_t> attributes_followed(const std::string& path) override {
    TimedCall timed("files attributes_followed");
    return ForwardingFiles::attributes_followed(path);
  }
  OsResult<std::unique_ptr<Listing>> open_listing(const std::string& folder) override {
    // Times the opening alone: the listing is handed back unwrapped, so later work through it
    // isn't part of this tally.
    TimedCall timed("files open_listing");
    return ForwardingFiles::open_listing(folder);
  }

 private:
  // Shared by the three opening methods, so that each opened file comes back as a TimedFile;
  // without the wrapping its reads, writes and close would be missing from the tallies.
  template <typename Open>
  OsResult<std::unique_ptr<File>> timed_open(const char* name, Open open) {
    TimedCall timed(name);
    auto file = open();
    // A failed open has no file to wrap; its error goes back unchanged, and the attempt is still
    // counted.
    if (!file) return file;
    // Ownership moves into the wrapper, which closes the file when it is destroyed.
    return std::make_unique<TimedFile>(std::move(*file));
  }
};

class TimedSessions final : public Sessions {
 public:
  // Keeps a reference and owns nothing, so the wrapped area must outlive this object; the other
  // wrappers built from a reference need the same.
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
  std::optional<std::string> user_account_sid(const std::string& account) override {
    TimedCall timed("sessions user_account_sid");
    return inner_.user_account_sid(account);
  }
  std::optional<std::string> computer_name(ComputerNameKind kind) override {
    TimedCall timed("sessions computer_name");
    return inner_.computer_name(kind);
  }
  std::expected<std::string, uint32_t> local_app_data(const UserToken& token) override {
    TimedCall timed("sessions local_app_data");
    return inner_.local_app_data(token);
  }

 private:
  Sessions& inner_;
};

class TimedRegistry final : public Registry {
 public:
  explicit TimedRegistry(Registry& inner) : inner_(inner) {}
  std::optional<std::string> machine_string(const std::string& subkey,
                                            const std::string& value) override {
    // One name for all subkeys and values, so different lookups add up in a single tally.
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
  // Forwarded without a timer, so time slept here appears under no clock key.
  void sleep_ms(uint32_t milliseconds) override { inner_.sleep_ms(milliseconds); }
  uint64_t steady_ms() override { return inner_.steady_ms(); }

 private:
  Clock& inner_;
};

class TimedThisProcess final : public ThisProcess {
 public:
  explicit TimedThisProcess(ThisProcess& inner) : inner_(inner) {}
  OsResult<std::string> program_path() override {
    TimedCall timed("process program_path");
    return inner_.program_path();
  }
  // Not timed, like the method after it: neither adds a key to the table.
  std::u16string command_line() override { return inner_.command_line(); }
  void restrict_dll_search() override { inner_.restrict_dll_search(); }
  uint32_t current_pid() override {
    TimedCall timed("process current_pid");
    return inner_.current_pid();
  }

 private:
  ThisProcess& inner_;
};

class TimedProcesses final : public Processes {
 public:
  explicit TimedProcesses(Processes& inner) : inner_(inner) {}
  std::optional<std::string> image_path(uint32_t pid) override {
    TimedCall timed("processes image_path");
    return inner_.image_path(pid);
  }
  std::optional<uint32_t> parent_pid(uint32_t pid) override {
    TimedCall timed("processes parent_pid");
    return inner_.parent_pid(pid);
  }
  OsResult<uint32_t> run_and_wait(const std::string& program,
                                  const std::u16string& command_line) override {
    TimedCall timed("processes run_and_wait");
    return inner_.run_and_wait(program, command_line);
  }
  OsResult<std::unique_ptr<UserEnvironment>> user_environment(const UserToken& token) override {
    // The user's environment is made for the start, so it counts with it.
    const auto start = std::chrono::steady_clock::now();
    TimedCall timed("processes user_environment");
    auto environment = inner_.user_environment(token);
    // Added whether or not the call succeeded. An environment of 2 ms and a start of 5 ms raise
    // the total by about 7, while the tallies keep them under two keys.
    if (start_ms != nullptr) {
      *start_ms +=
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
    }
    return environment;
  }
  OsStatus start_as_user(const UserToken& token, const std::string& program,
                         const std::string& command_line, const std::string& current_folder,
                         const UserEnvironment* environment) override {
    const auto start = std::chrono::steady_clock::now();
    TimedCall timed("processes start_as_user");
    // Held in a local so that the time can be added after the start and before returning.
    OsStatus started =
        inner_.start_as_user(token, program, command_line, current_folder, environment);
    if (start_ms != nullptr) {
      *start_ms +=
          std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
              .count();
    }
    return started;
  }

  OsResult<CapturedRun> run_captured(const std::string& program,
                                     const std::u16string& command_line) override {
    TimedCall timed("processes run_captured");
    return inner_.run_captured(program, command_line);
  }

  // When set, each start (and the environment made for it) adds its time
  // there as well.
  double* start_ms = nullptr;

 private:
  Processes& inner_;
};

class TimedEnvironment final : public Environment {
 public:
  explicit TimedEnvironment(Environment& inner) : inner_(inner) {}
  std::optional<std::string> variable(const std::string& name) override {
    // Passed on untimed, so variable lookups don't show in the tallies, unlike system_dir.
    return inner_.variable(name);
  }
  std::string system_dir() override {
    TimedCall timed("environment system_dir");
    return inner_.system_dir();
  }

 private:
  Environment& inner_;
};

class TimedServices final : public ServiceManager {
 public:
  explicit TimedServices(ServiceManager& inner) : inner_(inner) {}
  std::optional<uint32_t> process_id(const std::string& service) override {
    TimedCall timed("services process_id");
    return inner_.process_id(service);
  }
  OsResult<std::unique_ptr<OpenedServiceManager>> open_manager(uint32_t access) override {
    // Covers only the opening; calls made on the returned manager aren't timed here.
    TimedCall timed("services open_manager");
    return inner_.open_manager(access);
  }

 private:
  ServiceManager& inner_;
};

class TimedIdentity final : public ForwardingIdentity {
 public:
  using ForwardingIdentity::ForwardingIdentity;
  OsResult<Reverter> act_as_client(PipeServer& pipe) override {
    // Covers taking on the client's identity, not the work done under it; going back is booked
    // under its own key by revert_to_self.
    TimedCall timed("identity act_as_client");
    return ForwardingIdentity::act_as_client(pipe);
  }
  OsResult<Reverter> act_as_user(const UserToken& token) override {
    TimedCall timed("identity act_as_user");
    return ForwardingIdentity::act_as_user(token);
  }
  OsResult<std::unique_ptr<ThreadToken>> open_thread_token() override {
    TimedCall timed("identity open_thread_token");
    return ForwardingIdentity::open_thread_token();
  }
  std::optional<TokenAccount> token_user(const ThreadToken& token) override {
    TimedCall timed("identity token_user");
    return ForwardingIdentity::token_user(token);
  }
  std::optional<std::string> token_sid(const UserToken& token) override {
    TimedCall timed("identity token_sid");
    return ForwardingIdentity::token_sid(token);
  }

 private:
  // Private here, yet a virtual call made through the base class still reaches it, since access is
  // checked against the type the call is made through.
  void revert_to_self() override {
    TimedCall timed("identity revert_to_self");
    ForwardingIdentity::revert_to_self();
  }
};

}  // namespace road
