#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "platform/security.h"

namespace tavrel::win32 {

class Win32FileSecurity final : public FileSecurity {
 public:
  std::optional<std::string> path_sddl(const std::string& path) override;
  OsStatus set_protected_dacl(const std::string& path, const std::string& sddl) override;
};

// The path itself opened with `access` (a link or junction is opened, not
// followed; a folder opens too); INVALID_HANDLE_VALUE on failure.
HANDLE open_path_itself(const std::string& path, DWORD access);

// The attributes of a path opened by open_path_itself, with the reparse mark
// of the path's own attributes added: some file systems (a Unix one under
// Wine) follow a link even on such an open. This can only add the mark, so
// nothing swapped in can be lent a folder's standing. None when the handle's
// information can't be read (its error stays the thread's last).
std::optional<DWORD> attributes_of_path_itself(HANDLE handle, const std::string& path);

// The owner and DACL of an open file or folder as SDDL text (revision 1);
// none on any failure.
std::optional<std::string> handle_sddl(HANDLE handle);

}  // namespace tavrel::win32
