// The road of one printout (tests/wine/programs/road.cpp) as a test: the
// printout sent by the stand-in spooler arrives byte for byte in the user's
// job folder, the launcher runs tavrel-cli.exe with its path, and the log
// tells the road.
#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/commandline.h"
#include "base/path.h"
#include "base/text.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "print_service/naming.h"
#include "tests/wine/support/wine.h"

namespace tavrel {
namespace {

struct RoadRun {
  DWORD code = 1;
  std::string text;  // its standard output and error
};

// Runs road.exe with `arguments` (each quoted as the C runtime splits them).
RoadRun run_road(const std::vector<std::u16string>& arguments) {
  RoadRun run;
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  const std::wstring output_path = std::wstring(temp) + L"tavrel-road-output.txt";
  SECURITY_ATTRIBUTES inherit{sizeof(inherit), nullptr, TRUE};
  win32::FileHandle output(CreateFileW(output_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                       &inherit, CREATE_ALWAYS, 0, nullptr));
  if (!output) {
    run.text = "no output file: " + win32::last_os_error().text;
    return run;
  }
  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = output.get();
  startup.hStdError = output.get();
  std::u16string units = quote_argument(utf16_from_utf8(wine_test::test_program("road.exe")));
  for (const std::u16string& argument : arguments) {
    units += u' ';
    units += quote_argument(argument);
  }
  std::wstring line(units.begin(), units.end());
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                      &info)) {
    run.text = "not started: " + win32::last_os_error().text;
    return run;
  }
  win32::KernelHandle process(info.hProcess);
  CloseHandle(info.hThread);
  output.reset();
  if (WaitForSingleObject(process.get(), 120000) != WAIT_OBJECT_0) {
    TerminateProcess(process.get(), 1);
    run.text = "the road took longer than 120 s";
    return run;
  }
  GetExitCodeProcess(process.get(), &run.code);
  win32::FileHandle in(CreateFileW(output_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr));
  char buffer[4096];
  DWORD got = 0;
  while (in && ReadFile(in.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    run.text.append(buffer, got);
  }
  in.reset();
  DeleteFileW(output_path.c_str());
  return run;
}

TEST(WineRoad, OnePrintoutIsDeliveredAndOpened) {
  const RoadRun run = run_road({});
  const DWORD code = run.code;
  const std::string& text = run.text;
  EXPECT_EQ(code, 0u) << text;
  EXPECT_NE(text.find("\\Orlenby\\Tavrel\\printouts\\job-7-"), std::string::npos) << text;
  EXPECT_NE(text.find("\\Road test.pdf"), std::string::npos) << text;
  EXPECT_NE(text.find("same bytes as sent: yes"), std::string::npos) << text;
  EXPECT_NE(text.find("print service started"), std::string::npos) << text;
  EXPECT_NE(text.find("job 7 ("), std::string::npos) << text;
  EXPECT_NE(text.find("print service stopped"), std::string::npos) << text;
  // The printer was put back on the pipe and held again at the stop.
  EXPECT_NE(
      text.find(
          "open Tavrel 4 port Tavrel \\\\.\\pipe\\Tavrel resume Tavrel close Tavrel open Tavrel 4 "
          "pause Tavrel port Tavrel FILE: close Tavrel"),
      std::string::npos)
      << text;
}

// A real PDF of about `size` bytes: a one-page document whose content
// stream carries every byte value, so that nothing on the road may change a
// byte (line ends, NULs, bytes above 127).
std::string make_pdf(size_t size) {
  std::string stream;
  for (size_t i = 0; stream.size() + 300 < size; ++i) {
    stream += static_cast<char>((i * 7 + i / 256) & 0xff);
  }
  std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  pdf += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
  pdf += "2 0 obj << /Type /Pages /Kids [3 0 R] /Count 1 >> endobj\n";
  pdf += "3 0 obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R >> endobj\n";
  pdf += concat("4 0 obj << /Length ", stream.size(), " >>\nstream\n");
  pdf += stream;
  pdf += "\nendstream endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n";
  return pdf;
}

// The line of the road's output that begins with `label`, without it.
std::string line_after(const std::string& text, const std::string& label) {
  const size_t at = text.find("\n" + label);
  if (at == std::string::npos) return {};
  const size_t from = at + 1 + label.size();
  const size_t end = text.find_first_of("\r\n", from);
  return text.substr(from, end - from);
}

// The user's own PDF, small or large, under a title meant to break out of
// the job folder or to name a device: it lands in the job folder itself,
// named by the title rules, byte for byte.
TEST(WineRoad, AnyPdfUnderAHostileTitleArrivesByteForByte) {
  std::string controls;
  for (char c = 1; c < 0x20; ++c) controls += c;
  controls += '\x7f';
  const struct {
    const char* what;
    size_t size;
    std::string title;
  } cases[] = {
      {"small, device name", 400, "NUL .1"},
      {"large, climbing out", 6u << 20, "..\\..\\x"},
      {"small, control characters", 300, controls},
  };
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  for (const auto& c : cases) {
    const std::string pdf = make_pdf(c.size);
    const std::string pdf_path = win32::narrow(temp) + "tavrel-road-given.pdf";
    {
      std::ofstream out(std::filesystem::path(win32::wide(pdf_path)), std::ios::binary);
      out << pdf;
    }
    const RoadRun run = run_road({utf16_from_utf8(pdf_path), utf16_from_utf8(c.title)});
    DeleteFileW(win32::wide(pdf_path).c_str());
    EXPECT_EQ(run.code, 0u) << c.what << "\n" << run.text;
    const std::string delivered = line_after(run.text, "delivered to: ");
    const std::string folder = delivered.substr(0, delivered.find_last_of('\\'));
    EXPECT_NE(folder.find("\\Orlenby\\Tavrel\\printouts\\job-7-"), std::string::npos)
        << c.what << "\n"
        << run.text;
    EXPECT_EQ(last_component(folder).substr(0, 6), "job-7-") << c.what;
    EXPECT_EQ(delivered.substr(folder.size() + 1), printout_file_name(c.title) + ".pdf") << c.what;
    EXPECT_TRUE(wine_test::read_file(delivered) == pdf) << c.what << ": not byte for byte";
    EXPECT_EQ(line_after(run.text, "sha-256 sent:      "),
              line_after(run.text, "sha-256 delivered: "))
        << c.what;
    EXPECT_NE(run.text.find(concat("printout sent: ", pdf_path, ", ", pdf.size(), " bytes")),
              std::string::npos)
        << c.what << "\n"
        << run.text;
    EXPECT_NE(run.text.find("held or left in the spool folder: nothing"), std::string::npos)
        << c.what << "\n"
        << run.text;
    // The title is shown with its control characters escaped.
    EXPECT_EQ(run.text.find('\x1b'), std::string::npos) << c.what;
  }
}

}  // namespace
}  // namespace tavrel
