#include "shared/log.h"

#include <mutex>
#include <vector>

#include "base/text.h"
#include "platform/files.h"

namespace tavrel {
namespace {

// Serialises the size test and the rename within the process: without it a
// second thread that saw the old size could rename the just-started log over
// the just-rotated printer.old.log.
std::mutex rotation_mutex;

void append_padded(std::string& out, int value, size_t width) {
  const std::string digits = std::to_string(value);
  if (digits.size() < width) out.append(width - digits.size(), '0');
  out += digits;
}

void rotate_if_large(Platform& platform, const std::string& folder, const std::string& log) {
  std::lock_guard lock(rotation_mutex);
  const auto size = platform.files->file_size(log);
  if (!size || *size <= kLogRotateSize) return;
  // A failure leaves the line to the large file; the next line tries again.
  (void)platform.files->move_replacing(log, join_path(folder, "printer.old.log"));
}

// The cached folder is served while it is a plain folder and, for the
// normal spool folder, so is the data folder above it: a junction put in the
// data folder's place would lead the cached path elsewhere unseen.
bool cached_folder_stands(Platform& platform, const std::string& path) {
  if (path_kind(platform, path) != PathKind::Directory) return false;
  if (is_fallback_name(last_component(path))) return true;
  const std::string_view name = last_component(path);
  std::string_view parent = std::string_view(path).substr(0, path.size() - name.size());
  while (!parent.empty() && (parent.back() == '\\' || parent.back() == '/')) {
    parent.remove_suffix(1);
  }
  return path_kind(platform, std::string(parent)) == PathKind::Directory;
}

}  // namespace

std::string log_line(const LocalTime& time, std::string_view text) {
  std::string line;
  line.reserve(21 + text.size());
  append_padded(line, time.year, 4);
  line += '-';
  append_padded(line, time.month, 2);
  line += '-';
  append_padded(line, time.day, 2);
  line += ' ';
  append_padded(line, time.hour, 2);
  line += ':';
  append_padded(line, time.minute, 2);
  line += ':';
  append_padded(line, time.second, 2);
  line += ' ';
  line += text;
  line += "\r\n";
  return line;
}

void log_message(Platform& platform, std::string_view text) {
  log_message(platform, spool_folder_cache(), text);
}

void log_message(Platform& platform, SpoolFolderCache& cache, std::string_view text) {
  const std::optional<std::string> folder = spool_folder(platform, cache);
  if (!folder) {
    report_event(platform, text);
    return;
  }
  const std::string log = join_path(*folder, "printer.log");
  rotate_if_large(platform, *folder, log);
  const std::string line = log_line(platform.clock->local_now(), text);
  auto file = platform.files->open_append(log);
  // A line that can't be written is lost; logging never stops the service.
  if (file) (void)write_all(**file, line.data(), line.size());
}

void report_event(Platform& platform, std::string_view text) {
  EventReport event;
  event.source = std::string(kEventSource);
  event.type = kEventWarningType;
  event.category = 0;
  event.id = kEventId;
  event.text = std::string(text);
  (void)platform.eventlog->report(event);
}

std::optional<std::string> spool_folder(Platform& platform) {
  return spool_folder(platform, spool_folder_cache());
}

std::optional<std::string> spool_folder(Platform& platform, SpoolFolderCache& cache) {
  std::optional<std::string> outcome;
  std::vector<std::string> messages;
  {
    std::lock_guard lock(cache.mutex);
    if (cache.broken) return std::nullopt;
    if (cache.path && cached_folder_stands(platform, *cache.path)) return cache.path;
    try {
      outcome = compute_spool_folder(platform, messages);
    } catch (...) {
      cache.broken = true;
      cache.path.reset();
      return std::nullopt;
    }
    cache.path = outcome;
  }
  // Delivered only now: log_message comes back here for the folder.
  switch (message_route(outcome)) {
    case MessageRoute::LogOnly:
      for (const std::string& message : messages) log_message(platform, cache, message);
      break;
    case MessageRoute::LogAndEvent:
      for (const std::string& message : messages) {
        log_message(platform, cache, message);
        report_event(platform, message);
      }
      break;
    case MessageRoute::EventOnly:
      for (const std::string& message : messages) report_event(platform, message);
      break;
  }
  return outcome;
}

}  // namespace tavrel
