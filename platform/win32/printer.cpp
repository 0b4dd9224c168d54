#include "platform/win32/printer.h"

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

OsResult<std::unique_ptr<ControlledPrinter>> Win32PrinterControl::open(
    const std::string& printer_name) {
  std::wstring name = wide(printer_name);
  PRINTER_DEFAULTSW defaults{/*pDatatype=*/nullptr, /*pDevMode=*/nullptr,
                             /*DesiredAccess=*/PRINTER_ACCESS_ADMINISTER};
  PrinterHandle printer;
  // A failed call may still leave a handle: its owner closes it.
  if (!OpenPrinterW(name.data(), printer.out(), &defaults)) return os_failure(last_os_error());
  return std::make_unique<Win32ControlledPrinter>(std::move(printer));
}

}  // namespace tavrel::win32
