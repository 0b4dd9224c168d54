#pragma once
// File security: a path's owner and DACL.

#include <optional>
#include <string>

namespace tavrel {

class FileSecurity {
 public:
  FileSecurity() = default;
  FileSecurity(const FileSecurity&) = delete;
  FileSecurity& operator=(const FileSecurity&) = delete;
  virtual ~FileSecurity() = default;

  // The path's owner and DACL as SDDL text (revision 1); none on any failure.
  virtual std::optional<std::string> path_sddl(const std::string& path) = 0;
};

}  // namespace tavrel
