// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The download floor's work: a bare split at CR LF and, for every LST line,
// the same set inserts and list filing as the program, into a store.
#pragma once

#include "lists/clsContact.h"
#include "lists/mdlContact.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <cstring>

inline void SplitAndFile(const QByteArray& bytes, ContactStore& store)
{
    const char* p = bytes.constData();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf)
            break;
        const char* const lineEnd = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
        if (lineEnd - p > 4 && std::memcmp(p, "LST ", 4) == 0) {
            // LST <address> <name> <flags> <groups>
            const char* a = p + 4;
            const char* aEnd = static_cast<const char*>(std::memchr(a, ' ', size_t(lineEnd - a)));
            const char* n = aEnd ? static_cast<const char*>(std::memchr(aEnd + 1, ' ', size_t(lineEnd - aEnd - 1))) : nullptr;
            const char* f = n ? n + 1 : nullptr;
            const char* fEnd = f ? static_cast<const char*>(std::memchr(f, ' ', size_t(lineEnd - f))) : nullptr;
            uint8_t flags = 0;
            if (fEnd && clsContact::ParseFlags(QByteArrayView(f, fEnd - f), &flags))
                store.File(QByteArray(a, aEnd - a), flags);
        }
        p = lf + 1;
    }
}
