#pragma once
// One owner for every kind of system handle or system-allocated memory.
// Traits give the handle type, its invalid value and how to close it:
//   struct Traits { using handle = ...; static handle invalid(); static void close(handle); };
// An invalid value is never closed. Traits::close keeps the thread's last
// error value, so a failing call's error survives the cleanup. Traits may
// also have `static void opened(handle)` and `static void released(handle)`,
// told when the owner takes a valid value and when it hands one over, so that
// open handles can be counted.

#include <utility>

namespace tavrel {

template <class Traits>
class unique_resource {
 public:
  using handle = typename Traits::handle;

  unique_resource() = default;
  explicit unique_resource(handle value) : value_(value) { note_opened(); }
  unique_resource(const unique_resource&) = delete;
  unique_resource& operator=(const unique_resource&) = delete;
  // A move hands the value over without counting it again.
  unique_resource(unique_resource&& other) noexcept
      : value_(std::exchange(other.value_, Traits::invalid())) {}
  unique_resource& operator=(unique_resource&& other) noexcept {
    if (this != &other) {
      const handle old = std::exchange(value_, std::exchange(other.value_, Traits::invalid()));
      if (old != Traits::invalid()) Traits::close(old);
    }
    return *this;
  }
  ~unique_resource() { reset(); }

  handle get() const { return value_; }
  bool valid() const { return value_ != Traits::invalid(); }
  explicit operator bool() const { return valid(); }

  [[nodiscard]] handle release() {
    const handle value = std::exchange(value_, Traits::invalid());
    if constexpr (requires { Traits::released(value); }) {
      if (value != Traits::invalid()) Traits::released(value);
    }
    return value;
  }

  void reset(handle value = Traits::invalid()) {
    const handle old = std::exchange(value_, value);
    if (old != Traits::invalid()) Traits::close(old);
    note_opened();
  }

  // For calls that hand a new handle back through a pointer: closes the
  // current one first. The pointer lives to the end of the full expression.
  class OutParam {
   public:
    explicit OutParam(unique_resource& owner) : owner_(owner) {}
    OutParam(const OutParam&) = delete;
    OutParam& operator=(const OutParam&) = delete;
    ~OutParam() { owner_.note_opened(); }
    operator handle*() const { return &owner_.value_; }

   private:
    unique_resource& owner_;
  };
  OutParam out() {
    reset();
    return OutParam(*this);
  }

 private:
  void note_opened() {
    if constexpr (requires { Traits::opened(value_); }) {
      if (value_ != Traits::invalid()) Traits::opened(value_);
    }
  }

  handle value_ = Traits::invalid();
};

}  // namespace tavrel
