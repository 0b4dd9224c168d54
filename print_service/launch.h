#pragma once
// Starting the launcher in a user's session for a delivered printout.

#include <string>

#include "base/result.h"
#include "platform/platform.h"

namespace tavrel {

// Starts "<InstallDir>\Tavrel.exe" "<printout>" as the token's user on the
// user's desktop, in `local_app_data`, and does not wait for it. Fails with
// "Tavrel's install folder isn't recorded" when InstallDir can't be read or
// names no launcher, else with the OS error text of the start.
[[nodiscard]] Status start_launcher_in_session(Platform& platform, const UserToken& token,
                                               const std::string& printout,
                                               const std::string& local_app_data);

}  // namespace tavrel
