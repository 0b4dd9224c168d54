// A stand-in for Windows' powershell.exe and dism.exe, for tests that copy it
// over the prefix's own (which do nothing and exit 0). It tells which one it
// is by its file name.
//
// It checks that it got exactly the arguments the setup program gives that
// tool (else exit code 64 and "unexpected arguments" on standard error),
// records them beside itself in "<name>.args" (each argument as UTF-16LE
// units and one U+0000 unit) and how many bytes its standard input held in
// "<name>.stdin", then acts as "<name>.txt" beside it says, one key=value a
// line:
//   mode=script (default): exit=<code>, out_bytes=<n> and err_bytes=<n>
//     ('o' and 'e' written to the two streams, interleaved in 64 KiB pieces),
//     then err=<text> on standard error;
//   mode=spooler: what the real tool would do, through the spooler calls Wine
//     has: PowerShell's Add-PrinterPort adds the port (XcvDataW "AddPort"),
//     Add-Printer adds the printer (AddPrinterW), Remove-PrinterPort removes
//     the port (DeletePortW), any other command fails with exit code 1; DISM
//     registers the "Microsoft Print To PDF" driver (AddPrinterDriverW).
#include <windows.h>
#include <winspool.h>

#include <map>
#include <string>
#include <vector>

#include "base/text.h"
#include "platform/win32/error.h"
#include "printer_setup/spooler.h"
#include "tests/wine/support/bytes.h"

namespace {

using tavrel::concat;
using tavrel::win32::narrow;
using tavrel::win32::wide;
using tavrel::wine_test::read_bytes;
using tavrel::wine_test::write_bytes;

std::wstring own_path() {
  wchar_t path[32768] = {};
  const DWORD size = GetModuleFileNameW(nullptr, path, 32768);
  return std::wstring(path, size);
}

void write_all(HANDLE handle, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    DWORD wrote = 0;
    if (!WriteFile(handle, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &wrote,
                   nullptr) ||
        wrote == 0) {
      return;
    }
    at += wrote;
  }
}

std::map<std::string, std::string> settings(const std::wstring& path) {
  std::map<std::string, std::string> values;
  const std::string text = read_bytes(path);
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (equals != std::string::npos) values[line.substr(0, equals)] = line.substr(equals + 1);
    at = end + 1;
  }
  return values;
}

int fail(const std::string& text, int code) {
  write_all(GetStdHandle(STD_ERROR_HANDLE), text);
  return code;
}

bool add_port(const std::string& port) {
  PRINTER_DEFAULTSW defaults{nullptr, nullptr, SERVER_ACCESS_ADMINISTER};
  HANDLE monitor = nullptr;
  std::wstring name = L",XcvMonitor Local Port";
  if (!OpenPrinterW(name.data(), &monitor, &defaults)) return false;
  std::wstring wide_port = wide(port);
  DWORD needed = 0;
  DWORD status = 0;
  const BOOL ok = XcvDataW(monitor, L"AddPort", reinterpret_cast<BYTE*>(wide_port.data()),
                           static_cast<DWORD>((wide_port.size() + 1) * sizeof(wchar_t)), nullptr, 0,
                           &needed, &status);
  ClosePrinter(monitor);
  return ok && status == ERROR_SUCCESS;
}

bool add_printer() {
  std::wstring name = wide(tavrel::kProductPrinter);
  std::wstring port = wide(tavrel::kProductPort);
  std::wstring driver = wide(tavrel::kPdfDriver);
  std::wstring comment = wide(tavrel::kPrinterComment);
  std::wstring processor = L"WinPrint";
  std::wstring datatype = L"RAW";
  PRINTER_INFO_2W info = {};
  info.pPrinterName = name.data();
  info.pPortName = port.data();
  info.pDriverName = driver.data();
  info.pComment = comment.data();
  info.pPrintProcessor = processor.data();
  info.pDatatype = datatype.data();
  const HANDLE printer = AddPrinterW(nullptr, 2, reinterpret_cast<BYTE*>(&info));
  if (printer == nullptr) return false;
  ClosePrinter(printer);
  return true;
}

bool add_pdf_driver(const std::wstring& dism) {
  // The driver's files: any file will do for the spooler's book-keeping.
  std::wstring name = wide(tavrel::kPdfDriver);
  std::wstring environment = L"Windows x64";
  std::wstring file = dism;
  DRIVER_INFO_3W info = {};
  info.cVersion = 3;
  info.pName = name.data();
  info.pEnvironment = environment.data();
  info.pDriverPath = file.data();
  info.pDataFile = file.data();
  info.pConfigFile = file.data();
  return AddPrinterDriverW(nullptr, 3, reinterpret_cast<BYTE*>(&info)) != 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring self = own_path();
  const std::wstring stem = self.substr(0, self.size() - 4);  // without ".exe"
  const std::wstring file_name = stem.substr(stem.find_last_of(L'\\') + 1);
  const bool is_dism = _wcsicmp(file_name.c_str(), L"dism") == 0;

  std::vector<std::u16string> arguments;
  std::wstring record;
  for (int i = 1; i < argc; ++i) {
    arguments.emplace_back(reinterpret_cast<const char16_t*>(argv[i]));
    record += argv[i];
    record += L'\0';
  }
  write_bytes(stem + L".args",
              std::string(reinterpret_cast<const char*>(record.data()), record.size() * 2));
  uint64_t input_bytes = 0;
  {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) &&
           got > 0) {
      input_bytes += got;
    }
  }
  write_bytes(stem + L".stdin", std::to_string(input_bytes));

  std::vector<std::u16string> expected =
      is_dism ? tavrel::dism_arguments()
              : tavrel::powershell_arguments(
                    arguments.size() == 6 ? tavrel::utf8_from_utf16(arguments[5]) : std::string());
  if (arguments != expected) return fail("unexpected arguments", 64);

  const auto values = settings(stem + L".txt");
  const auto value = [&](const char* key) {
    const auto it = values.find(key);
    return it == values.end() ? std::string() : it->second;
  };
  if (value("mode") == "spooler") {
    if (is_dism) return add_pdf_driver(self) ? 0 : fail("the driver couldn't be added", 2);
    const std::string command = tavrel::utf8_from_utf16(arguments[5]);
    if (command == tavrel::add_port_command(tavrel::kProductPort)) {
      return add_port(tavrel::kProductPort) ? 0 : fail("Add-PrinterPort : failed", 1);
    }
    if (command == tavrel::add_printer_command()) {
      return add_printer() ? 0 : fail("Add-Printer : failed", 1);
    }
    for (const char* port : {tavrel::kProductPort, tavrel::kTestPort}) {
      if (command == tavrel::remove_port_command(port)) {
        std::wstring name = wide(port);
        return DeletePortW(nullptr, nullptr, name.data()) ? 0
                                                          : fail("Remove-PrinterPort : failed", 1);
      }
    }
    return fail(concat("the stand-in knows no such command: ", command), 1);
  }

  const auto number = [&](const char* key) {
    const std::string text = value(key);
    return text.empty() ? uint64_t{0} : std::stoull(text);
  };
  const uint64_t out_bytes = number("out_bytes");
  const uint64_t err_bytes = number("err_bytes");
  const std::string out_piece(65536, 'o');
  const std::string err_piece(65536, 'e');
  for (uint64_t out = 0, err = 0; out < out_bytes || err < err_bytes;) {
    if (out < out_bytes) {
      const uint64_t n = std::min<uint64_t>(out_piece.size(), out_bytes - out);
      write_all(GetStdHandle(STD_OUTPUT_HANDLE), out_piece.substr(0, n));
      out += n;
    }
    if (err < err_bytes) {
      const uint64_t n = std::min<uint64_t>(err_piece.size(), err_bytes - err);
      write_all(GetStdHandle(STD_ERROR_HANDLE), err_piece.substr(0, n));
      err += n;
    }
  }
  write_all(GetStdHandle(STD_ERROR_HANDLE), value("err"));
  return static_cast<int>(number("exit"));
}
