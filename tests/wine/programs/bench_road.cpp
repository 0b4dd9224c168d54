// Benchmark of the road under Wine: many small printouts in a row through the
// print service's own code (composed as in road.cpp), each from connect to
// delivered file and launcher start, against a bare pipe-read, file-write,
// copy loop over the same pipe in the same run. Run it with tools/bench-road.
//
// Use: bench_road bench <count> <KiB>   the benchmark, one print job each
//      bench_road bench <count> <KiB> one-job   all in one job (one folder)
//      bench_road stop <MiB> <after MiB> a stop while one large printout arrives
//      bench_road                        the writer, as the "Spooler" service:
//                                        sends the printouts bench_road.txt names
// <psapi.h> needs <windows.h> first.
// clang-format off
#include "tests/wine/programs/road.h"
#include <psapi.h>
#include "shared/service.h"
#include "tests/wine/programs/timing.h"
// clang-format on

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

using namespace tavrel;
using namespace road;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// --- the writer, run by the service manager as "Spooler" ---

SERVICE_STATUS_HANDLE g_status = nullptr;
wchar_t kSpooler[] = L"Spooler";

void report(DWORD state) {
  SERVICE_STATUS status{};
  status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  status.dwCurrentState = state;
  status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
  SetServiceStatus(g_status, &status);
}

DWORD WINAPI writer_handler(DWORD control, DWORD, void*, void*) {
  if (control == SERVICE_CONTROL_STOP) report(SERVICE_STOPPED);
  return NO_ERROR;
}

void WINAPI writer_main(DWORD, wchar_t**) {
  g_status = RegisterServiceCtrlHandlerExW(kSpooler, writer_handler, nullptr);
  if (!g_status) return;
  report(SERVICE_RUNNING);
  const auto config = read_file(own_folder() + L"\\bench_road.txt");
  unsigned count = 0;
  unsigned long long bytes = 0;
  if (config) std::sscanf(config->c_str(), "%u %llu", &count, &bytes);
  std::vector<char> chunk(65536, 'p');
  const std::wstring pipe_path = win32::wide(kPipePath);
  for (unsigned i = 0; i < count; ++i) {
    if (!WaitNamedPipeW(pipe_path.c_str(), 20000)) break;
    win32::FileHandle pipe(
        CreateFileW(pipe_path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!pipe) {
      --i;  // the instance was taken between the wait and the open
      continue;
    }
    for (unsigned long long left = bytes; left > 0;) {
      const DWORD n = static_cast<DWORD>(std::min<unsigned long long>(left, chunk.size()));
      DWORD put = 0;
      if (!WriteFile(pipe.get(), chunk.data(), n, &put, nullptr)) break;
      left -= put;
    }
  }
  report(SERVICE_STOPPED);
}

// --- the measuring side ---

struct Printout {
  Clock::time_point connected, first_read, ended, disconnected;
  double launcher_ms = 0;
  bool read = false;
  long handles = 0;  // held by the platform's owners when its work was done
  CallTallies calls{};
};

std::mutex g_mutex;
std::atomic<uint64_t> g_bytes{0};  // received in all, for the stop benchmark
// Laid out, every byte written, before the working set is first measured, so
// that keeping each printout's record doesn't count as growth; g_recorded of
// them are filled, and printouts past the end are counted, not kept.
std::vector<Printout> g_printouts;
size_t g_recorded = 0;
size_t g_unrecorded = 0;
Printout g_current;

class TimedPipeServer final : public PipeServer {
 public:
  explicit TimedPipeServer(std::unique_ptr<PipeServer> inner) : inner_(std::move(inner)) {}
  OsStatus connect() override {
    OsStatus connected = inner_->connect();
    g_current = Printout{};
    g_tallies.calls = {};
    g_tallies.phase = "check";
    g_current.connected = Clock::now();
    return connected;
  }
  void disconnect() override {
    g_current.disconnected = Clock::now();
    g_tallies.phase = "idle";
    if (g_current.read) {
      g_current.handles = win32::open_handle_count();
      g_current.calls = g_tallies.calls;
      std::lock_guard lock(g_mutex);
      if (g_recorded < g_printouts.size()) {
        g_printouts[g_recorded++] = g_current;
      } else {
        ++g_unrecorded;
      }
    }
    g_tallies.calls = {};
    inner_->disconnect();
  }
  OsResult<size_t> read(void* buffer, size_t size) override {
    if (!g_current.read) {
      g_current.read = true;
      g_current.first_read = Clock::now();
      g_tallies.phase = "receive";
    }
    OsResult<size_t> got = [&] {
      TimedCall timed("pipe read");
      return inner_->read(buffer, size);
    }();
    if (got) g_bytes.fetch_add(*got);
    if (!got || *got == 0) {
      g_current.ended = Clock::now();
      g_tallies.phase = "settle";
    }
    return got;
  }
  OsResult<uint32_t> client_pid() override {
    TimedCall timed("pipe client_pid");
    return inner_->client_pid();
  }
  void* handle() const override { return inner_->handle(); }

 private:
  std::unique_ptr<PipeServer> inner_;
};

class TimedPipes final : public Pipes {
 public:
  explicit TimedPipes(Pipes& inner) : inner_(inner) {}
  OsResult<std::unique_ptr<PipeServer>> create_server(
      const std::string& path, const std::optional<std::string>& sddl) override {
    auto made = inner_.create_server(path, sddl);
    if (!made) return made;
    return std::make_unique<TimedPipeServer>(std::move(*made));
  }
  std::optional<uint32_t> probe_server_pid(const std::string& path, uint32_t flags) override {
    return inner_.probe_server_pid(path, flags);
  }
  void knock(const std::string& path, uint32_t flags) override { inner_.knock(path, flags); }

 private:
  Pipes& inner_;
};

size_t working_set() {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
  return counters.WorkingSetSize;
}

double mean(const std::vector<double>& values, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += values[i];
  return to > from ? sum / static_cast<double>(to - from) : 0;
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// The bare loop over the same pipe: read 64 KiB at a time into a file, then
// copy the file, per connection. Gives the milliseconds of each.
std::vector<double> bare_loop(unsigned count, const std::wstring& folder) {
  std::vector<double> times;
  win32::FileHandle pipe(CreateNamedPipeW(
      win32::wide(kPipePath).c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 0, 65536, 0,
      nullptr));
  if (!pipe) return times;
  std::vector<char> buffer(65536);
  for (unsigned i = 0; i < count; ++i) {
    const BOOL connected = ConnectNamedPipe(pipe.get(), nullptr);
    if (!connected && GetLastError() != ERROR_PIPE_CONNECTED) break;
    const auto start = Clock::now();
    const std::wstring file_path = folder + L"\\bare.pdf";
    {
      win32::FileHandle file(CreateFileW(file_path.c_str(), GENERIC_WRITE, 0, nullptr,
                                         CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
      DWORD got = 0;
      while (ReadFile(pipe.get(), buffer.data(), 65536, &got, nullptr) && got > 0) {
        DWORD put = 0;
        WriteFile(file.get(), buffer.data(), got, &put, nullptr);
      }
    }
    CopyFileW(file_path.c_str(), (folder + L"\\bare-copy.pdf").c_str(), FALSE);
    DeleteFileW(file_path.c_str());
    times.push_back(ms_between(start, Clock::now()));
    DisconnectNamedPipe(pipe.get());
  }
  return times;
}

// The milliseconds per printout a timed call took, over printouts [from, to).
double call_ms(const std::vector<Printout>& printouts, size_t index, size_t from, size_t to) {
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += printouts[i].calls[index].ms;
  return to > from ? sum / static_cast<double>(to - from) : 0;
}

// The mean count and milliseconds per printout of each timed call, by phase,
// the costliest first within each phase, with the means of the first and the
// last 20 printouts; then what the phase's own time holds beyond them (work
// in the service's code, and untimed calls).
void print_calls(const std::vector<Printout>& printouts, const char* phase, double phase_mean) {
  struct Row {
    size_t index;
    Tally sum;
  };
  std::vector<Row> rows;
  for (size_t i = 0; i < g_tallies.size; ++i) {
    if (std::strcmp(g_tallies.phases[i], phase) != 0) continue;
    Row row{i, {}};
    for (const Printout& p : printouts) {
      row.sum.count += p.calls[i].count;
      row.sum.ms += p.calls[i].ms;
    }
    rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end(),
            [](const Row& a, const Row& b) { return a.sum.ms > b.sum.ms; });
  const size_t count = printouts.size();
  const double n = static_cast<double>(std::max<size_t>(count, 1));
  const size_t edge = std::min<size_t>(count, 20);
  double timed = 0;
  std::printf("  %s, calls per printout: mean count, mean ms (first 20, last 20)\n", phase);
  for (const Row& row : rows) {
    std::printf("    %-34s %7.2f  %6.3f (%6.3f, %6.3f)\n", g_tallies.names[row.index],
                row.sum.count / n, row.sum.ms / n, call_ms(printouts, row.index, 0, edge),
                call_ms(printouts, row.index, count - edge, count));
    timed += row.sum.ms / n;
  }
  std::printf("    %-34s %7s  %6.3f\n", "(the rest: own work, untimed calls)", "",
              phase_mean - timed);
}

// The milliseconds of one printout's fixed calls: the client check's queries
// of the spooler service and the client process, and the launcher's start.
double fixed_ms(const Printout& p) {
  static const char* const kFixed[] = {"check pipe client_pid", "check services process_id",
                                       "check processes parent_pid", "check processes image_path",
                                       "check environment system_dir"};
  double sum = p.launcher_ms;
  for (const char* key : kFixed) {
    const int at = g_tallies.find(key);
    if (at >= 0) sum += p.calls[static_cast<size_t>(at)].ms;
  }
  return sum;
}

// The job folders this process delivered into, in the user's printouts folder.
std::vector<std::wstring> own_job_folders() {
  const std::wstring printouts =
      win32::wide(concat(local_app_data(), "\\Orlenby\\Tavrel\\printouts"));
  const std::wstring tail = L"-" + std::to_wstring(GetCurrentProcessId());
  std::vector<std::wstring> folders;
  WIN32_FIND_DATAW entry;
  win32::FindHandle find(FindFirstFileW((printouts + L"\\job-*").c_str(), &entry));
  if (!find) return folders;
  do {
    const std::wstring name = entry.cFileName;
    if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && name.size() > tail.size() &&
        name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
      folders.push_back(printouts + L"\\" + name);
    }
  } while (FindNextFileW(find.get(), &entry));
  return folders;
}

void remove_own_job_folders() {
  for (const std::wstring& folder : own_job_folders()) remove_tree(folder);
}

// count printouts of kib KiB; with stop_after_mib, one printout during which
// a stop is requested once that much has arrived. Each printout is its own
// print job (ids from kJobId up), as the spooler gives them; with one_job all
// share kJobId and so one job folder, whose free-name search then grows.
int bench(unsigned count, unsigned kib, unsigned stop_after_mib, bool one_job) {
  const std::wstring here = own_folder();
  const std::optional<RoadFolders> folders = lay_out_folders(L"tavrel-bench-");
  if (!folders) return fail("the install folder couldn't be laid out");
  const std::wstring& scratch = folders->scratch;
  const std::wstring& install = folders->install;
  InstallDir install_dir(install);
  std::string user, sid;
  if (!install_dir.ok() || !own_user(user, sid)) return fail("InstallDir or the user");
  const std::string config = concat(count, " ", uint64_t{kib} * 1024, "\n");
  if (!write_file(here + L"\\bench_road.txt", config)) return fail("bench_road.txt");

  RoadAreas areas(user, sid);
  memory::World& world = areas.world;
  Platform& platform = areas.platform;
  memory::MemorySessions& sessions = areas.sessions;
  uint32_t next_job = kJobId;  // the id the next listing gives
  if (!one_job) {
    world.spooler.on_list = [&] {
      world.spooler.set_jobs("Tavrel", {{user, "", kTitle, next_job++, /*printing=*/true}});
    };
  }
  TimedPipes pipes(*platform.pipes);
  platform.pipes = &pipes;
  // Every other area the road uses is timed too; the sessions, job list,
  // printer control and file security stay in memory underneath.
  TimedFiles timed_files(*platform.files);
  platform.files = &timed_files;
  TimedSessions timed_sessions(*platform.sessions);
  platform.sessions = &timed_sessions;
  TimedRegistry timed_registry(*platform.registry);
  platform.registry = &timed_registry;
  TimedClock timed_clock(*platform.clock);
  platform.clock = &timed_clock;
  TimedProcesses timed_processes(*platform.processes);
  timed_processes.start_ms = &g_current.launcher_ms;
  platform.processes = &timed_processes;
  TimedThisProcess timed_process(*platform.process);
  platform.process = &timed_process;
  TimedEnvironment timed_environment(*platform.environment);
  platform.environment = &timed_environment;
  TimedServices timed_services(*platform.services);
  platform.services = &timed_services;
  TimedIdentity timed_identity(*platform.identity);
  platform.identity = &timed_identity;

  size_t set_after_20 = 0;
  size_t set_after_half = 0;
  size_t set_before_stop = 0;
  std::vector<double> bare;
  {
    // Made before the counts are taken: it holds two service handles.
    StandInSpooler spooler(here + L"\\bench_road.exe");
    if (!spooler.ok()) return fail("the writer couldn't be set up as Spooler");
    g_printouts.assign(count, Printout{});
    const size_t set_before = working_set();
    const long handles_before = win32::open_handle_count();
    std::atomic<bool> body_done{false};
    std::thread body([&] {
      g_tallies.recorder = std::this_thread::get_id();
      run_print_service(platform, /*by_hand=*/false, service_work());
      body_done.store(true);
    });
    for (int i = 0; i < 200 && !pipe_listening.load(); ++i) Sleep(50);
    if (!spooler.start()) return fail("the writer couldn't start as Spooler");
    if (stop_after_mib > 0) {
      while (g_bytes.load() < uint64_t{stop_after_mib} * 1024 * 1024) Sleep(5);
      const auto asked = Clock::now();
      service_control_handler(platform, kServiceControlStop);
      while (!body_done.load()) Sleep(1);
      const auto stopped = Clock::now();
      body.join();
      Printout last;
      {
        std::lock_guard lock(g_mutex);
        if (g_recorded > 0) last = g_printouts[g_recorded - 1];
      }
      std::printf("stop asked after %u MiB of a %u MiB printout\n", stop_after_mib, kib / 1024);
      std::printf("  received in all: %llu bytes\n",
                  static_cast<unsigned long long>(g_bytes.load()));
      std::printf("  stop asked to stopped: %.0f ms\n", ms_between(asked, stopped));
      std::printf("  end of that connection's work to stopped: %.0f ms\n",
                  ms_between(last.disconnected, stopped));
      std::printf("  that connection: receive %.0f ms, settle and launcher %.0f ms\n",
                  ms_between(last.first_read, last.ended),
                  ms_between(last.ended, last.disconnected));
      remove_own_job_folders();
      remove_tree(scratch);
      return 0;
    }
    for (int i = 0; i < 6000; ++i) {
      size_t done;
      {
        std::lock_guard lock(g_mutex);
        done = g_recorded + g_unrecorded;
      }
      if (done >= 20 && set_after_20 == 0) set_after_20 = working_set();
      if (done >= count / 2 && set_after_half == 0) set_after_half = working_set();
      if (done >= count) {
        set_before_stop = working_set();
        break;
      }
      Sleep(50);
    }
    service_control_handler(platform, kServiceControlStop);
    for (int i = 0; i < 200 && !body_done.load(); ++i) Sleep(50);
    if (!body_done.load()) return fail("the print service didn't stop");
    body.join();
    const size_t set_after = working_set();
    const long handles_after = win32::open_handle_count();
    const size_t job_folders = own_job_folders().size();
    g_printouts.resize(g_recorded);

    // The bare loop over the same pipe, with the same writer, its own working
    // set growth apart: what Wine's pipes, files and heap take on their own.
    StandInSpooler again(here + L"\\bench_road.exe");
    if (!again.ok() || !again.start()) return fail("the writer couldn't start again");
    const size_t bare_set_before = working_set();
    bare = bare_loop(count, scratch);
    const size_t bare_set_after = working_set();

    std::vector<double> total, check, receive, settle, launcher, rest;
    for (const Printout& p : g_printouts) {
      total.push_back(ms_between(p.connected, p.disconnected));
      check.push_back(ms_between(p.connected, p.first_read));
      receive.push_back(ms_between(p.first_read, p.ended));
      settle.push_back(ms_between(p.ended, p.disconnected) - p.launcher_ms);
      launcher.push_back(p.launcher_ms);
      rest.push_back(total.back() - fixed_ms(p));
    }
    const size_t n = total.size();
    std::printf("printouts: %zu of %u KiB through the print service (asked %u)\n", n, kib, count);
    std::printf("per printout, connect to delivered file and launcher started (ms):\n");
    std::printf("  total        mean %.2f  median %.2f\n", mean(total, 0, n), median(total));
    std::printf("  client check mean %.2f  median %.2f  (fixed: spooler and process queries)\n",
                mean(check, 0, n), median(check));
    std::printf("  launcher     mean %.2f  median %.2f  (fixed: the start as the user)\n",
                mean(launcher, 0, n), median(launcher));
    std::printf("  receive      mean %.2f  median %.2f  (pipe into the spool file, owner facts)\n",
                mean(receive, 0, n), median(receive));
    std::printf("  settle       mean %.2f  median %.2f  (owner, copy as the user, log)\n",
                mean(settle, 0, n), median(settle));
    std::printf(
        "  rest (total less the fixed calls: the client check's queries, the launcher start)"
        " mean %.2f  median %.2f\n",
        mean(rest, 0, n), median(rest));
    print_calls(g_printouts, "check", mean(check, 0, n));
    print_calls(g_printouts, "receive", mean(receive, 0, n));
    print_calls(g_printouts, "settle", mean(settle, 0, n) + mean(launcher, 0, n));
    std::printf("bare pipe-read, file-write, copy loop: %zu, mean %.2f  median %.2f ms\n",
                bare.size(), mean(bare, 0, bare.size()), median(bare));
    if (!bare.empty() && median(bare) > 0) {
      std::printf("rest / bare (medians): %.2f\n", median(rest) / median(bare));
    }
    if (n >= 40) {
      std::printf(
          "first 20 mean %.2f ms, last 20 mean %.2f ms; rest: first 20 %.2f, last 20 %.2f\n",
          mean(total, 0, 20), mean(total, n - 20, n), mean(rest, 0, 20), mean(rest, n - 20, n));
    }
    std::printf(
        "working set: before %zu KiB, after 20 printouts %zu KiB, after %u %zu KiB, "
        "after all %zu KiB, after the stop %zu KiB\n",
        set_before / 1024, set_after_20 / 1024, count / 2, set_after_half / 1024,
        set_before_stop / 1024, set_after / 1024);
    std::printf("  the bare loop alone: before %zu KiB, after %zu KiB\n", bare_set_before / 1024,
                bare_set_after / 1024);
    std::printf(
        "  the benchmark's records, laid out before: %zu printouts of %zu bytes; %zu call "
        "names; %zu printouts not kept, %u calls not tallied\n",
        g_printouts.capacity(), sizeof(Printout), g_tallies.size, g_unrecorded, g_tallies.dropped);
    std::printf(
        "  kept by the in-memory areas: file security %zu paths (%zu bytes of text), "
        "accounts looked up %zu, printer control events %zu, dispatcher calls %zu and "
        "reports %zu\n",
        world.security.stored(), world.security.stored_text_bytes(), sessions.looked_up.size(),
        world.spooler.events().size(), world.dispatcher.calls().size(),
        world.dispatcher.reports().size());
    if (n > 0) {
      std::printf(
          "handles held by the owners: before %ld, after printout 1 %ld, 20 %ld, %zu %ld, "
          "after the stop %ld\n",
          handles_before, g_printouts.front().handles,
          g_printouts[std::min<size_t>(n, 20) - 1].handles, n, g_printouts.back().handles,
          handles_after);
    }
    std::printf("job ids: %s; job folders made: %zu\n",
                one_job ? concat("all ", kJobId).c_str()
                        : concat(kJobId, " to ", next_job - 1, ", one per printout").c_str(),
                job_folders);
    std::printf("session tokens left open: %d\n", sessions.open_tokens());
  }
  remove_own_job_folders();
  remove_tree(scratch);
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if ((argc == 4 || argc == 5) && std::wstring(argv[1]) == L"bench") {
    const bool one_job = argc == 5 && std::wstring(argv[4]) == L"one-job";
    return bench(static_cast<unsigned>(_wtoi(argv[2])), static_cast<unsigned>(_wtoi(argv[3])), 0,
                 one_job);
  }
  if (argc == 4 && std::wstring(argv[1]) == L"stop") {
    const unsigned mib = static_cast<unsigned>(_wtoi(argv[2]));
    return bench(1, mib * 1024, static_cast<unsigned>(_wtoi(argv[3])), /*one_job=*/false);
  }
  SERVICE_TABLE_ENTRYW table[] = {{kSpooler, writer_main}, {nullptr, nullptr}};
  return StartServiceCtrlDispatcherW(table) ? 0 : static_cast<int>(GetLastError());
}
