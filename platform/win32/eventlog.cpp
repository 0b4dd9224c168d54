/*
 * Sends one event to the local Windows event log, registering its source anew for each report and
 * passing the text as the event's single string.
 */
#include "platform/win32/eventlog.h"

#include <windows.h>

#include "platform/win32/error.h"
#include "platform/win32/handles.h"

namespace tavrel::win32 {

OsStatus Win32EventLog::report(const EventReport& event) {
  EventSource source(RegisterEventSourceW(/*server=*/nullptr, wide(event.source).c_str()));
  if (!source) return os_failure(last_os_error());
  // Kept in a local because `strings` points into it during the call.
  const std::wstring text = wide(event.text);
  const wchar_t* strings[] = {text.c_str()};
  if (!ReportEventW(source.get(), event.type, event.category, event.id, /*user_sid=*/nullptr,
                    /*string_count=*/1, /*data_size=*/0, strings, /*data=*/nullptr)) {
    return os_failure(last_os_error());
  }
  return {};
}

}  // namespace tavrel::win32
