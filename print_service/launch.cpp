#include "print_service/launch.h"

#include "base/commandline.h"
#include "base/path.h"
#include "base/text.h"

namespace tavrel {
namespace {

constexpr const char* kProductKey = "SOFTWARE\\Orlenby\\Tavrel";
constexpr const char* kInstallDirValue = "InstallDir";
constexpr const char* kLauncherName = "Tavrel.exe";
constexpr const char* kNotRecorded = "Tavrel's install folder isn't recorded";

}  // namespace

Status start_launcher_in_session(Platform& platform, const UserToken& token,
                                 const std::string& printout, const std::string& local_app_data) {
  // Read on every delivery, so that a new InstallDir counts from the next one.
  const auto install_folder = platform.registry->machine_string(kProductKey, kInstallDirValue);
  // A relative InstallDir would be taken from the service's own current
  // folder, which names no install.
  if (!install_folder || !is_absolute_path(*install_folder)) return failure(kNotRecorded);
  const std::string launcher = join_path(*install_folder, kLauncherName);
  if (!platform.files->is_file(launcher)) return failure(kNotRecorded);

  // Neither path can hold a double quote (Windows names can't, and printout
  // names lose theirs), so quoting each is enough.
  const std::string command_line =
      utf8_from_utf16(quoted_command_line({utf16_from_utf8(launcher), utf16_from_utf8(printout)}));
  // Without the user's own environment the launcher gets the service's.
  const auto environment = platform.processes->user_environment(token);
  auto started = platform.processes->start_as_user(token, launcher, command_line, local_app_data,
                                                   environment ? environment->get() : nullptr);
  if (!started) return failure(started.error().text);
  return {};
}

}  // namespace tavrel
