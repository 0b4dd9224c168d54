#pragma once
// File security: a path's owner and DACL.

#include <optional>
#include <string>

#include "base/result.h"

namespace tavrel {

class FileSecurity {
 public:
  FileSecurity() = default;
  FileSecurity(const FileSecurity&) = delete;
  FileSecurity& operator=(const FileSecurity&) = delete;
  virtual ~FileSecurity() = default;

  // The path's owner and DACL as SDDL text (revision 1); none on any failure.
  virtual std::optional<std::string> path_sddl(const std::string& path) = 0;

  // Gives the path itself (never a link's target: a link fails) the DACL of
  // `sddl` as a protected DACL; the owner, group and SACL are left as they are.
  [[nodiscard]] virtual OsStatus set_protected_dacl(const std::string& path,
                                                    const std::string& sddl) = 0;
};

}  // namespace tavrel
