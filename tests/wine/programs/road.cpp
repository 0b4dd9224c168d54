// One printout along the whole road under Wine: the print service's own code
// with Win32 for pipes, processes, the service manager, files and folders,
// the registry, impersonation, known folders, environment blocks and process
// start, and in-memory areas only where Wine has nothing to offer. A stand-in
// spooler, started as the prefix's "Spooler" service, writes a real PDF into
// \\.\pipe\Tavrel; the printout lands in the user's job folder and the
// launcher runs a recording tavrel-cli.exe.
//
// Use: road. Prints where the printout went, the service's log lines and the
// areas that were in memory; exit code 0 when every step was seen.
#include "tests/wine/programs/road.h"

namespace {

using namespace tavrel;
using namespace road;
using namespace std::chrono_literals;

int run_road() {
  const std::wstring here = own_folder();
  const std::optional<RoadFolders> folders = lay_out_folders(L"tavrel-road-");
  if (!folders) return fail("the install folder couldn't be laid out");
  const std::wstring& scratch = folders->scratch;
  const std::wstring& program_data = folders->program_data;
  const std::wstring& install = folders->install;
  InstallDir install_dir(install);
  if (!install_dir.ok()) return fail("InstallDir couldn't be written");

  const std::string pdf = sample_pdf();
  const std::wstring pdf_path = scratch + L"\\sent.pdf";
  if (!write_file(pdf_path, pdf) ||
      !write_file(here + L"\\stand_in_spooler.txt", win32::narrow(pdf_path) + "\n")) {
    return fail("the printout to send couldn't be written");
  }
  DeleteFileW((here + L"\\stand_in_spooler.result").c_str());

  std::string user;
  std::string sid;
  if (!own_user(user, sid)) return fail("this process's user couldn't be read");

  // Wine has no file security, sessions, printer jobs or printer.
  RoadAreas areas(user, sid);
  memory::World& world = areas.world;
  Platform& platform = areas.platform;
  memory::MemorySessions& sessions = areas.sessions;
  // The printer as a stopped service leaves it: paused, printing to a file.
  world.spooler.product_printer().port = "FILE:";
  world.spooler.product_printer().paused = true;
  GatedPipes pipes(*platform.pipes);
  platform.pipes = &pipes;

  std::atomic<bool> body_done{false};
  std::thread body([&] {
    run_print_service(platform, /*by_hand=*/false, service_work());
    body_done.store(true);
  });
  for (int i = 0; i < 200 && !pipe_listening.load(); ++i) Sleep(50);

  int result = 0;
  std::wstring delivered;
  std::vector<std::u16string> recorded;
  const std::wstring job_folder =
      win32::wide(concat(local_app_data(), "\\Orlenby\\Tavrel\\printouts\\job-", kJobId, "-",
                         static_cast<uint32_t>(GetCurrentProcessId())));
  // Wine reuses process ids: a job folder of an earlier run may be there.
  remove_tree(job_folder);
  {
    StandInSpooler spooler(here + L"\\stand_in_spooler.exe");
    if (!pipe_listening.load()) {
      result = fail("the print service didn't take the pipe");
    } else if (!spooler.ok() || !spooler.start()) {
      result = fail("the stand-in spooler couldn't be started as the Spooler service");
    } else {
      for (int i = 0; i < 100; ++i) {
        const auto pid = platform.services->process_id("Spooler");
        if (pid && *pid) break;
        Sleep(50);
      }
      pipes.open.store(true);
      for (int i = 0; i < 300 && delivered.empty(); ++i) {
        const auto names = files_in(job_folder);
        if (!names.empty()) delivered = job_folder + L"\\" + names.front();
        if (delivered.empty()) Sleep(100);
      }
      const std::wstring args = install + L"\\versions\\1.0\\args.bin";
      for (int i = 0; i < 200 && !read_file(args); ++i) Sleep(100);
      if (const auto bytes = read_file(args)) {
        std::u16string units(reinterpret_cast<const char16_t*>(bytes->data()), bytes->size() / 2);
        for (size_t start = 0, end; (end = units.find(u'\0', start)) != std::u16string::npos;
             start = end + 1) {
          recorded.push_back(units.substr(start, end - start));
        }
      }
    }
    pipes.open.store(true);
    // The stop, as the service manager's STOP would give it.
    service_control_handler(platform, kServiceControlStop);
    for (int i = 0; i < 200 && !body_done.load(); ++i) Sleep(50);
  }
  if (!body_done.load()) {
    std::fprintf(stderr, "road: the print service didn't stop\n");
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 1);
  }
  body.join();

  const auto got = delivered.empty() ? std::nullopt : read_file(delivered);
  std::printf("printout sent: %zu bytes by the stand-in spooler (the Spooler service)\n",
              pdf.size());
  if (got) {
    std::printf("delivered to: %s\n", win32::narrow(delivered).c_str());
    std::printf("same bytes as sent: %s\n", *got == pdf ? "yes" : "NO");
    if (*got != pdf) result = 1;
  } else {
    std::printf("delivered to: nowhere\n");
    result = 1;
  }
  const std::u16string want =
      delivered.empty() ? u""
                        : std::u16string(reinterpret_cast<const char16_t*>(delivered.c_str()));
  std::printf(
      "tavrel-cli.exe started by Tavrel.exe with: %s\n",
      recorded.empty()
          ? "(it never ran)"
          : win32::narrow(reinterpret_cast<const wchar_t*>(recorded.front().c_str())).c_str());
  if (recorded != std::vector<std::u16string>{want}) result = 1;
  std::printf("printer.log:\n");
  const auto log = read_file(program_data + L"\\Tavrel\\Spool\\printer.log");
  std::fwrite(log ? log->data() : "(none)\r\n", 1, log ? log->size() : 8, stdout);
  std::printf(
      "in memory, as Wine has none: file security, the session list (with a real duplicate of "
      "this program's token), the printer's job list, the printer's control, the service status "
      "reports, the security of the program's folders\n");
  std::string trail;
  for (const std::string& event : world.spooler.events()) trail += " " + event;
  std::printf("the printer's control calls:%s\n", trail.c_str());
  if (sessions.open_tokens() != 0) result = fail("a session token was left open");
  remove_tree(scratch);
  return result;
}

}  // namespace

int wmain() { return run_road(); }
