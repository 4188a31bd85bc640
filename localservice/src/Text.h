// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Small checks on protocol text shared by the account reader and the servers.
#pragma once

#include <QByteArray>

namespace localservice {

// Decimal digits only, at least one and at most maxDigits.
inline bool IsDecimal(const QByteArray& text, int maxDigits)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

}  // namespace localservice
