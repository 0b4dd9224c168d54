/*
 * Finds the Windows session in which a printout's owner is signed in. session_users lists who is
 * signed in, candidate_sids looks up which accounts a bare name could mean on this computer, and
 * choose_session combines both into one session id. The candidates matter only when the owner's
 * SID is unknown; with a SID, the match is by SID alone.
 */
#include "print_service/session.h"

#include "base/text.h"

namespace tavrel {

std::vector<std::string> candidate_account_names(const std::string& user_name,
                                                 const std::optional<std::string>& netbios,
                                                 const std::optional<std::string>& dns_domain) {
  std::vector<std::string> names = {concat(netbios.value_or(""), "\\", user_name)};
  if (dns_domain && !dns_domain->empty()) names.push_back(concat(user_name, "@", *dns_domain));
  return names;
}

// Names that don't resolve are skipped and equal SIDs are merged, so two results mean two
// different accounts share the name.
std::vector<std::string> candidate_sids(Sessions& sessions, const std::string& user_name) {
  std::vector<std::string> sids;
  for (const std::string& name :
       candidate_account_names(user_name, sessions.computer_name(ComputerNameKind::kNetBios),
                               sessions.computer_name(ComputerNameKind::kDnsDomain))) {
    auto sid = sessions.user_account_sid(name);
    if (!sid || sid->empty()) continue;
    bool known = false;
    for (const std::string& have : sids) known = known || equal_ignoring_ascii_case(have, *sid);
    if (!known) sids.push_back(std::move(*sid));
  }
  return sids;
}

std::optional<SessionUser> session_user(Sessions& sessions, Identity& identity, uint32_t session_id,
                                        uint32_t state) {
  auto name = sessions.user_name(session_id);
  if (!name || name->empty()) return std::nullopt;
  SessionUser user;
  user.user_name = std::move(*name);
  user.session_id = session_id;
  user.active = state == kSessionActive;
  // A session whose token can't be had stays in the list with an empty SID, so it can still be
  // matched by name.
  if (auto token = sessions.user_token(session_id)) {
    user.sid = identity.token_sid(**token).value_or("");
  }
  return user;
}

std::vector<SessionUser> session_users(Sessions& sessions, Identity& identity) {
  std::vector<SessionUser> users;
  const auto entries = sessions.list();
  if (!entries) return users;
  for (const SessionEntry& entry : *entries) {
    if (auto user = session_user(sessions, identity, entry.id, entry.state))
      users.push_back(std::move(*user));
  }
  return users;
}

// The error's flag tells whether the owner is certain: true for someone known who isn't signed in,
// false when the name fits several accounts.
std::expected<uint32_t, DeliveryError> choose_session(const std::string& user_name,
                                                      const std::string& sid,
                                                      const std::vector<SessionUser>& sessions,
                                                      const std::vector<std::string>& candidates) {
  std::vector<const SessionUser*> matches;
  for (const SessionUser& session : sessions) {
    const bool match = sid.empty() ? equal_ignoring_ascii_case(session.user_name, user_name)
                                   : equal_ignoring_ascii_case(session.sid, sid);
    if (match) matches.push_back(&session);
  }
  if (matches.empty()) {
    return std::unexpected(DeliveryError{concat(user_name, " isn't signed in here"), true});
  }
  if (sid.empty()) {
    // Several sessions of one account are fine, but an empty SID can't prove they are the same, so
    // it counts as a mismatch.
    const std::string& first_sid = matches.front()->sid;
    bool one_account = !first_sid.empty();
    for (const SessionUser* match : matches) {
      one_account = one_account && equal_ignoring_ascii_case(match->sid, first_sid);
    }
    if (matches.size() > 1 && !one_account) {
      return std::unexpected(
          DeliveryError{concat("more than one account named ", user_name,
                               " is signed in here, and Windows gave only the name"),
                        false});
    }
    // One signed-in "anna" isn't enough: if the computer's own and the domain's "anna" both exist,
    // one candidate differs from the session's SID and the choice is refused. An empty candidate
    // list passes.
    for (const std::string& candidate : candidates) {
      if (!equal_ignoring_ascii_case(candidate, first_sid)) {
        return std::unexpected(DeliveryError{
            concat("two accounts are named ", user_name,
                   " on this computer (its own and the domain's), and Windows gave only the name"),
            false});
      }
    }
  }
  // The matches now count as one account, so the session in use is preferred, and failing that the
  // first listed, such as a disconnected one.
  for (const SessionUser* match : matches) {
    if (match->active) return match->session_id;
  }
  return matches.front()->session_id;
}

}  // namespace tavrel
