#include "platform/win32/spooler.h"

#include <windows.h>
#include <winspool.h>

#include <vector>

#include "base/text.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {
namespace {

// PRINTER_INFO_5W with its strings, in 8-byte units so that the structure's
// pointers are aligned.
using Info5Buffer = std::vector<uint64_t>;

// The printer's level-5 information; none when GetPrinterW fails (its error
// stays the thread's last error).
std::optional<Info5Buffer> printer_info5(HANDLE printer) {
  DWORD needed = 0;
  GetPrinterW(printer, 5, /*buffer=*/nullptr, /*size=*/0, &needed);
  if (needed == 0) return std::nullopt;
  const DWORD size = needed;
  Info5Buffer buffer((size + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  if (!GetPrinterW(printer, 5, reinterpret_cast<BYTE*>(buffer.data()), size, &needed)) {
    return std::nullopt;
  }
  return buffer;
}

class Win32ControlledPrinter final : public ControlledPrinter {
 public:
  explicit Win32ControlledPrinter(PrinterHandle printer) : printer_(std::move(printer)) {}

  void pause() override {
    SetPrinterW(printer_.get(), /*level=*/0, /*buffer=*/nullptr, PRINTER_CONTROL_PAUSE);
  }
  void resume() override {
    SetPrinterW(printer_.get(), /*level=*/0, /*buffer=*/nullptr, PRINTER_CONTROL_RESUME);
  }

  std::optional<std::string> port_name() override {
    const std::optional<Info5Buffer> buffer = printer_info5(printer_.get());
    if (!buffer) return std::nullopt;
    const auto* info = reinterpret_cast<const PRINTER_INFO_5W*>(buffer->data());
    return string_from_wide_ptr(info->pPortName);
  }

  OsStatus set_port(const std::string& port) override {
    std::optional<Info5Buffer> buffer = printer_info5(printer_.get());
    if (!buffer) return os_failure(last_os_error());
    std::wstring name = wide(port);
    auto* info = reinterpret_cast<PRINTER_INFO_5W*>(buffer->data());
    info->pPortName = name.data();
    if (!SetPrinterW(printer_.get(), /*level=*/5, reinterpret_cast<BYTE*>(info), /*command=*/0)) {
      return os_failure(last_os_error());
    }
    return {};
  }

 private:
  PrinterHandle printer_;
};

}  // namespace

OsResult<std::unique_ptr<ControlledPrinter>> Win32Spooler::open_printer(
    const std::string& printer_name) {
  std::wstring name = wide(printer_name);
  PRINTER_DEFAULTSW defaults{/*pDatatype=*/nullptr, /*pDevMode=*/nullptr,
                             /*DesiredAccess=*/PRINTER_ACCESS_ADMINISTER};
  PrinterHandle printer;
  // A failed call may still leave a handle: its owner closes it.
  if (!OpenPrinterW(name.data(), printer.out(), &defaults)) return os_failure(last_os_error());
  return std::make_unique<Win32ControlledPrinter>(std::move(printer));
}

std::vector<PrintJob> Win32Spooler::list_jobs(const std::string& printer, uint32_t max_jobs) {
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
