#include "print_service/flags.h"

namespace tavrel {

std::atomic<bool> stop_requested{false};
std::atomic<bool> pipe_listening{false};

}  // namespace tavrel
