#include "platform/win32/files.h"

#include <windows.h>
#include <sddl.h>

#include "base/path.h"
#include "base/text.h"
#include "platform/win32/error.h"
#include "platform/win32/handles.h"
#include "platform/win32/security.h"

namespace tavrel::win32 {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Reads and writes go in pieces a DWORD can count.
constexpr size_t kMaxTransfer = 1u << 30;

class Win32File final : public File {
 public:
  explicit Win32File(FileHandle handle) : handle_(std::move(handle)) {}

  OsResult<size_t> read(void* buffer, size_t size) override {
    DWORD got = 0;
    const DWORD ask = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (!ReadFile(handle_.get(), buffer, ask, &got, /*overlapped=*/nullptr)) {
      return os_failure(last_os_error());
    }
    return got;
  }

  OsResult<size_t> write(const void* buffer, size_t size) override {
    DWORD written = 0;
    const DWORD ask = static_cast<DWORD>(size < kMaxTransfer ? size : kMaxTransfer);
    if (!WriteFile(handle_.get(), buffer, ask, &written, /*overlapped=*/nullptr)) {
      return os_failure(last_os_error());
    }
    return written;
  }

  OsStatus flush() override { return status_of(FlushFileBuffers(handle_.get())); }

 private:
  FileHandle handle_;
};

OsResult<std::unique_ptr<File>> open_file(const std::string& path, DWORD access, DWORD disposition,
                                          DWORD flags) {
  FileHandle handle(CreateFileW(wide_path(path).c_str(), access, kShareAll, /*security=*/nullptr,
                                disposition, flags, /*template=*/nullptr));
  if (!handle) return os_failure(last_os_error());
  return std::make_unique<Win32File>(std::move(handle));
}

uint64_t filetime_value(const FILETIME& t) {
  return (uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime;
}

// A handle to what the path names after following links, for reading its
// metadata only; a folder opens too.
HANDLE open_followed(const std::wstring& path) {
  return CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, /*security=*/nullptr,
                     OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, /*template=*/nullptr);
}

}  // namespace

std::optional<uint32_t> Win32Files::attributes(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(wide_path(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return std::nullopt;
  return attributes;
}

std::optional<PathSecurity> Win32Files::attributes_and_security(const std::string& path) {
  // Both from one handle on the path itself (a link or junction is not
  // followed), opened for its attributes and its security only.
  FileHandle handle(open_path_itself(path, FILE_READ_ATTRIBUTES | READ_CONTROL));
  if (!handle) return std::nullopt;
  const std::optional<DWORD> attributes = attributes_of_path_itself(handle.get(), path);
  if (!attributes) return std::nullopt;
  return PathSecurity{*attributes, handle_sddl(handle.get())};
}

bool Win32Files::is_file(const std::string& path) {
  const std::wstring name = wide_path(path);
  // The attributes tell unless the entry is a reparse point: only a link is
  // opened, which follows it to its target.
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }
  FileHandle file(open_followed(name));
  if (!file) return false;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.get(), &info)) return false;
  return (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

OsResult<std::unique_ptr<File>> Win32Files::create_new(const std::string& path) {
  // CREATE_NEW fails on any existing name, a link included; opening the
  // reparse point itself keeps a dangling link from being followed.
  return open_file(path, GENERIC_WRITE, CREATE_NEW,
                   FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
}

OsResult<std::unique_ptr<File>> Win32Files::open_read(const std::string& path) {
  return open_file(path, GENERIC_READ, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
}

OsResult<std::unique_ptr<File>> Win32Files::open_append(const std::string& path) {
  // Append only: every write right but FILE_WRITE_DATA, so no write can land
  // anywhere but at the end.
  return open_file(path, FILE_GENERIC_WRITE & ~FILE_WRITE_DATA, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
}

OsStatus Win32Files::create_directory(const std::string& path,
                                      const std::optional<std::string>& sddl) {
  LocalMemory descriptor;
  SECURITY_ATTRIBUTES attributes = {};
  attributes.nLength = sizeof(attributes);
  attributes.bInheritHandle = FALSE;
  if (sddl) {
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(*sddl).c_str(), SDDL_REVISION_1,
                                                              &raw,
                                                              /*size=*/nullptr)) {
      return os_failure(last_os_error());
    }
    descriptor.reset(raw);
    attributes.lpSecurityDescriptor = raw;
  }
  return status_of(
      CreateDirectoryW(wide_path(path).c_str(), sddl ? &attributes : /*default security=*/nullptr));
}

OsStatus Win32Files::move(const std::string& from, const std::string& to) {
  return status_of(MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), /*flags=*/0));
}

OsStatus Win32Files::move_replacing(const std::string& from, const std::string& to) {
  return status_of(
      MoveFileExW(wide_path(from).c_str(), wide_path(to).c_str(), MOVEFILE_REPLACE_EXISTING));
}

OsStatus Win32Files::remove_file(const std::string& path) {
  return status_of(DeleteFileW(wide_path(path).c_str()));
}

OsStatus Win32Files::remove_directory(const std::string& path) {
  return status_of(RemoveDirectoryW(wide_path(path).c_str()));
}

namespace {

// "." and "..", which a listing passes over.
bool is_dot_name(std::wstring_view name) { return name == L"." || name == L".."; }

// A listing's entry from its find data.
void fill_entry(const WIN32_FIND_DATAW& data, DirEntry& entry) {
  const std::wstring_view name(data.cFileName);
  entry.name = narrow(name);
  entry.name_lossy = !is_valid_utf16(
      std::u16string_view(reinterpret_cast<const char16_t*>(name.data()), name.size()));
  entry.attributes = data.dwFileAttributes;
  entry.size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  entry.last_write = filetime_value(data.ftLastWriteTime);
  entry.reparse_tag =
      (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? data.dwReserved0 : 0;
}

// Adds the found entry, unless it is "." or "..".
void add_found(const WIN32_FIND_DATAW& data, std::vector<DirEntry>& entries) {
  if (is_dot_name(data.cFileName)) return;
  fill_entry(data, entries.emplace_back());
}

}  // namespace

OsResult<std::vector<DirEntry>> Win32Files::list(const std::string& folder) {
  WIN32_FIND_DATAW data = {};
  FindHandle find(FindFirstFileW(wide_path(join_path(folder, "*")).c_str(), &data));
  if (!find) return os_failure(last_os_error());
  std::vector<DirEntry> entries;
  do {
    add_found(data, entries);
  } while (FindNextFileW(find.get(), &data));
  if (GetLastError() != ERROR_NO_MORE_FILES) return os_failure(last_os_error());
  return entries;
}

OsResult<std::vector<DirEntry>> Win32Files::list_until_failure(const std::string& folder) {
  WIN32_FIND_DATAW data = {};
  // The basic level: long names only, no short-name look-up.
  FindHandle find(FindFirstFileExW(wide_path(join_path(folder, "*")).c_str(), FindExInfoBasic,
                                   &data, FindExSearchNameMatch, /*filter=*/nullptr, /*flags=*/0));
  if (!find) {
    const OsError error = last_os_error();
    if (error.code == ERROR_FILE_NOT_FOUND) return std::vector<DirEntry>{};  // no entries
    return os_failure(error);
  }
  std::vector<DirEntry> entries;
  do {
    add_found(data, entries);
  } while (FindNextFileW(find.get(), &data));
  // ERROR_NO_MORE_FILES ends the listing; any other error ends it early.
  return entries;
}

OsResult<uint64_t> Win32Files::file_size(const std::string& path) {
  const std::wstring name = wide_path(path);
  // The attributes' size is the entry's own; only a link is opened, so that
  // the size is its target's.
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  if (!GetFileAttributesExW(name.c_str(), GetFileExInfoStandard, &data)) {
    return os_failure(last_os_error());
  }
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
  }
  FileHandle file(open_followed(name));
  if (!file) return os_failure(last_os_error());
  LARGE_INTEGER size = {};
  if (!GetFileSizeEx(file.get(), &size)) return os_failure(last_os_error());
  return static_cast<uint64_t>(size.QuadPart);
}

OsStatus Win32Files::remove_file_even_read_only(const std::string& path) {
  const std::wstring name = wide_path(path);
  const DWORD attributes = GetFileAttributesW(name.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0 &&
      (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // Should this fail, the delete below reports why.
    const DWORD rest = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
    SetFileAttributesW(name.c_str(), rest == 0 ? FILE_ATTRIBUTE_NORMAL : rest);
  }
  return status_of(DeleteFileW(name.c_str()));
}

std::optional<uint32_t> Win32Files::attributes_followed(const std::string& path) {
  FileHandle file(open_followed(wide_path(path)));
  if (!file) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(file.get(), &info)) return std::nullopt;
  return info.dwFileAttributes;
}

namespace {

class Win32Listing final : public Listing {
 public:
  Win32Listing(FindHandle find, const WIN32_FIND_DATAW& first)
      : find_(std::move(find)), data_(first), have_data_(true) {}
  Win32Listing() = default;  // an empty folder

  ListStep next(DirEntry& entry) override {
    while (true) {
      if (!have_data_) {
        if (!find_) return ListStep::End;
        if (!FindNextFileW(find_.get(), &data_)) {
          const DWORD error = GetLastError();
          find_.reset();
          // Any error but the end is an entry that couldn't be delivered; the
          // listing stops there, as a retry could fail for ever.
          return error == ERROR_NO_MORE_FILES ? ListStep::End : ListStep::Unreadable;
        }
      }
      have_data_ = false;
      if (is_dot_name(data_.cFileName)) continue;
      fill_entry(data_, entry);
      return ListStep::Entry;
    }
  }

 private:
  FindHandle find_;
  WIN32_FIND_DATAW data_ = {};
  bool have_data_ = false;
};

}  // namespace

OsResult<std::unique_ptr<Listing>> Win32Files::open_listing(const std::string& folder) {
  WIN32_FIND_DATAW data = {};
  // The basic level (no short names) in large fetches: fewer trips for big folders.
  FindHandle find(FindFirstFileExW(wide_path(join_path(folder, "*")).c_str(), FindExInfoBasic,
                                   &data, FindExSearchNameMatch, /*filter=*/nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH));
  if (!find) {
    const OsError error = last_os_error();
    if (error.code == ERROR_FILE_NOT_FOUND) return std::make_unique<Win32Listing>();
    return os_failure(error);
  }
  return std::make_unique<Win32Listing>(std::move(find), data);
}

}  // namespace tavrel::win32
