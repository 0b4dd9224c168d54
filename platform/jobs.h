#pragma once
// A printer's job list.

#include <cstdint>
#include <string>
#include <vector>

namespace tavrel {

// One job of a printer, in the spooler's order.
struct PrintJob {
  std::string user_name;
  std::string sid;  // always "": the job list gives no SID
  std::string document_title;
  uint32_t job_id = 0;
  bool printing = false;  // JOB_STATUS_PRINTING
};

class PrinterJobs {
 public:
  PrinterJobs() = default;
  PrinterJobs(const PrinterJobs&) = delete;
  PrinterJobs& operator=(const PrinterJobs&) = delete;
  virtual ~PrinterJobs() = default;

  // The first `max_jobs` jobs of the printer; empty on any failure.
  virtual std::vector<PrintJob> list(const std::string& printer, uint32_t max_jobs) = 0;
};

}  // namespace tavrel
