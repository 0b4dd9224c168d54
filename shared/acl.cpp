/*
 * Works out from a path's security descriptor text who besides administrators could alter it, and
 * puts the answer into words. who_can_change fetches the SDDL and judge_sddl takes it apart: the
 * owner first, then the allow entries of the DACL, whose rights go through parse_access_mask and
 * whose trustees are checked against the administrative ones. permission_finding turns each
 * judgement into one message or none, and who_can_change_program repeats this for a program and
 * the folders around it. Text that is missing or can't be parsed becomes a problem and so a
 * finding, not an empty list, which would mean that nobody else can change the path.
 */
#include "shared/acl.h"

#include <array>

#include "base/path.h"
#include "base/text.h"

namespace tavrel {
namespace {

constexpr std::string_view kNoAccessControl = "NO_ACCESS_CONTROL";
// Travels in the ChangerList like a trustee; describe_trustee matches no group for it and returns
// it unchanged.
constexpr std::string_view kEveryoneUnprotected = "everyone (no permissions are set)";

// Leaves changers unset, which callers must keep apart from a list that is set but empty.
ChangeJudgement problem(std::string text) { return {std::nullopt, std::move(text)}; }

// Empty parts are kept, so field positions hold: "A;;FA;;;BU" gives six parts with the trustee at
// index 5.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Takes the digits after "0x", with one '+' allowed before them; no digits at all is a failure,
// not zero.
std::optional<uint32_t> parse_hex_mask(std::string_view rest) {
  if (!rest.empty() && rest.front() == '+') rest.remove_prefix(1);
  if (rest.empty()) return std::nullopt;
  uint64_t value = 0;
  for (const char c : rest) {
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * 16 + digit;
    // Checking after each digit keeps value within 32 bits before the next multiplication, so the
    // 64-bit sum can't overflow. "0x100000000" is refused at its ninth digit.
    if (value > 0xFFFFFFFFull) return std::nullopt;  // leading zeros never get here
  }
  return static_cast<uint32_t>(value);
}

struct RightsCode {
  std::string_view code;
  uint32_t mask;
};

// The two-letter rights codes of SDDL and their masks.
constexpr std::array<RightsCode, 21> kRightsCodes = {{
    {"GA", 0x10000000},  // generic all
    {"GX", 0x20000000},  // generic execute
    {"GW", 0x40000000},  // generic write
    {"GR", 0x80000000},  // generic read
    {"SD", 0x00010000},  // delete
    {"RC", 0x00020000},  // read control
    {"WD", 0x00040000},  // write DAC
    {"WO", 0x00080000},  // write owner
    {"FA", 0x001F01FF},  // file all access
    {"FR", 0x00120089},  // file generic read
    {"FW", 0x00120116},  // file generic write
    {"FX", 0x001200A0},  // file generic execute
    {"CC", 0x00000001},  // create child
    {"DC", 0x00000002},  // delete child
    {"LC", 0x00000004},  // list children
    {"SW", 0x00000008},  // self write
    {"RP", 0x00000010},  // read property
    {"WP", 0x00000020},  // write property
    {"DT", 0x00000040},  // delete tree
    {"LO", 0x00000080},  // list object
    {"CR", 0x00000100},  // control access
}};

// These stand for whoever owns the object. judge_sddl skips their entries because it judges the
// actual owner from the "O:" part.
bool is_owner_stand_in(std::string_view trustee) {
  return trustee == "CO" || trustee == "OW" || trustee == "S-1-3-0" || trustee == "S-1-3-4";
}

// Deny entries don't count and aren't set off against allow entries, so a trustee that is both
// allowed and denied is still reported.
bool is_allow_type(std::string_view type) { return type == "A" || type == "OA" || type == "XA"; }

}  // namespace

std::optional<std::string> path_sddl(Platform& platform, const std::string& path) {
  return platform.security->path_sddl(path);
}

// Rights come either as a hex number or as two-letter codes run together: "FRFW" is 0x00120089 |
// 0x00120116 = 0x0012019F. Empty text gives a mask of 0, not none.
std::optional<uint32_t> parse_access_mask(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) return parse_hex_mask(text.substr(2));
  if (text.size() % 2 != 0) return std::nullopt;
  for (const char c : text) {
    // The cast matters: where char is signed, a byte from 0x80 up would be negative and the
    // comparison would never hold.
    if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
  }
  uint32_t mask = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    const std::string_view pair = text.substr(i, 2);
    bool known = false;
    for (const RightsCode& code : kRightsCodes) {
      if (code.code == pair) {
        mask |= code.mask;
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  return mask;
}

// Compares exact text, so a trustee has to be listed in each form SDDL may use for it, such as
// "SY" and "S-1-5-18".
bool is_trusted_trustee(std::string_view text) {
  static constexpr std::array<std::string_view, 8> kTrusted = {
      "SY",           "BA",
      "LA",           "DA",
      "EA",           "S-1-5-18",
      "S-1-5-32-544", "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464"};
  for (const std::string_view trusted : kTrusted) {
    if (text == trusted) return true;
  }
  constexpr std::string_view kDomainPrefix = "S-1-5-21-";
  if (!text.starts_with(kDomainPrefix)) return false;
  // "S-1-5-21-1-2-3-512" leaves the parts 1, 2, 3 and 512: three numbers for the domain, then the
  // account or group within it, which decides.
  const std::vector<std::string_view> parts = split(text.substr(kDomainPrefix.size()), '-');
  return parts.size() == 4 && (parts[3] == "500" || parts[3] == "512" || parts[3] == "519");
}

bool name_listed(const std::vector<std::string>& list, std::string_view text) {
  for (const std::string& name : list) {
    if (name == text) return true;
  }
  return false;
}

std::string format_unreadable_entry(std::string_view entry) {
  return concat("an entry that can't be read: (", entry, ")");
}

ChangeJudgement judge_sddl(const std::optional<std::string>& sddl) {
  if (!sddl) return problem("can't be checked");
  const std::string_view text = *sddl;
  if (!text.starts_with("O:")) return problem("no owner");

  // For "O:BAG:SYD:(A;;FA;;;SY)" rest starts with "BAG:", the colon is at 3, and dropping the tag
  // 'G' leaves the owner "BA".
  const std::string_view rest = text.substr(2);
  const size_t colon = rest.find(':');
  if (colon == std::string_view::npos) return problem("no permissions");
  if (colon == 0) return problem("no owner");
  // The character before the ':' is the next part's one-letter tag.
  const std::string_view owner = rest.substr(0, colon - 1);

  ChangerList changers;
  // The owner counts whatever the entries say, because Windows normally lets an owner rewrite the
  // DACL.
  if (!is_trusted_trustee(owner)) changers.push_back(concat("owner ", owner));

  const size_t dacl_tag = text.find("D:");
  if (dacl_tag == std::string_view::npos) return problem("no permissions");
  std::string_view dacl = text.substr(dacl_tag + 2);
  // The SACL is cut off so that its audit entries aren't read as permissions.
  if (const size_t sacl = dacl.find("S:"); sacl != std::string_view::npos) {
    dacl = dacl.substr(0, sacl);
  }

  const size_t first_entry = dacl.find('(');
  const std::string_view flags = dacl.substr(0, first_entry);
  // Without a DACL everybody has full access, so this one answer replaces the list, a reported
  // owner included.
  if (flags.find(kNoAccessControl) != std::string_view::npos) {
    return {ChangerList{std::string(kEveryoneUnprotected)}, {}};
  }
  // A DACL that is present but has no entries grants nobody anything, so at most the owner is left
  // to report.
  if (first_entry == std::string_view::npos) return {changers, {}};

  // Each piece still carries its opening '(', stripped below; the piece after the last ')' is
  // empty and skipped.
  for (std::string_view entry : split(dacl.substr(first_entry), ')')) {
    while (!entry.empty() && entry.front() == '(') entry.remove_prefix(1);
    if (entry.empty()) continue;

    const std::vector<std::string_view> fields = split(entry, ';');
    if (fields.size() < 6) return problem(format_unreadable_entry(entry));
    const std::string_view type = fields[0];
    const std::string_view entry_flags = fields[1];
    const std::string_view rights = fields[2];
    const std::string_view trustee = fields[5];

    if (!is_allow_type(type)) continue;
    if (entry_flags.find("IO") != std::string_view::npos) continue;  // inherit-only
    if (is_owner_stand_in(trustee)) continue;
    // Rights are parsed before the trustee is looked at, so unreadable rights end the judgement as
    // a problem even in an administrator's entry.
    const std::optional<uint32_t> mask = parse_access_mask(rights);
    if (!mask) return problem(concat("rights that can't be read: ", rights));
    // "FR" (0x00120089) shares no bit with kChangeRights and is passed over; "FW" (0x00120116)
    // leaves 0x6, write and append data, and stays.
    if ((*mask & kChangeRights) == 0) continue;
    if (is_trusted_trustee(trustee)) continue;
    // A trustee with several entries is listed once, but "owner BU" and "BU" are different texts
    // and can both appear.
    if (name_listed(changers, trustee)) continue;
    changers.emplace_back(trustee);
  }
  return {changers, {}};
}

ChangeJudgement who_can_change(Platform& platform, const std::string& path) {
  return judge_sddl(path_sddl(platform, path));
}

// An owner entry is described by calling this again on the rest: "owner BU" becomes "its owner,
// Users (BU)". A trustee outside the table comes back as it stands.
std::string describe_trustee(std::string_view text) {
  constexpr std::string_view kOwner = "owner ";
  if (text.starts_with(kOwner)) {
    return concat("its owner, ", describe_trustee(text.substr(kOwner.size())));
  }
  struct Group {
    std::string_view trustee;
    std::string_view words;
  };
  static constexpr std::array<Group, 13> kGroups = {{
      {"BU", "Users"},
      {"S-1-5-32-545", "Users"},
      {"AU", "Authenticated Users"},
      {"S-1-5-11", "Authenticated Users"},
      {"WD", "Everyone"},
      {"S-1-1-0", "Everyone"},
      {"IU", "Interactive users"},
      {"S-1-5-4", "Interactive users"},
      {"DU", "Domain Users"},
      {"BG", "Guests"},
      {"LG", "Guests"},
      {"DG", "Guests"},
      {"PU", "Power Users"},
  }};
  for (const Group& group : kGroups) {
    if (group.trustee == text) return concat(group.words, " (", text, ")");
  }
  return std::string(text);
}

std::string describe_changers(const ChangerList& changers) {
  std::vector<std::string> names;
  names.reserve(changers.size());
  for (const std::string& changer : changers) names.push_back(describe_trustee(changer));
  return join(names, ", ");
}

std::optional<std::string> permission_finding(const std::string& path,
                                              const ChangeJudgement& judgement) {
  if (!judgement.changers) return concat(path, ": ", judgement.problem);
  if (judgement.changers->empty()) return std::nullopt;
  return concat(path, " can be changed by ", describe_changers(*judgement.changers));
}

// The folders are included because rights over a folder can be enough to replace what is in it.
// "C:\Apps\Bin\svc.exe" gives itself, "C:\Apps\Bin", "C:\Apps" and, if it is a file,
// "C:\Apps\Tavrel.exe"; the walk stops early where a path has no parent.
std::vector<std::string> program_paths_to_check(Platform& platform,
                                                const std::string& program_path) {
  std::vector<std::string> paths{program_path};
  const std::optional<std::string> folder = parent_path(program_path);
  if (!folder) return paths;
  paths.push_back(*folder);
  const std::optional<std::string> above = parent_path(*folder);
  if (!above) return paths;
  paths.push_back(*above);
  const std::string launcher = join_path(*above, "Tavrel.exe");
  if (platform.files->is_file(launcher)) paths.push_back(launcher);
  return paths;
}

std::vector<std::string> who_can_change_program(Platform& platform,
                                                const std::string& program_path) {
  std::vector<std::string> findings;
  for (const std::string& path : program_paths_to_check(platform, program_path)) {
    if (auto finding = permission_finding(path, who_can_change(platform, path))) {
      findings.push_back(std::move(*finding));
    }
  }
  return findings;
}

}  // namespace tavrel
