#pragma once

// A broken property stops the run where libFuzzer records the input.
inline void check(bool condition)
{
    if (!condition)
        __builtin_trap();
}
