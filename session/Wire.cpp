// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "session/Wire.h"

#include <algorithm>
#include <cstring>

// Each space ends a field, so two spaces in a row give an empty one; the part after the last space
// is always added, so "A B " gives "A", "B" and "". The views point into line, which must outlive
// them.
Fields SplitFields(QByteArrayView line)
{
    Fields fields;
    const char* from = line.data();
    const char* const end = from + line.size();
    while (from < end) {
        const auto* space = static_cast<const char*>(std::memchr(from, ' ', size_t(end - from)));
        if (!space)
            break;
        fields.push_back(QByteArrayView(from, space - from));
        from = space + 1;
    }
    fields.push_back(QByteArrayView(from, end - from));
    return fields;
}

bool HasControlByte(QByteArrayView text) { return std::any_of(text.begin(), text.end(), IsControlByte); }

QByteArrayView WithoutLeadingZeros(QByteArrayView digits)
{
    qsizetype first = 0;
    // Stops one byte short of the end, so "000" keeps its last zero.
    while (first + 1 < digits.size() && digits[first] == '0')
        ++first;
    return digits.sliced(first);
}

bool ParseDecimal(QByteArrayView text, int64_t max, int64_t* value)
{
    if (text.isEmpty())
        return false;
    // Leading zeros change no value, however many there are.
    const QByteArrayView digits = WithoutLeadingZeros(text);
    // Eighteen digits stay below 10^18, under the int64_t limit, so the sum below cannot overflow;
    // *value is written only on success.
    if (digits.size() > 18)
        return false;
    int64_t number = 0;
    for (const char c : digits) {
        if (!IsDigit(c))
            return false;
        number = number * 10 + (c - '0');
    }
    if (number > max)
        return false;
    *value = number;
    return true;
}
