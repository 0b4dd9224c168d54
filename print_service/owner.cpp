/*
 * Settles each received printout by finding its owner and then either delivering the spool file or
 * holding it back. read_owner_facts collects the pipe client's account and the printer's job list
 * as plain values. choose_printout_owner decides from those values alone, without the pipe or the
 * spooler, and settle_printout acts on the answer. When the facts leave doubt the result is an
 * error text, which becomes the reason for holding.
 */
#include "print_service/owner.h"

#include "base/text.h"
#include "print_service/deliver.h"
#include "print_service/hold.h"
#include "shared/log.h"

namespace tavrel {
namespace {

// LocalSystem, LocalService and NetworkService: a writer running as one of these doesn't tell
// which person printed, so the job list has to decide.
constexpr const char* kServiceAccounts[] = {"S-1-5-18", "S-1-5-19", "S-1-5-20"};

// Name and SID come from the pipe client's token; the job, matched by name only, adds just its
// title and id.
PrintoutOwner owner_from(const PipeWriter& writer, const PrintJob& job) {
  return {writer.name, writer.sid, job.document_title, job.job_id};
}

// "job <id> (<user><more>): ", the start of every line about one job.
std::string job_heading(const PrintoutOwner& owner, std::string_view more = {}) {
  return concat("job ", owner.job_id, " (", owner.user_name, more, "): ");
}

}  // namespace

std::optional<PipeWriter> read_pipe_writer(Platform& platform, PipeServer& pipe) {
  Identity& identity = *platform.identity;
  // The token must be opened while `acting` lives, as that is when the thread carries the client's
  // identity. The lambda ends that span before token_user is asked.
  OsResult<std::unique_ptr<ThreadToken>> token = [&]() -> OsResult<std::unique_ptr<ThreadToken>> {
    auto acting = identity.act_as_client(pipe);
    if (!acting) return os_failure(acting.error());
    return identity.open_thread_token();
  }();  // acting as the client has ended here, on every way out, unwinding included
  if (!token) return std::nullopt;
  return identity.token_user(**token);
}

std::vector<PrintJob> read_printer_jobs(Platform& platform) {
  return platform.spooler->list_jobs(kPrinterName, kMaxJobs);
}

OwnerFacts read_owner_facts(Platform& platform, PipeServer& pipe) {
  OwnerFacts facts;
  facts.writer = read_pipe_writer(platform, pipe);
  facts.jobs = read_printer_jobs(platform);
  return facts;
}

// The pointers lead into `jobs`, so the result is valid only while that vector lives unchanged.
std::vector<const PrintJob*> printing_jobs(const std::vector<PrintJob>& jobs) {
  std::vector<const PrintJob*> out;
  for (const PrintJob& job : jobs) {
    if (job.printing) out.push_back(&job);
  }
  return out;
}

bool is_usable_writer(const std::optional<PipeWriter>& writer) {
  if (!writer || writer->name.empty()) return false;
  for (const char* account : kServiceAccounts) {
    if (writer->sid == account) return false;
  }
  return true;
}

std::expected<PrintoutOwner, std::string> choose_printout_owner(const OwnerFacts& facts) {
  if (is_usable_writer(facts.writer)) {
    const PipeWriter& writer = *facts.writer;
    // A printing job beats an earlier waiting one: with job 7 (anna, waiting) and job 9 (ANNA,
    // printing), writer "anna" gets job 9. Only if none of hers is printing does the second loop
    // take job 7.
    for (const PrintJob& job : facts.jobs) {
      if (job.printing && equal_ignoring_ascii_case(job.user_name, writer.name)) {
        return owner_from(writer, job);
      }
    }
    for (const PrintJob& job : facts.jobs) {
      if (equal_ignoring_ascii_case(job.user_name, writer.name)) return owner_from(writer, job);
    }
    // The token alone settles the owner, so a missing job costs only the title and id.
    return PrintoutOwner{writer.name, writer.sid, "Printout", 0};
  }
  const std::vector<const PrintJob*> printing = printing_jobs(facts.jobs);
  // Without a usable writer, just one printing job is proof enough; with two, either could be the
  // source. The job's SID may be empty, which leaves later steps only the name.
  if (printing.size() == 1 && !printing[0]->user_name.empty()) {
    const PrintJob& job = *printing[0];
    return PrintoutOwner{job.user_name, job.sid, job.document_title, job.job_id};
  }
  return std::unexpected(concat("whose printout it is isn't known for sure (", printing.size(),
                                " jobs printing on ", kPrinterName, ", and the writer is ",
                                facts.writer ? facts.writer->name : std::string("unknown"), ")"));
}

void settle_printout(Platform& platform, const std::string& spool_path, uint64_t byte_count,
                     const OwnerFacts& facts, std::optional<uint64_t> kept) {
  const auto owner = choose_printout_owner(facts);
  if (kept) {
    // A cut-short file would look complete to its owner: keep it back.
    const std::string whose = owner ? job_heading(*owner) : std::string();
    hold_printout(
        platform, spool_path, byte_count,
        concat(whose, "cut short: only ", *kept, " bytes could be written to the spool folder"));
    return;
  }
  if (!owner) {
    hold_printout(platform, spool_path, byte_count, owner.error());
    return;
  }
  const auto delivered = deliver_printout(platform, *owner, spool_path);
  if (delivered) {
    log_message(platform,
                concat(job_heading(*owner, concat(", ", byte_count, " bytes")), *delivered));
    (void)platform.files->remove_file(spool_path);
    return;
  }
  // With the owner in doubt, the reason is passed on without the job heading, which would name a
  // user as if certain.
  if (delivered.error().owner_known) {
    hold_printout(platform, spool_path, byte_count,
                  concat(job_heading(*owner), "not delivered: ", delivered.error().message));
  } else {
    hold_printout(platform, spool_path, byte_count, delivered.error().message);
  }
}

}  // namespace tavrel
