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

#include "platform/Overwrite.h"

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

// glibc's word before each block: its chunk's size, and in bit 1 whether the
// block has a mapping of its own. Such a block goes back to the system whole,
// and moves by remapping its pages: nothing of it stays behind to overwrite.
// Read here rather than through malloc_usable_size, which checks more than a
// block being freed needs and costs as much as the overwrite of a short one.
size_t SizeWord(const void* block) { return static_cast<const size_t*>(block)[-1]; }
bool OwnMapping(size_t word) { return (word & 2) != 0; }
// What a block in use may hold: its chunk, less the word before it, with
// the next chunk's first word, which is the block's while it is in use.
size_t Usable(size_t word) { return (word & ~size_t(7)) - sizeof(size_t); }

// A shrink that leaves more than this unused moves to a block of its own
// size, as glibc's realloc would have split it off.
constexpr size_t kShrinkSlack = 4096;

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void free(void* block)
{
    if (!block)
        return;
    const size_t word = SizeWord(block);
    if (!OwnMapping(word))
        platform::Overwrite(block, Usable(word));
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
    const size_t word = SizeWord(block);
    if (OwnMapping(word))
        return __libc_realloc(block, size);
    const size_t usable = Usable(word);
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
