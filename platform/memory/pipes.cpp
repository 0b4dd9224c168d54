/*
 * Plays queued client connections back to a pipe server. Connecting moves the front connection out
 * of the queue that MemoryPipes holds for this name, reads then walk its script, and disconnecting
 * drops what is left. The busy flag in the shared server table follows this cycle, and probes from
 * the client side look at it.
 */
#include "platform/memory/pipes.h"

#include <cstring>

namespace tavrel::memory {

MemoryPipeServer::~MemoryPipeServer() {
  pipes_.servers_.erase(key_);
  --pipes_.open_servers_;
}

OsStatus MemoryPipeServer::connect() {
  auto& queue = pipes_.queued_[key_];
  // The hook may queue a connection, so emptiness is tested again afterwards; `queue` stays valid
  // because map insertions don't move entries.
  if (queue.empty() && pipes_.on_empty_connect) pipes_.on_empty_connect();
  if (queue.empty()) return os_failure(memory_error(kErrorBrokenPipe));
  current_ = std::move(queue.front());
  queue.pop_front();
  next_read_ = 0;
  offset_in_read_ = 0;
  pipes_.servers_[key_].busy = true;
  if (current_->on_connect) current_->on_connect();
  // Even when this error is returned, the connection stays current and the pipe busy until
  // disconnect().
  if (current_->connect_error) return os_failure(memory_error(*current_->connect_error));
  return {};
}

void MemoryPipeServer::disconnect() {
  current_.reset();
  pipes_.servers_[key_].busy = false;
}

OsResult<size_t> MemoryPipeServer::read(void* buffer, size_t size) {
  if (!current_) return os_failure(memory_error(kErrorBrokenPipe));
  if (auto error = pipes_.faults.take(PipesOp::kRead)) return os_failure(*error);
  while (next_read_ < current_->reads.size()) {
    const PipeConnection::Read& r = current_->reads[next_read_];
    if (r.error) {
      ++next_read_;
      return os_failure(memory_error(*r.error));
    }
    // A read of 10 bytes into a 4-byte buffer gives 4, 4 and 2; the next call finds 0 left and
    // moves on to the following entry.
    const size_t left = r.size - offset_in_read_;
    if (left == 0) {
      ++next_read_;
      offset_in_read_ = 0;
      continue;
    }
    const size_t n = left < size ? left : size;
    std::memset(buffer, r.fill, n);
    offset_in_read_ += n;
    bytes_read_ += n;
    return n;
  }
  return size_t{0};
}

OsResult<uint32_t> MemoryPipeServer::client_pid() {
  if (!current_ || !current_->client_pid) return os_failure(memory_error(kErrorBrokenPipe));
  return *current_->client_pid;
}

OsResult<std::optional<TokenAccount>> MemoryPipeServer::client_identity() const {
  if (!current_) return os_failure(memory_error(kErrorBrokenPipe));
  if (current_->impersonate_error) return os_failure(memory_error(*current_->impersonate_error));
  return current_->client_user;
}

}  // namespace tavrel::memory
