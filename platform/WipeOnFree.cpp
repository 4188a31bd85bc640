// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Memory goes back to the allocator overwritten, whoever gives it back. The
// password and the ticket pass through buffers of Qt, libcurl, OpenSSL and
// the standard library that are freed without a wipe, and glibc keeps small
// freed blocks as they are (its per-thread cache is never perturbed). The
// executable's own free and realloc stand in front of glibc's; every library
// of the process calls them.
//
// Linked into the program only: a sanitizer build has an allocator of its
// own in front of glibc's.

#include <malloc.h>
#include <stddef.h>
#include <stdint.h>
#include <errno.h>
#include <string.h>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_realloc(void* block, size_t size);
void __libc_free(void* block);
}

namespace {

// glibc marks a block that has a mapping of its own in the size word before
// it. Such a block goes back to the system whole, and moves by remapping its
// pages: nothing of it stays behind to overwrite.
bool OwnMapping(const void* block) { return (static_cast<const size_t*>(block)[-1] & 2) != 0; }

// A shrink that leaves more than this unused moves to a block of its own
// size, as glibc's realloc would have split it off.
constexpr size_t kShrinkSlack = 4096;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void free(void* block)
{
    if (!block)
        return;
    if (!OwnMapping(block))
        ::explicit_bzero(block, malloc_usable_size(block));
    __libc_free(block);
}

// glibc's realloc frees the old block inside itself when it moves one, past
// the free above: a move is made here, and the old block freed through it.
__attribute__((visibility("default"))) void* realloc(void* block, size_t size)
{
    if (!block)
        return __libc_malloc(size);
    if (size == 0) {
        free(block);
        return nullptr;
    }
    if (OwnMapping(block))
        return __libc_realloc(block, size);
    const size_t usable = malloc_usable_size(block);
    if (size <= usable && usable - size < kShrinkSlack)
        return block;
    void* moved = __libc_malloc(size);
    if (!moved)
        return nullptr;
    ::memcpy(moved, block, size < usable ? size : usable);
    free(block);
    return moved;
}

__attribute__((visibility("default"))) void* reallocarray(void* block, size_t count, size_t size)
{
    size_t bytes = 0;
    if (__builtin_mul_overflow(count, size, &bytes)) {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc(block, bytes);
}

}  // extern "C"
