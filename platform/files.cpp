/*
 * Turns File::write, which may stop short, into a write of the whole buffer or an error.
 */
#include "platform/files.h"

namespace tavrel {

OsStatus write_all(File& file, const void* buffer, size_t size, uint64_t* written) {
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  while (size > 0) {
    OsResult<size_t> put = file.write(bytes, size);
    if (!put) return std::unexpected(put.error());
    // Zero would leave size unchanged and the loop would never end.
    if (*put == 0) {
      return std::unexpected(OsError{kErrorWriteFault, "the write made no progress (os error 29)"});
    }
    if (written != nullptr) *written += *put;
    bytes += *put;
    size -= *put;
  }
  return {};
}

}  // namespace tavrel
