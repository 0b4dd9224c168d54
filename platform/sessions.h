#pragma once
// Signed-in sessions, their users' tokens, and what the service does with
// such a token: act as the user, find the user's folders, start a program in
// the user's session.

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

  // The string form of the token's user SID; none when it can't be read.
  virtual std::optional<std::string> token_sid(const UserToken& token) = 0;

  // The SID text of a user account looked up by name on this computer; none
  // when the look-up fails or the name is not a user's (a group, an alias...).
  virtual std::optional<std::string> user_account_sid(const std::string& account) = 0;

  // This computer's name of the given kind; none when it can't be had.
  virtual std::optional<std::string> computer_name(ComputerNameKind kind) = 0;
};

// The service's own dealings with a user token.
class Tokens {
 public:
  Tokens() = default;
  Tokens(const Tokens&) = delete;
  Tokens& operator=(const Tokens&) = delete;
  virtual ~Tokens() = default;

  // Makes the calling thread act as the token's user, or gives the OS error.
  [[nodiscard]] virtual OsStatus impersonate(const UserToken& token) = 0;

  // Ends acting as a user. Going on with a user's rights after a failed
  // revert would be unsafe, so a failure ends the process at once.
  virtual void revert_to_self() = 0;

  // The token user's local application-data folder, or the failing HRESULT.
  [[nodiscard]] virtual std::expected<std::string, uint32_t> local_app_data(
      const UserToken& token) = 0;

  // Starts `program` with `command_line` as the token's user on the
  // interactive desktop "winsta0\default" with the user's own environment
  // (or the service's, when the user's can't be made) in `current_folder`;
  // does not wait and keeps no handle. The OS error of the start on failure.
  [[nodiscard]] virtual OsStatus start_as_user(const UserToken& token, const std::string& program,
                                               const std::string& command_line,
                                               const std::string& current_folder) = 0;
};

}  // namespace tavrel
