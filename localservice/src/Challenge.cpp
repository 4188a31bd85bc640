// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "Challenge.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace localservice {

QByteArray ChallengeAnswer(const QByteArray& digits)
{
    // The product key that goes with the msmsgs@msnmsgr.com client id.
    return QCryptographicHash::hash(digits + QByteArrayLiteral("Q1P7W2E4J9R8U3S5"),
                                    QCryptographicHash::Md5).toHex();
}

QByteArray RandomChallengeDigits()
{
    QByteArray digits(20, '0');
    for (char& c : digits)
        c = char('0' + QRandomGenerator::global()->bounded(10));
    return digits;
}

}  // namespace localservice
