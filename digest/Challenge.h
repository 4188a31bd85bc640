// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The answer to the notification server's challenge (CHL).
#pragma once

#include <QByteArray>

class mdlMD5;

namespace challenge {

// Names this client towards the server; goes with the product key below.
inline constexpr char kClientId[] = "msmsgs@msnmsgr.com";
// Appended to every challenge before digesting; never sent itself.
inline constexpr char kProductKey[] = "Q1P7W2E4J9R8U3S5";

// The QRY parameters for a challenge: the client identifier, " 32", CR LF and
// the 32-character digest of the challenge followed by the product key.
QByteArray QryParameters(mdlMD5& md5, const QByteArray& challengeText);

}  // namespace challenge
