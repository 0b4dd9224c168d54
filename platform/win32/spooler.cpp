#include "platform/win32/spooler.h"

#include <cstdint>
#include <optional>
#include <vector>

#include "base/text.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {
namespace {

// The level-1 records share this form: one pointer to the name.
struct NameRecord {
  const wchar_t* name;
};
static_assert(sizeof(NameRecord) == sizeof(PORT_INFO_1W));
static_assert(sizeof(NameRecord) == sizeof(DRIVER_INFO_1W));
static_assert(sizeof(NameRecord) == sizeof(MONITOR_INFO_1W));

// One listing call: (buffer, size, needed, returned); the buffer may be null
// with size 0 to learn the size needed.
template <class Call>
OsResult<std::vector<std::string>> list_names(Call call) {
  DWORD needed = 0;
  DWORD returned = 0;
  // Only the size is learnt from the first call.
  call(/*buffer=*/nullptr, /*size=*/0, &needed, &returned);
  if (needed == 0) return std::vector<std::string>{};
  // 8-byte units, so that the records' pointers are aligned.
  std::vector<uint64_t> buffer((needed + sizeof(uint64_t) - 1) / sizeof(uint64_t));
  const DWORD size = needed;
  if (!call(reinterpret_cast<BYTE*>(buffer.data()), size, &needed, &returned)) {
    // A listing that grew between the two calls fails here too.
    return os_failure(last_os_error());
  }
  return winspool_names(buffer.data(), returned);
}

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

class Win32Printer final : public Printer {
 public:
  explicit Win32Printer(PrinterHandle printer) : printer_(std::move(printer)) {}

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

  OsStatus purge() override {
    return status_of(
        SetPrinterW(printer_.get(), /*level=*/0, /*buffer=*/nullptr, PRINTER_CONTROL_PURGE));
  }

  OsStatus remove() override { return status_of(DeletePrinter(printer_.get())); }

 private:
  PrinterHandle printer_;
};

}  // namespace

std::vector<std::string> winspool_names(const void* records, DWORD count) {
  std::vector<std::string> names;
  names.reserve(count);
  const auto* record = static_cast<const NameRecord*>(records);
  for (DWORD i = 0; i < count; ++i) names.push_back(string_from_wide_ptr(record[i].name));
  return names;
}

OsResult<std::vector<std::string>> Win32Spooler::port_names() {
  return list_names([](BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    return EnumPortsW(/*server=*/nullptr, /*level=*/1, buffer, size, needed, returned);
  });
}

OsResult<std::vector<std::string>> Win32Spooler::driver_names() {
  return list_names([](BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    return EnumPrinterDriversW(/*server=*/nullptr, /*environment=default*/ nullptr, /*level=*/1,
                               buffer, size, needed, returned);
  });
}

OsResult<std::vector<std::string>> Win32Spooler::monitor_names() {
  return list_names([](BYTE* buffer, DWORD size, DWORD* needed, DWORD* returned) {
    return EnumMonitorsW(/*server=*/nullptr, /*level=*/1, buffer, size, needed, returned);
  });
}

OsStatus Win32Spooler::delete_monitor(const std::string& name) {
  std::wstring monitor = wide(name);
  return status_of(
      DeleteMonitorW(/*server=*/nullptr, /*environment=default*/ nullptr, monitor.data()));
}

OsResult<std::unique_ptr<Printer>> Win32Spooler::open_printer(const std::string& name,
                                                              uint32_t access) {
  std::wstring printer_name = wide(name);
  PRINTER_DEFAULTSW defaults{/*pDatatype=*/nullptr, /*pDevMode=*/nullptr,
                             /*DesiredAccess=*/access};
  PrinterHandle printer;
  // A failed call may still leave a handle: its owner closes it.
  if (!OpenPrinterW(printer_name.data(), printer.out(), access == 0 ? nullptr : &defaults)) {
    return os_failure(last_os_error());
  }
  return std::make_unique<Win32Printer>(std::move(printer));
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
