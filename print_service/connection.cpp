#include "print_service/connection.h"

#include <vector>

#include "base/path.h"
#include "base/text.h"
#include "print_service/hold.h"
#include "shared/log.h"

namespace tavrel {
namespace {

constexpr const char* kSpoolerService = "Spooler";

// Reads and throws away whatever the client sends, so that it can finish.
void drain(PipeServer& pipe, std::span<unsigned char> buffer) {
  for (;;) {
    const OsResult<size_t> got = pipe.read(buffer.data(), buffer.size());
    if (!got || *got == 0) return;
  }
}

void receive_printout(Platform& platform, PipeServer& pipe) {
  std::vector<unsigned char> buffer(kReadBufferBytes);
  const std::optional<std::string> folder = spool_folder(platform);
  if (!folder) {
    drain(pipe, buffer);
    log_message(platform,
                "a printout was refused: there is no folder only SYSTEM and Administrators can "
                "use to keep it in");
    return;
  }
  const std::string path = join_path(*folder, concat("print-", platform.process->current_pid(), "-",
                                                     unix_millis(platform), ".pdf"));
  OsResult<std::unique_ptr<File>> file = platform.files->create_new(path);
  if (!file) {
    log_message(platform, concat("can't keep a printout in ", path, ": ", file.error().text));
    drain(pipe, buffer);
    return;
  }
  const SpoolOutcome outcome = spool_printout(platform, pipe, **file, buffer);
  file->reset();  // closed before it is deleted, renamed or copied
  if (outcome.byte_count == 0) {
    (void)platform.files->remove_file(path);
    return;
  }
  if (outcome.byte_count > kMaxPrintoutBytes) {
    (void)platform.files->remove_file(path);
    log_message(platform, concat("a printout of ", outcome.byte_count,
                                 " bytes was thrown away: larger than the ",
                                 kMaxPrintoutBytes / 1'048'576, " MB the service keeps"));
    return;
  }
  settle_printout(platform, path, outcome.byte_count, *outcome.facts, outcome.kept);
}

}  // namespace

PipeClientFacts gather_client_facts(Platform& platform, uint32_t client_pid) {
  PipeClientFacts facts;
  facts.client_pid = client_pid;
  const std::optional<uint32_t> spooler = platform.services->process_id(kSpoolerService);
  if (!spooler || *spooler == 0) return facts;
  facts.spooler_pid = spooler;
  facts.parent_pid = platform.processes->parent_pid(client_pid);
  facts.image_path = platform.processes->image_path(client_pid).value_or("");
  facts.system_dir = platform.environment->system_dir();
  return facts;
}

SpoolOutcome spool_printout(Platform& platform, PipeServer& pipe, File& file,
                            std::span<unsigned char> buffer) {
  SpoolOutcome outcome;
  uint64_t written = 0;
  for (;;) {
    const OsResult<size_t> got = pipe.read(buffer.data(), buffer.size());
    // A failed read (the client gone) ends the printout like a closed end.
    if (!got || *got == 0) break;
    if (!outcome.facts) outcome.facts = read_owner_facts(platform, pipe);
    outcome.byte_count += *got;
    if (outcome.byte_count > kMaxPrintoutBytes) continue;
    if (!write_all(file, buffer.data(), *got, &written)) {
      log_message(platform, "a printout couldn't be written to the spool folder");
      outcome.kept = written;
      break;
    }
  }
  return outcome;
}

void serve_connection(Platform& platform, PipeServer& pipe) {
  const OsResult<uint32_t> client_pid = pipe.client_pid();
  if (!client_pid) {
    log_message(platform, refusal_line(kUnknownClient));
    return;
  }
  try {
    const ClientVerdict verdict = judge_pipe_client(gather_client_facts(platform, *client_pid));
    if (!verdict.accepted) {
      log_message(platform, verdict.refusal);
      return;
    }
    receive_printout(platform, pipe);
  } catch (...) {
    // A programming error in one job must not end the service.
    log_message(platform, "an internal error (panic) in one job was caught; going on");
  }
}

}  // namespace tavrel
