// Calls a function on 32-bit Windows the way a stdcall caller does, and measures what the function
// left on the stack. A cdecl function called so returns the right answers but leaves its
// arguments behind, and its caller crashes later; only the stack pointer shows the cause.
#pragma once

#include <cstdint>

extern "C" {

// Pushes count 32-bit arguments, the last first, calls function and returns its eax. Stores in
// bytes_left how many bytes of arguments the function left on the stack: 0 for a stdcall
// function, 4 * count for a cdecl one. The stack is put right either way, so the caller survives.
uint32_t CallCountingStack(const void* function, const uint32_t* arguments, uint32_t count,
                           uint32_t* bytes_left);
}
