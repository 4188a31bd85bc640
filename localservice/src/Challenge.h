// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Checking the client's answers to the notification server's challenges.
#pragma once

#include <QByteArray>

namespace localservice {

inline constexpr char kQryClientId[] = "msmsgs@msnmsgr.com";

// The 32 lower-case hex characters a client must send for `digits`.
QByteArray ChallengeAnswer(const QByteArray& digits);

// Twenty random decimal digits.
QByteArray RandomChallengeDigits();

}  // namespace localservice
