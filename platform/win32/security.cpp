/*
 * Reads the owner and DACL of files and folders as SDDL text, and replaces a path's DACL with one
 * given as SDDL. Reading works by path or by open handle, and both ways end in the same
 * conversion. Writing goes through a handle opened on the path itself, which is checked for a
 * reparse point before the DACL is set. Descriptors and text allocated by Windows are handed to
 * LocalMemory owners as soon as a call succeeds.
 */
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

// The owner and DACL of a descriptor as SDDL text (revision 1); none when it
// can't be converted.
std::optional<std::string> owner_and_dacl_text(PSECURITY_DESCRIPTOR descriptor) {
  wchar_t* raw_text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                            kOwnerAndDacl, &raw_text,
                                                            /*length=*/nullptr)) {
    return std::nullopt;
  }
  // Takes ownership of the text Windows allocated; the returned string is a copy made before this
  // owner goes.
  LocalMemory text(raw_text);
  return string_from_wide_ptr(raw_text);
}

}  // namespace

std::optional<std::string> Win32FileSecurity::path_sddl(const std::string& path) {
  const std::wstring name = wide_path(path);
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  const DWORD status = GetNamedSecurityInfoW(name.c_str(), SE_FILE_OBJECT, kOwnerAndDacl,
                                             /*owner=*/nullptr, /*group=*/nullptr,
                                             /*dacl=*/nullptr, /*sacl=*/nullptr, &raw_descriptor);
  if (status != ERROR_SUCCESS) return std::nullopt;
  LocalMemory descriptor(raw_descriptor);
  return owner_and_dacl_text(descriptor.get());
}

HANDLE open_path_itself(const std::string& path, DWORD access) {
  // Full sharing lets the open succeed beside other users of the file. The reparse flag opens a
  // link instead of its target, and the backup flag is what allows a folder to be opened at all.
  return CreateFileW(wide_path(path).c_str(), access,
                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                     /*security=*/nullptr, OPEN_EXISTING,
                     FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                     /*template=*/nullptr);
}

std::optional<DWORD> attributes_of_path_itself(HANDLE handle, const std::string& path) {
  BY_HANDLE_FILE_INFORMATION info = {};
  if (!GetFileInformationByHandle(handle, &info)) return std::nullopt;
  // A second look, by name. If it fails, the handle's attributes stand alone.
  const DWORD own = GetFileAttributesW(wide_path(path).c_str());
  if (own == INVALID_FILE_ATTRIBUTES) return info.dwFileAttributes;
  // Only the reparse bit is taken from the name: a handle's 0x10 with the name's 0x420 gives
  // 0x410, not 0x430.
  return info.dwFileAttributes | (own & FILE_ATTRIBUTE_REPARSE_POINT);
}

std::optional<std::string> handle_sddl(HANDLE handle) {
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  const DWORD status =
      GetSecurityInfo(handle, SE_FILE_OBJECT, kOwnerAndDacl, /*owner=*/nullptr,
                      /*group=*/nullptr, /*dacl=*/nullptr, /*sacl=*/nullptr, &raw_descriptor);
  if (status != ERROR_SUCCESS) return std::nullopt;
  LocalMemory descriptor(raw_descriptor);
  return owner_and_dacl_text(descriptor.get());
}

// Parses the SDDL first, so malformed text fails before the path is touched. Only the DACL is
// applied; an owner named in the text is ignored.
OsStatus Win32FileSecurity::set_protected_dacl(const std::string& path, const std::string& sddl) {
  PSECURITY_DESCRIPTOR raw_descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(wide(sddl).c_str(), SDDL_REVISION_1,
                                                            &raw_descriptor, /*size=*/nullptr)) {
    return os_failure(last_os_error());
  }
  // The DACL pointer fetched below points into this descriptor, so the descriptor must outlive the
  // SetSecurityInfo call.
  LocalMemory descriptor(raw_descriptor);
  BOOL present = FALSE;
  BOOL defaulted = FALSE;
  PACL dacl = nullptr;
  if (!GetSecurityDescriptorDacl(descriptor.get(), &present, &dacl, &defaulted)) {
    return os_failure(last_os_error());
  }
  // Text with no D: part, such as "O:BA", parses well but holds no DACL to apply.
  if (!present) return os_failure(os_error(ERROR_INVALID_SECURITY_DESCR));
  // The path itself, never a link's target: a folder swapped for a junction
  // must not pass the DACL on to wherever the junction leads.
  FileHandle folder(open_path_itself(path, FILE_READ_ATTRIBUTES | READ_CONTROL | WRITE_DAC));
  if (!folder) return os_failure(last_os_error());
  const std::optional<DWORD> attributes = attributes_of_path_itself(folder.get(), path);
  if (!attributes) return os_failure(last_os_error());
  // A link or junction is refused outright, even though the handle is on the link and not its
  // target.
  if ((*attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    return os_failure(os_error(ERROR_ACCESS_DENIED));
  }
  // Works on the handle already checked, so a path renamed or replaced after the open does not
  // redirect the change.
  const DWORD status = SetSecurityInfo(folder.get(), SE_FILE_OBJECT, kProtectedDacl,
                                       /*owner=*/nullptr, /*group=*/nullptr, dacl,
                                       /*sacl=*/nullptr);
  // This API returns its error code directly, so the thread's last error is not consulted.
  if (status != ERROR_SUCCESS) return os_failure(os_error(status));
  return {};
}

}  // namespace tavrel::win32
