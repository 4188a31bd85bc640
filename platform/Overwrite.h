// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The one way memory that held a secret is overwritten. Free of Qt, so that
// the executable's own free (WipeOnFree.cpp) uses it too.
#pragma once

#include <cstddef>
#include <cstring>

namespace platform {

// A store the compiler may not drop as dead, although nothing reads the
// memory again: the barrier tells it the bytes are still looked at.
inline void Overwrite(void* data, size_t size)
{
    if (!data || size == 0)
        return;
    std::memset(data, 0, size);
    asm volatile("" : : "r"(data) : "memory");
}

}  // namespace platform
