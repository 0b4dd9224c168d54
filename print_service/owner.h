#pragma once
// Whose printout it is: what owner identification hands to delivery, and how
// it is found from the pipe client's token and the product printer's jobs.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace tavrel {

struct PrintoutOwner {
  std::string user_name;  // account name without domain
  std::string sid;        // standard string form; "" when only the name is known
  std::string document_title;
  uint32_t job_id = 0;  // 0 when no print job matched
};

// The pipe client's token user.
using PipeWriter = TokenAccount;

// What is read once per printout, at its first data.
struct OwnerFacts {
  std::optional<PipeWriter> writer;
  std::vector<PrintJob> jobs;  // at most kMaxJobs
};

inline constexpr const char* kPrinterName = "Tavrel";
inline constexpr uint32_t kMaxJobs = 64;

// The writer from the pipe client's token; the thread acts as the client
// only while it opens its token. None when anything fails.
std::optional<PipeWriter> read_pipe_writer(Platform& platform, PipeServer& pipe);

// The product printer's first 64 jobs; empty on any failure.
std::vector<PrintJob> read_printer_jobs(Platform& platform);

// read_pipe_writer, then read_printer_jobs. Never fails.
OwnerFacts read_owner_facts(Platform& platform, PipeServer& pipe);

// The jobs whose printing flag is set, in list order.
std::vector<const PrintJob*> printing_jobs(const std::vector<PrintJob>& jobs);

// A usable writer: it has a name and is none of the service accounts.
bool is_usable_writer(const std::optional<PipeWriter>& writer);

// The owner the facts choose, or the unknown-owner text. Pure.
std::expected<PrintoutOwner, std::string> choose_printout_owner(const OwnerFacts& facts);

// Delivers the closed spool file to its owner, or holds it. `kept`, when
// given, is the number of bytes the spool file holds after a failed write:
// such a printout is held as cut short, never delivered.
void settle_printout(Platform& platform, const std::string& spool_path, uint64_t byte_count,
                     const OwnerFacts& facts, std::optional<uint64_t> kept = std::nullopt);

}  // namespace tavrel
