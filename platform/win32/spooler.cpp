#include "platform/win32/spooler.h"

#include <cstdint>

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

class Win32SpoolerPrinter final : public SpoolerPrinter {
 public:
  explicit Win32SpoolerPrinter(PrinterHandle printer) : printer_(std::move(printer)) {}

  OsStatus purge() override {
    if (!SetPrinterW(printer_.get(), /*level=*/0, /*buffer=*/nullptr, PRINTER_CONTROL_PURGE)) {
      return os_failure(last_os_error());
    }
    return {};
  }

  OsStatus remove() override {
    if (!DeletePrinter(printer_.get())) return os_failure(last_os_error());
    return {};
  }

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
  if (!DeleteMonitorW(/*server=*/nullptr, /*environment=default*/ nullptr, monitor.data())) {
    return os_failure(last_os_error());
  }
  return {};
}

OsResult<std::unique_ptr<SpoolerPrinter>> Win32Spooler::open_printer(const std::string& name,
                                                                     uint32_t access) {
  std::wstring printer_name = wide(name);
  PRINTER_DEFAULTSW defaults{/*pDatatype=*/nullptr, /*pDevMode=*/nullptr,
                             /*DesiredAccess=*/access};
  HANDLE raw = nullptr;
  if (!OpenPrinterW(printer_name.data(), &raw, access == 0 ? nullptr : &defaults)) {
    const OsError error = last_os_error();
    if (raw != nullptr) ClosePrinter(raw);  // whatever the failed call left
    return os_failure(error);
  }
  return std::make_unique<Win32SpoolerPrinter>(PrinterHandle(raw));
}

}  // namespace tavrel::win32
