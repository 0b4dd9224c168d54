#pragma once
// Delivery of one spooled printout into its owner's folder, acting as the
// owner, and the launcher's start in the owner's session.

#include <expected>
#include <string>
#include <string_view>

#include "platform/platform.h"
#include "print_service/owner.h"

namespace tavrel {

struct DeliveryError {
  std::string message;
  bool owner_known = false;  // the owner's account and session were found
};

// True for a local absolute drive path ("X:\..." or "\\?\X:\..."): a UNC
// path, any other device path, a relative or an empty one is false. The
// user's folder setting decides the path, and the service must never open a
// network path as itself.
bool is_local_drive_path(std::string_view path);

// Copies the spool file into the owner's job folder and starts the launcher;
// gives the delivered printout's full path.
[[nodiscard]] std::expected<std::string, DeliveryError> deliver_printout(
    Platform& platform, const PrintoutOwner& owner, const std::string& spool_path);

}  // namespace tavrel
