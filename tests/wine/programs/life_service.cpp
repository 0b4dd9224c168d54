// The print service as the whole-life run installs it under Wine: the
// service's own code under the real service dispatcher (started by Wine's
// service manager), with Win32 for pipes, processes, the service manager,
// files and folders, the registry, known folders, environment blocks and
// process start, and in memory only what Wine has none of: file security
// (folders made by the service keep the descriptor they were made with),
// the session list (handing back a real duplicate of this process's token),
// the printer's job list (one printing job of this process's user) and the
// printer's control. Under Wine the shipped service finds no private spool
// folder and refuses every printout; this one can carry a printout through.
//
// Copied as tavrel-print-service.exe beside the setup program. It reads the
// job's document title from "title.txt" beside itself (UTF-8, one line;
// the road's sample title when missing).
#include "tests/wine/programs/road.h"

namespace {

using namespace tavrel;

std::string job_title() {
  const std::optional<std::string> text = road::read_file(road::own_folder() + L"\\title.txt");
  if (!text) return road::kTitle;
  std::string title = text->substr(0, text->find_first_of("\r\n"));
  return title;
}

}  // namespace

int wmain() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // Wine gives its services C:\users\Public as ProgramData, and programs
  // started from a shell C:\ProgramData; Windows gives both the same, so
  // the setup program's status looks where the service keeps its folder.
  SetEnvironmentVariableW(L"ProgramData", L"C:\\ProgramData");
  std::string user;
  std::string sid;
  if (!road::own_user(user, sid)) return road::fail("this process's user couldn't be read");
  // The areas live as long as the process: the control handler and the
  // detached prune thread use them.
  static road::RoadAreas areas(user, sid);
  static Platform real = win32::platform();
  areas.platform.dispatcher = real.dispatcher;  // the real dispatcher, not the memory one
  areas.world.spooler.set_jobs("Tavrel",
                               {{user, "", job_title(), road::kJobId, /*printing=*/true}});
  return print_service_main(areas.platform, service_work());
}
