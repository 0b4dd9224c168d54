#pragma once
// Whose printout it is: what owner identification hands to delivery.

#include <cstdint>
#include <string>

namespace tavrel {

struct PrintoutOwner {
  std::string user_name;       // account name without domain
  std::string sid;             // standard string form; "" when only the name is known
  std::string document_title;
  uint32_t job_id = 0;         // 0 when no print job matched
};

}  // namespace tavrel
