#pragma once
// Who other than administrators can change a path: the owner and DACL read as
// SDDL text and judged.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/platform.h"

namespace tavrel {

// Trustee texts that can change a path, in the order found, each once;
// "owner <trustee>" first for a non-administrative owner.
using ChangerList = std::vector<std::string>;

// A ChangerList, or a problem text (without the path) when the text could not
// be judged.
struct ChangeJudgement {
  std::optional<ChangerList> changers;
  std::string problem;  // set when changers is empty
};

// The rights that count as changing: generic all and write, write owner and
// DACL, delete, delete child, append data and write data.
inline constexpr uint32_t kChangeRights = 0x500D0046;

// The path's owner and DACL as SDDL text; none on any failure.
std::optional<std::string> path_sddl(Platform& platform, const std::string& path);

// An access mask from an SDDL rights field; none when it can't be read.
std::optional<uint32_t> parse_access_mask(std::string_view text);

// True for the administrative trustees, which are never reported.
bool is_trusted_trustee(std::string_view text);

// True when a text of exactly these characters is already in the list.
bool name_listed(const std::vector<std::string>& list, std::string_view text);

// "an entry that can't be read: (<entry>)".
std::string format_unreadable_entry(std::string_view entry);

// Judges SDDL text as read for a path (none: it could not be read).
ChangeJudgement judge_sddl(const std::optional<std::string>& sddl);

// Who other than administrators can change the path.
ChangeJudgement who_can_change(Platform& platform, const std::string& path);

// Words for a trustee text in messages ("BU" gives "Users (BU)").
std::string describe_trustee(std::string_view text);

// The changers in words, in list order, joined by ", ".
std::string describe_changers(const ChangerList& changers);

// The permission finding for one path: "<path>: <problem>" or
// "<path> can be changed by <names>"; none when nobody else can change it.
std::optional<std::string> permission_finding(const std::string& path,
                                              const ChangeJudgement& judgement);

// The paths checked for a program that runs with system rights, in order:
// the program, its folder, the folder above and Tavrel.exe there when that
// is a file.
std::vector<std::string> program_paths_to_check(Platform& platform,
                                                const std::string& program_path);

// The permission findings for a program that runs with system rights, in
// path order; empty when there is nothing to report.
std::vector<std::string> who_can_change_program(Platform& platform,
                                                const std::string& program_path);

}  // namespace tavrel
