// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Every message with which a session ends, in one place. Each is shown once,
// and then the program starts afresh.
#pragma once

#include "platform/Platform.h"

#include <QByteArrayView>
#include <QString>

namespace endings {

// The server closed or reset the connection, or a command could not go out.
platform::Message ConnectionClosed();
// No byte from the servers for that many seconds.
platform::Message TimedOut(int seconds);
// The socket reported an error while connecting.
platform::Message SocketError(int number, const QString& description);

// The server's own endings: OUT OTH, OUT SSD, 540 and 911.
platform::Message SignedOutElsewhere();
platform::Message ServerGoingDown();
platform::Message WrongChallenge();
platform::Message AuthenticationFailed();

// Passport answered without a usable ticket, or could not be reached.
platform::Message PassportFailed();
platform::Message PassportUnreachable(const QString& reason);
// The server asked for a second Passport sign-in after the first was sent:
// the password is gone by then, and nothing is left to answer with.
platform::Message PassportAskedAgain();

// The list download: no contacts at all, or an announcement the program will
// not take (too many records, or no number).
platform::Message NoContacts();
// announced: the count's decimal digits.
platform::Message ListsTooLarge(QByteArrayView announced);
platform::Message BadCount(QByteArrayView announced);

// A removal from the contact list: the lists are downloaded afresh.
platform::Message ContactListChanged();

}  // namespace endings
