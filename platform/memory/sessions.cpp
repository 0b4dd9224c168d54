/*
 * Answers session, user-token, account and folder queries from records that a test fills in. A
 * token is built from the session record found by id, and the user name it carries is later the
 * key of the folder look-up. Where a fault can be armed it is taken first, so it wins over
 * whatever the records hold.
 */
#include "platform/memory/sessions.h"

#include "platform/errors.h"
#include "platform/memory/path.h"

namespace tavrel::memory {

namespace {
constexpr uint32_t kErrorNoToken = 1008;  // ERROR_NO_TOKEN
}  // namespace

// The dynamic_cast gives null for a token of another class, so such a token yields none.
std::optional<std::string> recorded_sid(const UserToken& token) {
  const auto* memory_token = dynamic_cast<const MemoryUserToken*>(&token);
  if (memory_token == nullptr || memory_token->sid().empty()) return std::nullopt;
  return memory_token->sid();
}

// The first match wins when ids repeat. The pointer goes into `sessions`, so it holds only until
// that vector changes.
const MemorySessions::Session* MemorySessions::find(uint32_t id) const {
  for (const Session& session : sessions) {
    if (session.id == id) return &session;
  }
  return nullptr;
}

std::optional<std::vector<SessionEntry>> MemorySessions::list() {
  if (faults.take(SessionsOp::kList)) return std::nullopt;
  std::vector<SessionEntry> entries;
  for (const Session& session : sessions) entries.push_back({session.id, session.state});
  return entries;
}

std::optional<std::string> MemorySessions::user_name(uint32_t session) {
  const Session* found = find(session);
  if (found == nullptr || found->user_name.empty()) return std::nullopt;
  return found->user_name;
}

OsResult<std::unique_ptr<UserToken>> MemorySessions::user_token(uint32_t session) {
  if (auto error = faults.take(SessionsOp::kUserToken)) return os_failure(*error);
  const Session* found = find(session);
  if (found == nullptr || found->user_name.empty()) {
    return os_failure(memory_error(kErrorNoToken));
  }
  std::unique_ptr<UserToken> real;
  if (token_source) {
    // Runs before the wrapper is made, so a source that fails leaves the count of open tokens as
    // it was.
    auto made = token_source(*found);
    if (!made) return os_failure(made.error());
    real = std::move(*made);
  }
  return std::make_unique<MemoryUserToken>(open_tokens_, found->user_name, found->sid,
                                           std::move(real));
}

std::optional<std::string> MemorySessions::user_account_sid(const std::string& account) {
  // Noted before the search, so names that turn out unknown or belong to a group are listed too.
  looked_up.push_back(account);
  for (const auto& [name, found] : accounts) {
    if (path_key(name) == path_key(account)) {
      if (!found.is_user) return std::nullopt;
      return found.sid;
    }
  }
  return std::nullopt;
}

std::optional<std::string> MemorySessions::computer_name(ComputerNameKind kind) {
  return kind == ComputerNameKind::kNetBios ? netbios_name : dns_domain;
}

std::expected<std::string, uint32_t> MemorySessions::local_app_data(const UserToken& token) {
  if (auto error = faults.take(SessionsOp::kLocalAppData)) return std::unexpected(error->code);
  // Asked before the cast below, so it also serves tokens that are not a MemoryUserToken.
  if (app_data_source) return app_data_source(token);
  const auto* memory_token = dynamic_cast<const MemoryUserToken*>(&token);
  if (memory_token == nullptr) return std::unexpected(0x80070057u);  // E_INVALIDARG
  const auto it = app_data.find(memory_token->user_name());
  if (it == app_data.end()) return std::unexpected(0x80070002u);  // not found
  return it->second;
}

}  // namespace tavrel::memory
