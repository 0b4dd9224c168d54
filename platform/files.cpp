#include "platform/files.h"

namespace tavrel {

OsStatus write_all(File& file, const void* buffer, size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (size > 0) {
    OsResult<size_t> written = file.write(bytes, size);
    if (!written) return std::unexpected(written.error());
    if (*written == 0) return std::unexpected(OsError{kErrorWriteFault, "the write made no progress (os error 29)"});
    bytes += *written;
    size -= *written;
  }
  return {};
}

std::string join_path(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '\\' || folder.back() == '/') return folder + name;
  return folder + "\\" + name;
}

}  // namespace tavrel
