#include "shared/fallback.h"

#include "base/path.h"
#include "base/text.h"
#include "platform/files.h"
#include "shared/repair.h"

namespace tavrel {

bool is_fallback_name(std::string_view name) { return name.starts_with(kFallbackPrefix); }

std::string fallback_name(const unsigned char (&bytes)[kFallbackRandomBytes]) {
  return concat(kFallbackPrefix, hex_digits(bytes, kFallbackRandomBytes));
}

std::optional<std::string> find_fallback(Platform& platform, const std::string& program_data,
                                         const PrivateFolderPolicy& policy) {
  // A listing that fails part-way still gives the entries read before.
  const auto entries = platform.files->list_until_failure(program_data);
  if (!entries) return std::nullopt;
  for (const DirEntry& entry : *entries) {
    // The cheap name test comes first, so permissions are read only for likely folders.
    if (!is_fallback_name(entry.name)) continue;
    std::string path = join_path(program_data, entry.name);
    if (is_private_folder(platform, path, policy.trustees)) return path;
  }
  return std::nullopt;
}

std::optional<std::string> make_fallback(Platform& platform, const std::string& program_data,
                                         const PrivateFolderPolicy& policy) {
  for (int attempt = 0; attempt < kFallbackTries; ++attempt) {
    unsigned char bytes[kFallbackRandomBytes] = {};
    // Without random bytes there is no name to try, so this gives up at once, whereas a folder
    // that can't be made moves on to a fresh name.
    if (!platform.random->fill(bytes, sizeof bytes)) return std::nullopt;
    std::string path = join_path(program_data, fallback_name(bytes));
    if (make_private_folder(platform, path, policy)) return path;
  }
  return std::nullopt;
}

}  // namespace tavrel
