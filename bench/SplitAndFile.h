// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The download floors' work: a bare split at CR LF, then each LST line read
// by the program's own reading of a record (its fields, the checks of the
// address and of the flags), and filed.
#pragma once

#include "lists/ContactStore.h"
#include "lists/clsContact.h"
#include "lists/mdlContact.h"
#include "session/Wire.h"

#include <QByteArrayView>
#include <cstdint>
#include <cstring>
#include <optional>

// file(address, flags) for every readable record, in the order they come.
template <typename File>
void SplitAndRead(QByteArrayView bytes, File file)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* lf = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!lf)
            break;
        const char* const lineEnd = lf > p && lf[-1] == '\r' ? lf - 1 : lf;
        if (lineEnd - p > 4 && std::memcmp(p, "LST ", 4) == 0) {
            const Fields fields = SplitFields(QByteArrayView(p, lineEnd - p));
            uint8_t flags = 0;
            if (const std::optional<QByteArrayView> address = mdlContact::RecordAddress(fields))
                if (clsContact::ParseFlags(fields[3], &flags))
                    file(*address, flags);
        }
        p = lf + 1;
    }
}

// Into the program's store, as the download files them.
inline void SplitAndFile(QByteArrayView bytes, ContactStore& store)
{
    SplitAndRead(bytes, [&store](QByteArrayView address, uint8_t flags) { store.Add(address, flags); });
}
