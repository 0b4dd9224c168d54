#pragma once
// Signed-in sessions, their users' tokens and accounts, and the user folder
// a token leads to.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace tavrel {

// A user's primary token. Closed when destroyed. `handle` is the Windows
// handle for the Win32 areas, null for a token that exists only in memory.
class UserToken {
 public:
  UserToken() = default;
  UserToken(const UserToken&) = delete;
  UserToken& operator=(const UserToken&) = delete;
  virtual ~UserToken() = default;
  virtual void* handle() const = 0;
};

// One entry of the session list: its id and WTS connect state.
struct SessionEntry {
  uint32_t id = 0;
  uint32_t state = 0;  // WTS_CONNECTSTATE_CLASS; 0 is WTSActive
};

inline constexpr uint32_t kSessionActive = 0;

// Which computer name `computer_name` gives (COMPUTER_NAME_FORMAT values).
enum class ComputerNameKind : uint32_t { kNetBios = 0, kDnsDomain = 2 };

// The sessions on this computer and the accounts behind them.
class Sessions {
 public:
  Sessions() = default;
  Sessions(const Sessions&) = delete;
  Sessions& operator=(const Sessions&) = delete;
  virtual ~Sessions() = default;

  // The sessions in the system's order; none when they can't be listed.
  virtual std::optional<std::vector<SessionEntry>> list() = 0;

  // The session's user name (no domain); none when it has none or it can't
  // be read.
  virtual std::optional<std::string> user_name(uint32_t session) = 0;

  // The session user's primary token, or the OS error.
  [[nodiscard]] virtual OsResult<std::unique_ptr<UserToken>> user_token(uint32_t session) = 0;

  // The SID text of a user account looked up by name on this computer; none
  // when the look-up fails or the name is not a user's (a group, an alias...).
  virtual std::optional<std::string> user_account_sid(const std::string& account) = 0;

  // This computer's name of the given kind; none when it can't be had.
  virtual std::optional<std::string> computer_name(ComputerNameKind kind) = 0;

  // The token user's local application-data folder as the user set it (not
  // checked to exist, so nothing is opened), or the failing HRESULT.
  [[nodiscard]] virtual std::expected<std::string, uint32_t> local_app_data(
      const UserToken& token) = 0;
};

}  // namespace tavrel
