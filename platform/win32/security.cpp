#include "platform/win32/security.h"

#include <aclapi.h>
#include <sddl.h>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {
namespace {

// OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION.
constexpr SECURITY_INFORMATION kOwnerAndDacl = 5;

}  // namespace

std::optional<std::string> Win32FileSecurity::path_sddl(const std::string& path) {
  const std::wstring name = wide(path);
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

}  // namespace tavrel::win32
