#include "platform/memory/sessions.h"

#include "platform/errors.h"
#include "platform/memory/path.h"

namespace tavrel::memory {

namespace {
constexpr uint32_t kErrorNoToken = 1008;  // ERROR_NO_TOKEN
}  // namespace

const MemorySessions::Session* MemorySessions::find(uint32_t id) const {
  for (const Session& session : sessions) {
    if (session.id == id) return &session;
  }
  return nullptr;
}

std::optional<std::vector<SessionEntry>> MemorySessions::list() {
  if (list_fails) return std::nullopt;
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
  if (auto error = faults.take("user_token")) return os_failure(*error);
  const Session* found = find(session);
  if (found == nullptr || found->user_name.empty()) {
    return os_failure(StringFaults::error(kErrorNoToken));
  }
  std::unique_ptr<UserToken> real;
  if (token_source) {
    auto made = token_source(*found);
    if (!made) return os_failure(made.error());
    real = std::move(*made);
  }
  return std::make_unique<MemoryUserToken>(open_tokens_, found->user_name, found->sid,
                                           std::move(real));
}

std::optional<std::string> MemorySessions::token_sid(const UserToken& token) {
  const auto* memory_token = dynamic_cast<const MemoryUserToken*>(&token);
  if (memory_token == nullptr || memory_token->sid().empty()) return std::nullopt;
  return memory_token->sid();
}

std::optional<std::string> MemorySessions::user_account_sid(const std::string& account) {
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

OsStatus MemoryTokens::impersonate(const UserToken& token) {
  if (auto error = faults.take("impersonate")) return os_failure(*error);
  const auto* memory_token = dynamic_cast<const MemoryUserToken*>(&token);
  acting_as_ = memory_token != nullptr ? memory_token->user_name() : "?";
  ++impersonations;
  return {};
}

void MemoryTokens::revert_to_self() {
  ++reverts;
  if (revert_fails) {
    // The Win32 area ends the process here; a test sees the mark and that
    // the process was left acting as the user.
    ended_process = true;
    return;
  }
  acting_as_.clear();
}

std::expected<std::string, uint32_t> MemoryTokens::local_app_data(const UserToken& token) {
  if (app_data_hresult) return std::unexpected(*app_data_hresult);
  const auto* memory_token = dynamic_cast<const MemoryUserToken*>(&token);
  if (memory_token == nullptr) return std::unexpected(0x80070057u);  // E_INVALIDARG
  const auto it = app_data.find(memory_token->user_name());
  if (it == app_data.end()) return std::unexpected(0x80070002u);  // not found
  return it->second;
}

OsStatus MemoryTokens::start_as_user(const UserToken& token, const std::string& program,
                                     const std::string& command_line,
                                     const std::string& current_folder) {
  if (auto error = faults.take("start")) return os_failure(*error);
  const auto* memory_token = dynamic_cast<const MemoryUserToken*>(&token);
  starts.push_back(Start{program, command_line, current_folder,
                         memory_token != nullptr ? memory_token->user_name() : "", acting_as_});
  return {};
}

}  // namespace tavrel::memory
