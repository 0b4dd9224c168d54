#include "printer_setup/check.h"

#include <memory>

#include "base/text.h"
#include "shared/acl.h"

namespace tavrel {
namespace {

constexpr std::string_view kLinkText = "a link to another place";
constexpr std::string_view kUnlistableText = "can't be read";
constexpr std::string_view kUncheckableText = "can't be checked";

void add_line(std::vector<std::string>& findings, const std::string& path, std::string_view text) {
  if (findings.size() < kCheckLineLimit) findings.push_back(concat(path, ": ", text));
}

}  // namespace

void check_path_into(Platform& platform, const std::string& path,
                     std::vector<std::string>& findings, size_t limit) {
  const ChangeJudgement judgement = who_can_change(platform, path);
  if (findings.size() >= limit) return;
  if (!judgement.changers) {
    findings.push_back(concat(path, ": ", judgement.problem));
    return;
  }
  if (judgement.changers->empty()) return;
  findings.push_back(concat(path, ": can be changed by ", describe_changers(*judgement.changers)));
}

Result<std::string> check_folder_tree(Platform& platform, const std::string& folder) {
  Files& files = *platform.files;
  const std::optional<uint32_t> top = files.attributes_followed(folder);
  if (!top || (*top & kAttributeDirectory) == 0) return concat(folder, " isn't there yet");

  std::vector<std::string> findings;
  check_path_into(platform, folder, findings, kCheckLineLimit);

  // Folders still to list, last in first out. FOLDER itself was just read
  // with links followed; every folder pushed later is read again when it is
  // taken off, as it may have been swapped for a link meanwhile.
  std::vector<std::string> stack{folder};
  bool at_top = true;
  uint64_t entries = 0;
  DirEntry entry;
  std::string path;
  while (!stack.empty()) {
    const std::string in_hand = std::move(stack.back());
    stack.pop_back();
    if (!at_top) {
      const std::optional<uint32_t> now = files.attributes(in_hand);
      if (now && (*now & kAttributeReparsePoint) != 0) {
        add_line(findings, in_hand, kLinkText);
        continue;
      }
    }
    at_top = false;

    OsResult<std::unique_ptr<Listing>> listing = files.open_listing(in_hand);
    if (!listing) {
      add_line(findings, in_hand, kUnlistableText);
      continue;
    }
    while (true) {
      const ListStep step = (*listing)->next(entry);
      if (step == ListStep::End) break;
      if (step == ListStep::Unreadable) continue;
      if (++entries > kCheckEntryLimit) {
        add_line(findings, folder,
                 concat("more than ", kCheckEntryLimit,
                        " files and folders, so not all could be checked"));
        return failure(join(findings, "\n"));
      }
      path = join_path(in_hand, entry.name);
      // A name that isn't valid text can't be named again to read it: say so
      // rather than pass over what may be a changeable entry.
      if (entry.name_lossy) {
        add_line(findings, path, kUncheckableText);
        continue;
      }
      const std::optional<uint32_t> attributes = files.attributes(path);
      if (!attributes) continue;
      if ((*attributes & kAttributeReparsePoint) != 0) {
        add_line(findings, path, kLinkText);
        continue;
      }
      check_path_into(platform, path, findings, kCheckLineLimit);
      if ((*attributes & kAttributeDirectory) != 0) stack.push_back(path);
    }
  }
  if (findings.empty()) return concat("only administrators can change ", folder);
  return failure(join(findings, "\n"));
}

}  // namespace tavrel
