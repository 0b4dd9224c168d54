#include "platform/win32/files.h"

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {

std::optional<uint32_t> Win32Files::attributes(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

bool Win32Files::is_file(const std::string& path) {
  // Opening follows links; backup semantics lets a folder open too, so that
  // it can be told apart.
  FileHandle file(CreateFileW(wide(path).c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              /*security=*/nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                              /*template=*/nullptr));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.get(), &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

}  // namespace tavrel::win32
