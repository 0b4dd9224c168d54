// The SDDL judging and the privacy rule on any text: no crash, the same
// answer every time, a well-formed judgement, pieces that lie in the input,
// and a text the privacy rule calls private gives no changer.
#include <array>
#include <map>

#include "shared/acl.h"
#include "shared/privacy.h"
#include "tests/fuzz/check.h"

namespace tavrel::fuzz {
namespace {

bool same(const ChangeJudgement& a, const ChangeJudgement& b) {
  return a.changers == b.changers && a.problem == b.problem;
}

// Compares addresses, not characters: a piece with the right text but held in other storage fails.
bool lies_in(std::string_view whole, std::string_view piece) {
  return piece.data() >= whole.data() && piece.data() + piece.size() <= whole.data() + whole.size();
}

// The rights of an SDDL entry read from the codes' table directly.
std::optional<uint32_t> reference_mask(std::string_view text) {
  if (text.starts_with("0x") || text.starts_with("0X")) {
    std::string_view digits = text.substr(2);
    // One plus sign is allowed after the prefix, so "0x+1F" reads as 0x1F, while "0x" and "0x+"
    // have no digits and give none.
    if (digits.starts_with('+')) digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    uint64_t value = 0;
    for (char c : digits) {
      // Both halves of the string list the sixteen digits, so the position modulo 16 is the value:
      // 'B' stands at 27 and gives 11.
      const size_t at = std::string_view("0123456789abcdef0123456789ABCDEF").find(c);
      if (at == std::string_view::npos) return std::nullopt;
      value = value * 16 + at % 16;
      // Tested after each digit, so the 64-bit value can't overflow however long the text is.
      // Leading zeros do no harm.
      if (value > 0xFFFFFFFF) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
  }
  static const std::map<std::string_view, uint32_t> kCodes = {
      {"GA", 0x10000000}, {"GX", 0x20000000}, {"GW", 0x40000000}, {"GR", 0x80000000},
      {"SD", 0x00010000}, {"RC", 0x00020000}, {"WD", 0x00040000}, {"WO", 0x00080000},
      {"FA", 0x001F01FF}, {"FR", 0x00120089}, {"FW", 0x00120116}, {"FX", 0x001200A0},
      {"CC", 0x00000001}, {"DC", 0x00000002}, {"LC", 0x00000004}, {"SW", 0x00000008},
      {"RP", 0x00000010}, {"WP", 0x00000020}, {"DT", 0x00000040}, {"LO", 0x00000080},
      {"CR", 0x00000100}};
  // Codes are two letters each, with nothing between them: "CCDC" gives 0x3. Empty text passes and
  // gives a mask of 0, not none.
  if (text.size() % 2 != 0) return std::nullopt;
  uint32_t mask = 0;
  for (size_t i = 0; i < text.size(); i += 2) {
    const auto code = kCodes.find(text.substr(i, 2));
    if (code == kCodes.end()) return std::nullopt;
    mask |= code->second;
  }
  return mask;
}

// The owner entry the judging must put first: "owner " and the text after
// "O:" up to the tag letter before the first ':', when not administrative.
std::optional<std::string> owner_entry(std::string_view text) {
  // In "O:BUG:SYD:" the first ':' after "O:" follows the tag letter G, so the owner is what stands
  // before that letter, BU, and the entry is "owner BU".
  if (!text.starts_with("O:")) return std::nullopt;
  const std::string_view rest = text.substr(2);
  const size_t colon = rest.find(':');
  // With the colon at 0 there is no tag letter to leave out, and colon - 1 below would wrap
  // around.
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  const std::string_view owner = rest.substr(0, colon - 1);
  if (is_trusted_trustee(owner)) return std::nullopt;
  return "owner " + std::string(owner);
}

// Creator owner and owner rights, each by its two-letter code and by its SID, since a text may use
// either spelling.
bool stands_for_the_owner(std::string_view trustee) {
  return trustee == "CO" || trustee == "OW" || trustee == "S-1-3-0" || trustee == "S-1-3-4";
}

// A judgement holds either a list of changers or one of the known problems, never both. A list is
// checked entry by entry against the text it came from.
void check_well_formed(std::string_view text, const ChangeJudgement& judgement) {
  if (!judgement.changers) {
    static constexpr std::array<std::string_view, 3> kWhole = {"can't be checked", "no owner",
                                                               "no permissions"};
    // These two are followed by the offending piece of the text, so only their start can be
    // compared.
    static constexpr std::array<std::string_view, 2> kStarts = {"an entry that can't be read: (",
                                                                "rights that can't be read: "};
    bool known = false;
    for (std::string_view problem : kWhole) known = known || judgement.problem == problem;
    for (std::string_view start : kStarts) known = known || judgement.problem.starts_with(start);
    check(known, "a problem is one of the five problem texts");
    return;
  }
  check(judgement.problem.empty(), "a judged text carries no problem");
  const ChangerList& changers = *judgement.changers;
  const std::vector<std::string> everyone{"everyone (no permissions are set)"};
  // The whole list is compared, so this text beside other changers isn't let through here and
  // fails in the loop below. No owner entry is asked for in this case.
  if (changers == everyone) return;
  size_t first_entry = 0;
  if (const std::optional<std::string> owner = owner_entry(text)) {
    check(!changers.empty() && changers[0] == *owner, "a non-administrative owner comes first");
    // The owner entry is left out of the loop: its "owner " prefix is no part of the text, so the
    // search for ";" and the changer would fail on it.
    first_entry = 1;
  }
  for (size_t i = first_entry; i < changers.size(); ++i) {
    const std::string& changer = changers[i];
    check(changer != everyone[0], "a null DACL's changer stands alone");
    check(!is_trusted_trustee(changer), "no administrative trustee is a changer");
    check(!stands_for_the_owner(changer), "no owner stand-in is a changer");
    // The trustee is the last field of an entry such as "(A;;GA;;;BU)", so a semicolon stands
    // right before it.
    check(text.find(";" + changer) != std::string_view::npos, "a changer is a trustee of the text");
    for (size_t j = first_entry; j < i; ++j) {
      check(changers[j] != changer, "each changer is listed once");
    }
  }
}

}  // namespace

int sddl(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  const ChangeJudgement judgement = judge_sddl(text);
  check(same(judgement, judge_sddl(text)), "judging is deterministic");
  check_well_formed(text, judgement);

  const std::optional<std::string> finding = permission_finding("C:\\x", judgement);
  if (!judgement.changers) {
    check(finding == "C:\\x: " + judgement.problem, "a problem is found with the path in front");
  } else {
    check(finding.has_value() == !judgement.changers->empty(), "only changers make a finding");
  }

  const std::vector<std::string> trustees{"SY", "BA"};
  const bool is_private = is_private_sddl(text, trustees);
  check(is_private == is_private_sddl(text, trustees), "the privacy rule is deterministic");
  if (is_private) {
    // This holds in one direction only: a text that couldn't be judged passes, and one without
    // changers need not be private.
    check(!judgement.changers || judgement.changers->empty(),
          "a text the privacy rule calls private gives no changer");
  }
  check(!is_private_sddl(text, {}), "with no trustees nothing is private");

  // The pieces are checked by address, so they must be taken from a view of `text`, which lives to
  // the end of the function.
  const std::string_view view = text;
  if (const std::optional<std::string_view> owner = sddl_owner(view)) {
    check(!owner->empty() && lies_in(view, *owner), "the owner is a piece of the text");
  }
  for (std::string_view entry : ace_texts(view)) {
    check(!entry.empty() && lies_in(view, entry), "each entry is a piece of the text");
    check(entry.find(')') == std::string_view::npos && !entry.starts_with('('),
          "an entry holds no ')' and starts with no '('");
    // Every field of an entry is read as rights too, as the judging may.
    size_t start = 0;
    for (;;) {
      // For the last field `end` is npos; the count is then still larger than what is left, so
      // substr stops at the end of the entry. "A;;GA;;;BU" is read as six fields, three of them
      // empty, and the field is checked before the loop ends.
      const size_t end = entry.find(';', start);
      const std::string_view field = entry.substr(start, end - start);
      check(parse_access_mask(field) == reference_mask(field),
            "rights as the codes' table reads them");
      if (end == std::string_view::npos) break;
      start = end + 1;
    }
  }
  // The whole input is read as rights too, so that one like "0x1F", with no parentheses around it,
  // still tests the mask parser.
  check(parse_access_mask(view) == reference_mask(view), "rights as the codes' table reads them");
  return 0;
}

}  // namespace tavrel::fuzz
