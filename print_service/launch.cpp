#include "print_service/launch.h"

#include "base/text.h"

namespace tavrel {
namespace {

constexpr const char* kProductKey = "SOFTWARE\\Orlenby\\Tavrel";
constexpr const char* kInstallDirValue = "InstallDir";
constexpr const char* kLauncherName = "Tavrel.exe";
constexpr const char* kNotRecorded = "Tavrel's install folder isn't recorded";

// "C:\..." or "\\server\share\...": a relative InstallDir would be taken
// from the service's own current folder, which names no install.
bool is_absolute(const std::string& path) {
  const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/') &&
                     ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
  const bool unc = path.size() >= 3 && (path[0] == '\\' || path[0] == '/') &&
                   (path[1] == '\\' || path[1] == '/');
  return drive || unc;
}

}  // namespace

Status start_launcher_in_session(Platform& platform, const UserToken& token,
                                 const std::string& printout, const std::string& local_app_data) {
  // Read on every delivery, so that a new InstallDir counts from the next one.
  const auto install_folder = platform.registry->machine_string(kProductKey, kInstallDirValue);
  if (!install_folder || !is_absolute(*install_folder)) return failure(kNotRecorded);
  const std::string launcher = join_path(*install_folder, kLauncherName);
  if (!platform.files->is_file(launcher)) return failure(kNotRecorded);

  // Neither path can hold a double quote (Windows names can't, and printout
  // names lose theirs), so quoting each is enough.
  const std::string command_line = concat("\"", launcher, "\" \"", printout, "\"");
  // Without the user's own environment the launcher gets the service's.
  const auto environment = platform.processes->user_environment(token);
  auto started = platform.processes->start_as_user(token, launcher, command_line, local_app_data,
                                                   environment ? environment->get() : nullptr);
  if (!started) return failure(started.error().text);
  return {};
}

}  // namespace tavrel
