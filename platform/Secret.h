// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Overwriting what held a secret: the password, the Authorization value and
// the Passport ticket, in every copy the program makes of them.
#pragma once

#include "platform/Overwrite.h"

#include <QByteArray>
#include <QString>
#include <cstddef>

namespace platform {

// Overwrites the text's whole buffer, then empties it. A buffer shared with
// another text is that one's to overwrite: the last holder does it.
template <typename Text>
void Wipe(Text& secret)
{
    if (secret.isDetached() && secret.capacity() > 0)
        Overwrite(secret.data(), size_t(secret.capacity()) * sizeof(typename Text::value_type));
    secret = Text();
}

}  // namespace platform
