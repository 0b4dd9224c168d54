/*
 * Fills a caller's buffer from the system's preferred random generator and reports failure as an
 * OsStatus.
 */
#include "platform/win32/random.h"

#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <limits>

#include "base/text.h"

namespace tavrel::win32 {

OsStatus Win32Random::fill(unsigned char* buffer, size_t size) {
  // The API takes a 32-bit length. Without this check a 64-bit size of 4294967312 would be cast to
  // 16, leaving the rest unfilled.
  if (size > std::numeric_limits<ULONG>::max()) {
    return os_failure(OsError{0, "too many random bytes asked for"});
  }
  const NTSTATUS status = BCryptGenRandom(/*algorithm=*/nullptr, buffer, static_cast<ULONG>(size),
                                          BCRYPT_USE_SYSTEM_PREFERRED_RNG);
  if (status != 0) {
    return os_failure(OsError{
        static_cast<uint32_t>(status),
        concat("the system's random numbers failed (status ", static_cast<int32_t>(status), ")")});
  }
  return {};
}

}  // namespace tavrel::win32
