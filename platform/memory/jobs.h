/*
 * Hands out copies of job lists keyed by printer name, with ASCII case ignored. A listing is
 * counted first, then the hook runs, then a fault or the stored list decides the result.
 */
#pragma once
// Printers' job lists kept in memory.

#include <functional>
#include <map>

#include "platform/jobs.h"
#include "platform/memory/faults.h"
#include "platform/memory/path.h"

namespace tavrel::memory {

class MemoryPrinterJobs final : public PrinterJobs {
 public:
  std::vector<PrintJob> list(const std::string& printer, uint32_t max_jobs) override {
    ++lists_;
    // Runs before the fault check and the lookup, so a fault armed or jobs set here already shape
    // this listing.
    if (on_list) on_list();
    if (faults.take("list")) return {};
    const auto it = jobs_.find(path_key(printer));
    if (it == jobs_.end()) return {};
    std::vector<PrintJob> out = it->second;
    // Cuts only the copy: with 3 jobs stored and max_jobs 2, the first 2 are returned and 3 stay
    // stored.
    if (out.size() > max_jobs) out.resize(max_jobs);
    return out;
  }

  void set_jobs(const std::string& printer, std::vector<PrintJob> jobs) {
    jobs_[path_key(printer)] = std::move(jobs);
  }
  int lists() const { return lists_; }

  StringFaults faults;                  // "list"
  std::function<void()> on_list;  // runs at every listing (e.g. to fail inside it)

 private:
  std::map<std::string, std::vector<PrintJob>> jobs_;
  int lists_ = 0;
};

}  // namespace tavrel::memory
