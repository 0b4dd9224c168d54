// One printout along the whole road under Wine: the print service's own code
// with Win32 for pipes, processes, the service manager, files and folders,
// the registry, impersonation, known folders, environment blocks and process
// start, and in-memory areas only where Wine has nothing to offer. A stand-in
// spooler, started as the prefix's "Spooler" service, writes a real PDF into
// \\.\pipe\Tavrel; the printout lands in the user's job folder and the
// launcher runs a recording tavrel-cli.exe.
//
// Use: road [PDF] [TITLE]. Without arguments it sends a PDF of its own under
// a title of its own; given a file (any size) it sends that, under TITLE when
// given. Prints where the printout went, the SHA-256 of what was sent and of
// what arrived, the service's log lines, what was held or left in the spool
// folder and the areas that were in memory; exit code 0 when every step was
// seen and the bytes arrived unchanged.
#include "tests/wine/programs/road.h"

namespace {

using namespace tavrel;
using namespace road;
using namespace std::chrono_literals;

// Text for the terminal: control characters as \xNN, so that a hostile
// title can't move the cursor or change colours.
std::string shown(const std::string& text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) {
      out += "\\x" + hex_digits(&byte, 1);
    } else {
      out += c;
    }
  }
  return out;
}

// The spool folder's files other than its log, as "name (size bytes)".
std::vector<std::string> spool_leftovers(const std::wstring& spool) {
  std::vector<std::string> left;
  WIN32_FIND_DATAW entry;
  win32::FindHandle find(FindFirstFileW((spool + L"\\*").c_str(), &entry));
  if (!find) return left;
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L".." || name == L"printer.log" || name == L"printer.old.log") {
      continue;
    }
    const uint64_t size = (uint64_t{entry.nFileSizeHigh} << 32) | entry.nFileSizeLow;
    left.push_back(concat(win32::narrow(name), " (", size, " bytes)"));
  } while (FindNextFileW(find.get(), &entry));
  return left;
}

int run_road(const std::optional<std::wstring>& given_pdf, const std::string& title) {
  const std::wstring here = own_folder();
  const std::optional<RoadFolders> folders = lay_out_folders(L"tavrel-road-");
  if (!folders) return fail("the install folder couldn't be laid out");
  const std::wstring& scratch = folders->scratch;
  const std::wstring& program_data = folders->program_data;
  const std::wstring& install = folders->install;
  InstallDir install_dir(install);
  if (!install_dir.ok()) return fail("InstallDir couldn't be written");

  std::wstring pdf_path = scratch + L"\\sent.pdf";
  if (given_pdf) {
    wchar_t full[32768] = {};
    const DWORD units = GetFullPathNameW(given_pdf->c_str(), 32768, full, nullptr);
    if (units == 0 || units >= 32768) return fail("the PDF's path couldn't be made whole");
    pdf_path.assign(full, units);
  } else if (!write_file(pdf_path, sample_pdf())) {
    return fail("the printout to send couldn't be written");
  }
  const std::optional<FileDigest> sent = digest_file(pdf_path);
  if (!sent) return fail("the PDF to send couldn't be read");
  // The stand-in stays a running service until it is stopped, so that its
  // process id is known when the connection is checked, for any size.
  if (!write_file(here + L"\\stand_in_spooler.txt",
                  win32::narrow(pdf_path) + "\n\nuntil-stopped\n")) {
    return fail("the stand-in spooler's settings couldn't be written");
  }
  DeleteFileW((here + L"\\stand_in_spooler.result").c_str());

  std::string user;
  std::string sid;
  if (!own_user(user, sid)) return fail("this process's user couldn't be read");

  // Wine has no file security, sessions, printer jobs or printer.
  RoadAreas areas(user, sid, title);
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
      // Bounded (10 minutes) for a printout of a few hundred MiB; a held
      // printout ends the wait at once.
      const std::wstring spool = program_data + L"\\Tavrel\\Spool";
      bool held = false;
      for (int i = 0; i < 6000 && delivered.empty() && !held; ++i) {
        const auto names = files_in(job_folder);
        if (!names.empty()) delivered = job_folder + L"\\" + names.front();
        for (const std::string& left : spool_leftovers(spool)) {
          held = held || left.starts_with("held-");
        }
        if (delivered.empty() && !held) Sleep(100);
      }
      const std::wstring args = install + L"\\versions\\1.0\\args.bin";
      for (int i = 0; i < 6000 && !delivered.empty() && !read_file(args); ++i) Sleep(100);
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

  const auto got = delivered.empty() ? std::nullopt : digest_file(delivered);
  std::printf("printout sent: %s, %llu bytes, by the stand-in spooler (the Spooler service)\n",
              win32::narrow(pdf_path).c_str(), static_cast<unsigned long long>(sent->size));
  std::printf("title: %s\n", shown(title).c_str());
  std::printf("sha-256 sent:      %s\n", sent->sha256.c_str());
  if (got) {
    std::printf("sha-256 delivered: %s\n", got->sha256.c_str());
    std::printf("delivered to: %s\n", win32::narrow(delivered).c_str());
    const bool same = got->sha256 == sent->sha256 && got->size == sent->size;
    std::printf("same bytes as sent: %s\n", same ? "yes" : "NO");
    if (!same) result = 1;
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
  const std::vector<std::string> left = spool_leftovers(program_data + L"\\Tavrel\\Spool");
  std::printf("held or left in the spool folder:%s\n", left.empty() ? " nothing" : "");
  for (const std::string& name : left) std::printf("  %s\n", name.c_str());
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

int wmain(int argc, wchar_t** argv) {
  if (argc > 3) return fail("use: road [PDF] [TITLE]");
  std::optional<std::wstring> pdf;
  if (argc >= 2) pdf = argv[1];
  // The title as the printer's job list would give it (invalid UTF-16 made
  // U+FFFD, as every text from the system).
  const std::string title = argc == 3 ? win32::narrow(argv[2]) : std::string(kTitle);
  return run_road(pdf, title);
}
