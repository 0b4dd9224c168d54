#pragma once
// Failures a test arms on purpose: the next `count` calls of an operation
// fail with the given OS error code.

#include <cstdint>
#include <map>
#include <optional>
#include <type_traits>

#include "base/result.h"
#include "base/text.h"

namespace tavrel::memory {

// The OS error the in-memory areas give for a code.
inline OsError memory_error(uint32_t code) {
  return OsError{code, concat("injected failure (os error ", static_cast<int32_t>(code), ")")};
}

// Armed by a typed key: one enum class per area whose enumerators are named
// after its methods, so a misspelt or stale operation doesn't compile.
template <class Op>
requires std::is_enum_v<Op>
class Faults {
 public:
  // Makes the next `count` calls of `op` fail with `code` (-1: every call).
  void arm(Op op, uint32_t code, int count = 1) { armed_[op] = Armed{code, count, 0}; }
  // Lets `skip` calls of `op` through, then fails the next `count`.
  void arm_after(Op op, int skip, uint32_t code, int count = 1) {
    armed_[op] = Armed{code, count, skip};
  }
  // Makes every further call of `op` fail with `code`.
  void arm_always(Op op, uint32_t code) { arm(op, code, -1); }
  void clear(Op op) { armed_.erase(op); }

  // The error for this call of `op`, when one is armed; counts it.
  std::optional<OsError> take(Op op) {
    const auto it = armed_.find(op);
    if (it == armed_.end()) return std::nullopt;
    if (it->second.skip > 0) {
      --it->second.skip;
      return std::nullopt;
    }
    const uint32_t code = it->second.code;
    if (it->second.count > 0 && --it->second.count == 0) armed_.erase(it);
    return error(code);
  }

  // The OS error text the in-memory layer gives for a code.
  static OsError error(uint32_t code) { return memory_error(code); }

 private:
  struct Armed {
    uint32_t code;
    int count;  // -1: always
    int skip;   // calls let through first
  };
  std::map<Op, Armed> armed_;
};

}  // namespace tavrel::memory
