#pragma once
// One owner for every kind of system handle or system-allocated memory.
// Traits give the handle type, its invalid value and how to close it:
//   struct Traits { using handle = ...; static handle invalid(); static void close(handle); };
// An invalid value is never closed. Traits::close keeps the thread's last
// error value, so a failing call's error survives the cleanup.

#include <utility>

namespace tavrel {

template <class Traits>
class unique_resource {
 public:
  using handle = typename Traits::handle;

  unique_resource() = default;
  explicit unique_resource(handle value) : value_(value) {}
  unique_resource(const unique_resource&) = delete;
  unique_resource& operator=(const unique_resource&) = delete;
  unique_resource(unique_resource&& other) noexcept : value_(other.release()) {}
  unique_resource& operator=(unique_resource&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  ~unique_resource() { reset(); }

  handle get() const { return value_; }
  bool valid() const { return value_ != Traits::invalid(); }
  explicit operator bool() const { return valid(); }

  [[nodiscard]] handle release() {
    return std::exchange(value_, Traits::invalid());
  }

  void reset(handle value = Traits::invalid()) {
    const handle old = std::exchange(value_, value);
    if (old != Traits::invalid()) Traits::close(old);
  }

  // For calls that hand a new handle back through a pointer: closes the
  // current one first.
  handle* out() {
    reset();
    return &value_;
  }

 private:
  handle value_ = Traits::invalid();
};

}  // namespace tavrel
