#pragma once
// The Win32 implementation of every area, as the shipped programs use it.

#include "platform/platform.h"

namespace tavrel::win32 {

// Every area Win32; the areas live as long as the process.
Platform platform();

}  // namespace tavrel::win32
