#pragma once
// One connection of the product pipe: the client check, receiving the
// printout into a spool file, and handing it on to delivery or hold.

#include <cstdint>
#include <optional>
#include <span>

#include "platform/files.h"
#include "platform/pipes.h"
#include "platform/platform.h"
#include "print_service/client.h"
#include "print_service/owner.h"

namespace tavrel {

// The largest printout kept: 4 GiB, given as 4096 MB in the log.
inline constexpr uint64_t kMaxPrintoutBytes = 4'294'967'296;
inline constexpr size_t kReadBufferBytes = 65'536;

// What the read loop received.
struct SpoolOutcome {
  uint64_t byte_count = 0;          // every byte received, written or not
  std::optional<OwnerFacts> facts;  // read at the first data; none when nothing came
  std::optional<uint64_t> kept;     // after a failed write: the bytes the file holds
};

// Serves the connected client: judges it, receives its printout and
// settles it. Reports nothing to the caller (every outcome is a log line);
// an internal failure in the job is caught and logged. Neither disconnects
// nor closes the pipe.
void serve_connection(Platform& platform, PipeServer& pipe);

// The facts about the connected client whose process id is known: the
// spooler's process id first (none ends the gathering), then the rest.
PipeClientFacts gather_client_facts(Platform& platform, uint32_t client_pid);

// Reads the pipe until it ends into `file`, reading the owner facts at the
// first data; above the size limit only counts, and stops at a failed write.
SpoolOutcome spool_printout(Platform& platform, PipeServer& pipe, File& file,
                            std::span<unsigned char> buffer);

}  // namespace tavrel
