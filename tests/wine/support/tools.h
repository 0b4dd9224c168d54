#pragma once
// The prefix's powershell.exe or dism.exe replaced by the stand-in
// stand_in_tool.exe (see tests/wine/programs/stand_in_tool.cpp) for as long
// as the value lives; Wine's own program is put back when it goes, also when
// the test failed.

#include <windows.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/error.h"
#include "tests/wine/support/bytes.h"
#include "tests/wine/support/wine.h"

namespace tavrel::wine_test {

inline std::wstring system_folder() {
  wchar_t folder[MAX_PATH] = {};
  const UINT units = GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, units);
}

inline std::wstring powershell_exe() {
  return system_folder() + L"\\WindowsPowerShell\\v1.0\\powershell.exe";
}
inline std::wstring dism_exe() { return system_folder() + L"\\dism.exe"; }

class ReplacedTool {
 public:
  explicit ReplacedTool(std::wstring path)
      : path_(std::move(path)), stem_(path_.substr(0, path_.size() - 4)) {
    const std::wstring backup = path_ + L".tavrel-original";
    saved_ = CopyFileW(path_.c_str(), backup.c_str(), /*fail_if_exists=*/FALSE) != 0;
    replaced_ = saved_ && CopyFileW(win32::wide(test_program("stand_in_tool.exe")).c_str(),
                                    path_.c_str(), /*fail_if_exists=*/FALSE) != 0;
  }
  ReplacedTool(const ReplacedTool&) = delete;
  ReplacedTool& operator=(const ReplacedTool&) = delete;
  ~ReplacedTool() {
    const std::wstring backup = path_ + L".tavrel-original";
    if (saved_ && CopyFileW(backup.c_str(), path_.c_str(), /*fail_if_exists=*/FALSE)) {
      DeleteFileW(backup.c_str());
    }
    for (const wchar_t* end : {L".txt", L".args", L".stdin"}) DeleteFileW((stem_ + end).c_str());
  }

  bool ok() const { return replaced_; }

  // What the stand-in is to do: key=value lines.
  bool set(const std::string& settings) const { return write_bytes(stem_ + L".txt", settings); }

  // The arguments the stand-in got at its last run; none when it never ran.
  std::optional<std::vector<std::u16string>> arguments() const {
    const std::string bytes = read_bytes(stem_ + L".args");
    if (GetFileAttributesW((stem_ + L".args").c_str()) == INVALID_FILE_ATTRIBUTES) {
      return std::nullopt;
    }
    std::u16string units(bytes.size() / 2, u'\0');
    std::memcpy(units.data(), bytes.data(), units.size() * 2);
    std::vector<std::u16string> words;
    size_t start = 0;
    for (size_t end; (end = units.find(u'\0', start)) != std::u16string::npos; start = end + 1) {
      words.push_back(units.substr(start, end - start));
    }
    return words;
  }

  // How many bytes its standard input held, as it wrote it down.
  std::string input_bytes() const { return read_bytes(stem_ + L".stdin"); }

  void forget_last_run() const {
    DeleteFileW((stem_ + L".args").c_str());
    DeleteFileW((stem_ + L".stdin").c_str());
  }

 private:
  std::wstring path_;
  std::wstring stem_;
  bool saved_ = false;
  bool replaced_ = false;
};

}  // namespace tavrel::wine_test
