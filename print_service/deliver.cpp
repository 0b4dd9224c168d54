#include "print_service/deliver.h"

#include <array>

#include "base/path.h"
#include "base/text.h"
#include "platform/errors.h"
#include "print_service/launch.h"
#include "print_service/naming.h"
#include "print_service/session.h"
#include "shared/log.h"

namespace tavrel {
namespace {

constexpr size_t kCopyChunk = 8192;
// Clashes with files that appear between the free-name test and the create;
// each takes the next free number, a bounded number of times.
constexpr int kMaxNameClashes = 64;

std::unexpected<DeliveryError> owner_known(std::string message) {
  return std::unexpected(DeliveryError{std::move(message), /*owner_known=*/true});
}

std::string hresult_text(uint32_t hresult) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string text = "error 0x";
  for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(hresult >> shift) & 0xF];
  return text;
}

// Makes `path` a folder; one that is already there as a folder counts as
// made.
OsStatus make_folder(Files& files, const std::string& path) {
  auto made = files.create_directory(path, std::nullopt);
  if (made) return {};
  if (made.error().code == kErrorAlreadyExists || made.error().code == kErrorFileExists) {
    const auto attributes = files.attributes(path);
    if (attributes && (*attributes & kAttributeDirectory) != 0) return {};
  }
  return made;
}

// Makes each of `names` in turn below `existing`, one inside the other; a
// folder that is already there counts as made. The deepest is tried first
// and its parents only while they are missing, so that the usual case (all
// but the last there already) costs one call.
OsStatus make_folders(Files& files, const std::string& existing,
                      const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  paths.reserve(names.size());
  for (const std::string& name : names) {
    paths.push_back(join_path(paths.empty() ? existing : paths.back(), name));
  }
  size_t made = paths.size();  // paths[made..] are still to be made
  while (made > 0) {
    auto status = make_folder(files, paths[made - 1]);
    if (status) break;
    if (status.error().code != kErrorPathNotFound || made == 1) return status;
    --made;
  }
  for (; made < paths.size(); ++made) {
    if (auto status = make_folder(files, paths[made]); !status) return status;
  }
  return {};
}

// A new file for the printout, never one that is there already: a name taken
// since it was found free gives way to the next free number.
OsResult<std::unique_ptr<File>> create_printout(Files& files, const std::string& folder,
                                                const std::string& stem, std::string& path) {
  uint32_t number = free_pdf_number(files, folder, stem);
  for (int clashes = 0;; ++clashes) {
    path = pdf_candidate(folder, stem, number);
    auto file = files.create_new(path);
    if (file) return file;
    const bool taken =
        file.error().code == kErrorFileExists || file.error().code == kErrorAlreadyExists;
    if (!taken || clashes == kMaxNameClashes || number == UINT32_MAX) return file;
    number = free_pdf_number(files, folder, stem, number + 1);
  }
}

OsStatus copy_all(File& from, File& to) {
  std::array<unsigned char, kCopyChunk> buffer;
  for (;;) {
    auto got = from.read(buffer.data(), buffer.size());
    if (!got) return os_failure(got.error());
    if (*got == 0) return {};
    if (auto written = write_all(to, buffer.data(), *got); !written) return written;
  }
}

}  // namespace

bool is_local_drive_path(std::string_view path) {
  // The extended-length form of a drive path is still a drive path; every
  // other "\\?\" or "\\.\" path names a device or a network share.
  if (path.starts_with("\\\\?\\")) path.remove_prefix(4);
  return is_drive_path(path) && path[2] == '\\';
}

std::expected<std::string, DeliveryError> deliver_printout(Platform& platform,
                                                           const PrintoutOwner& owner,
                                                           const std::string& spool_path) {
  Sessions& sessions = *platform.sessions;
  Files& files = *platform.files;
  const std::string& user = owner.user_name;

  uint32_t session_id = 0;
  {
    // The owner known only by name is checked against the accounts the name
    // can mean; the session list lives only until a session is chosen.
    const std::vector<std::string> candidates =
        owner.sid.empty() ? candidate_sids(sessions, user) : std::vector<std::string>{};
    auto chosen =
        choose_session(user, owner.sid, session_users(sessions, *platform.identity), candidates);
    if (!chosen) return std::unexpected(chosen.error());
    session_id = *chosen;
  }

  auto token = sessions.user_token(session_id);
  if (!token) {
    return owner_known(
        concat("no access to ", user, "'s session ", session_id, ": ", token.error().text));
  }
  auto app_data = sessions.local_app_data(**token);
  if (!app_data) {
    return owner_known(concat(user, "'s local app data folder: ", hresult_text(app_data.error())));
  }
  // Refused before anything opens it: the service would reach a share as
  // the computer's account.
  if (!is_local_drive_path(*app_data)) {
    return owner_known(
        concat(user, "'s local app data folder isn't a folder on this computer: ", *app_data));
  }

  // Opened as the service: the spool folder is closed to the user.
  auto spool = files.open_read(spool_path);
  if (!spool) return owner_known(concat("the spooled job: ", spool.error().text));

  // Acting as the user ends when `acting` goes, on every path.
  auto acting = platform.identity->act_as_user(**token);
  if (!acting) return owner_known(concat("acting as ", user, ": ", acting.error().text));

  // Made as the user, so that the user owns the folders and the printout.
  const std::string job_name = concat("job-", owner.job_id, "-", platform.process->current_pid());
  const std::string job_folder = join_path(
      join_path(join_path(join_path(*app_data, "Orlenby"), "Tavrel"), "printouts"), job_name);
  if (auto made = make_folders(files, *app_data, {"Orlenby", "Tavrel", "printouts", job_name});
      !made) {
    return owner_known(concat(job_folder, ": ", made.error().text));
  }

  std::string printout;
  {
    auto file =
        create_printout(files, job_folder, printout_file_name(owner.document_title), printout);
    if (!file) return owner_known(concat(printout, ": ", file.error().text));
    if (auto copied = copy_all(**spool, **file); !copied) {
      return owner_known(concat(printout, ": ", copied.error().text));
    }
    if (auto flushed = (*file)->flush(); !flushed) {
      return owner_known(concat(printout, ": ", flushed.error().text));
    }
  }  // the file is closed before acting as the user ends
  acting->revert();

  if (auto started = start_launcher_in_session(platform, **token, printout, *app_data); !started) {
    log_message(platform, concat("job ", owner.job_id, ": saved ", printout,
                                 ", but Tavrel didn't start: ", started.error()));
  }
  return printout;
}

}  // namespace tavrel
