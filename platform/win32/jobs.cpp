#include "platform/win32/jobs.h"

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {

std::vector<PrintJob> Win32PrinterJobs::list(const std::string& printer, uint32_t max_jobs) {
  std::wstring name = wide(printer);
  PrinterHandle handle;
  if (!OpenPrinterW(name.data(), handle.out(), /*defaults=*/nullptr)) return {};
  DWORD needed = 0;
  DWORD returned = 0;
  // Only the needed size counts; the call itself fails for want of a buffer.
  EnumJobsW(handle.get(), /*first=*/0, max_jobs, /*level=*/1, /*buffer=*/nullptr, /*size=*/0,
            &needed, &returned);
  if (needed == 0) return {};
  // Whole 8-byte units keep the records' pointers aligned.
  std::vector<unsigned long long> buffer((needed + 7) / 8);
  if (!EnumJobsW(handle.get(), /*first=*/0, max_jobs, /*level=*/1,
                 reinterpret_cast<BYTE*>(buffer.data()), needed, &needed, &returned)) {
    return {};
  }
  const auto* records = reinterpret_cast<const JOB_INFO_1W*>(buffer.data());
  std::vector<PrintJob> jobs;
  jobs.reserve(returned);
  for (DWORD i = 0; i < returned; ++i) {
    PrintJob job;
    job.user_name = string_from_wide_ptr(records[i].pUserName);
    job.document_title = string_from_wide_ptr(records[i].pDocument);
    job.job_id = records[i].JobId;
    job.printing = (records[i].Status & JOB_STATUS_PRINTING) != 0;
    jobs.push_back(std::move(job));
  }
  return jobs;
}

}  // namespace tavrel::win32
