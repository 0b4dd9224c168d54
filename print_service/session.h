#pragma once
// Finding a printout owner's signed-in session.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "platform/identity.h"
#include "platform/sessions.h"
#include "print_service/deliver.h"

namespace tavrel {

// One signed-in session as the service sees it.
struct SessionUser {
  std::string user_name;  // never empty
  std::string sid;        // "" when the session's token or its user can't be read
  uint32_t session_id = 0;
  bool active = false;  // connect state WTSActive
};

// The account names to look an owner known only by name up by:
// "<NetBIOS name>\<user>" (an unknown computer name counts as ""), then
// "<user>@<DNS domain>" when the DNS domain is known and not empty.
std::vector<std::string> candidate_account_names(const std::string& user_name,
                                                 const std::optional<std::string>& netbios,
                                                 const std::optional<std::string>& dns_domain);

// The user SIDs those names resolve to, each once (ASCII case ignored); only
// user accounts count. Failed look-ups only shorten the list.
std::vector<std::string> candidate_sids(Sessions& sessions, const std::string& user_name);

// The session's user, or none when it has no user name. A SID that can't be
// read is left empty.
std::optional<SessionUser> session_user(Sessions& sessions, Identity& identity, uint32_t session_id,
                                        uint32_t state);

// Every session with a user, in the system's order; empty when the sessions
// can't be listed.
std::vector<SessionUser> session_users(Sessions& sessions, Identity& identity);

// The owner's session: by SID when the owner's SID is known, else by name,
// refusing names that could belong to more than one account; an active
// session before an inactive one, else the first match.
std::expected<uint32_t, DeliveryError> choose_session(const std::string& user_name,
                                                      const std::string& sid,
                                                      const std::vector<SessionUser>& sessions,
                                                      const std::vector<std::string>& candidates);

}  // namespace tavrel
