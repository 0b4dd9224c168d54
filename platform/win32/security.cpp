#include "platform/win32/security.h"

#include <aclapi.h>
#include <sddl.h>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {
namespace {

// OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION.
constexpr SECURITY_INFORMATION kOwnerAndDacl = 5;
// DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION: the DACL
// given, with no entries inherited from the parent.
constexpr SECURITY_INFORMATION kProtectedDacl = 0x80000004;

}  // namespace

std::optional<std::string> Win32FileSecurity::path_sddl(const std::string& path) {
  const std::wstring name = wide_path(path);
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  const DWORD status = GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, kOwnerAndDacl,
                                             /*owner=*/nullptr, /*group=*/nullptr,
                                             /*dacl=*/nullptr, /*sacl=*/nullptr, &raw_descriptor);
  if (status != ERROR_SUCCESS) return std::nullopt;
  LocalMemory descriptor(raw_descriptor);

  wchar_t* raw_text = nullptr;
  const BOOL converted = ConvertSecurityDescriptorToStringSecurityDescriptorW(
      descriptor.get(), SDDL_REVISION_1, kOwnerAndDacl, &raw_text, /*length=*/nullptr);
  descriptor.reset();
  if (!converted) return std::nullopt;
  LocalMemory text(raw_text);
  return string_from_wide_ptr(raw_text);
}

OsStatus Win32FileSecurity::set_protected_dacl(const std::string& path, const std::string& sddl) {
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl).c_str(), SDDL_REVISION_1,
                                                            &raw_descriptor, /*size=*/nullptr)) {
    return os_failure(last_os_error());
  }
  LocalMemory descriptor(raw_descriptor);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
    return os_failure(last_os_error());
  }
  if (!present) return os_failure(os_error(ERROR_INVALID_SECURITY_DESCR));
  // The path itself, never a link's target: a folder swapped for a junction
  // must not pass the DACL on to wherever the junction leads.
  FileHandle folder(CreateFileW(wide_path(path).c_str(),
                                FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                /*security=*/nullptr, OPEN_EXISTING,
                                FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                /*template=*/nullptr));
  if (!folder) return os_failure(last_os_error());
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(folder.get(), &info)) return os_failure(last_os_error());
  // Where the open itself follows a link (a Unix one under Wine), the path's
  // own attributes still show it.
  const DWORD own = GetFileAttributesW(wide_path(path).c_str());
  const DWORD marks = info.dwFileAttributes | (own == INVALID_FILE_ATTRIBUTES ? 0 : own);
  if ((marks & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return os_failure(os_error(ERROR_ACCESS_DENIED));
  }
  const DWORD status = SetSecurityInfo(folder.get(), SE_FILE_OBJECT, kProtectedDacl,
                                       /*owner=*/nullptr, /*group=*/nullptr, dacl,
                                       /*sacl=*/nullptr);
  if (status != ERROR_SUCCESS) return os_failure(os_error(status));
  return {};
}

}  // namespace tavrel::win32
