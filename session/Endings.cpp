// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "session/Endings.h"

#include "session/Wire.h"

using platform::Message;
using platform::MsgButtons;
using platform::MsgIcon;

namespace endings {

namespace {

// Every ending has the one OK button; only the text, icon and title differ from one to the next.
Message Ok(const QString& text, MsgIcon icon, const QString& title)
{
    return {text, icon, MsgButtons::Ok, title};
}

}  // namespace

Message ConnectionClosed()
{
    return Ok(QStringLiteral("The connection to the server has been interrupted and your session has been closed."),
              MsgIcon::None, QStringLiteral("Connection Closed."));
}

Message TimedOut(int seconds)
{
    // The CR LF breaks the text inside the box; with seconds at 30 the first line reads "The
    // server has not answered for 30 seconds."
    return Ok(QStringLiteral("The server has not answered for %1 seconds.\r\nThe session has been closed.").arg(seconds),
              MsgIcon::None, QStringLiteral("Connection Timed Out"));
}

Message SocketError(int number, const QString& description)
{
    // The socket's own description is the whole text, unchanged; the number goes only into the
    // title, so 7 gives "Winsock Error 7".
    return Ok(description, MsgIcon::None, QStringLiteral("Winsock Error ") + QString::number(number));
}

Message SignedOutElsewhere()
{
    return Ok(QStringLiteral("You have signed in from another location.\r\nThis session has been closed."),
              MsgIcon::Information, QStringLiteral("Signed Out"));
}

Message ServerGoingDown()
{
    // "Singed Out" is the title users of this tool have always seen; kept as it is.
    return Ok(QStringLiteral("The server is going down. Please check .Net's service status.\r\nThis session has been closed."),
              MsgIcon::Information, QStringLiteral("Singed Out"));
}

Message WrongChallenge()
{
    return Ok(QStringLiteral("Wrong Challenge sent to server.\r\nThe session has been closed."), MsgIcon::Error,
              QStringLiteral("Challenge Error..."));
}

Message AuthenticationFailed()
{
    return Ok(QStringLiteral("There was a problem signing you in. The server returned an \"Authentication failed\" error code.\r\n"
                             "Perhaps you entered the wrong password, or the .Net service is under maintenance."),
              MsgIcon::Information, QStringLiteral("Authentication failed"));
}

Message PassportFailed()
{
    // Same title and icon as AuthenticationFailed, with the text narrowed to that account's
    // password, so the two read alike to the user.
    return Ok(QStringLiteral("There was a problem signing you in. The server returned an \"Authentication failed\" error code.\r\n"
                             "Perhaps you entered the wrong password for that account, or the .Net service is under maintenance."),
              MsgIcon::Information, QStringLiteral("Authentication failed"));
}

Message PassportUnreachable(const QString& reason)
{
    // The reason follows on a line of its own, as the caller gave it.
    return Ok(QStringLiteral("The Passport sign-in service could not be reached.\r\n") + reason, MsgIcon::Error,
              QStringLiteral("Passport Unreachable"));
}

Message PassportAskedAgain()
{
    return Ok(QStringLiteral("The server asked for the Passport sign-in a second time.\r\n"
                             "The session has been closed."),
              MsgIcon::Error, QStringLiteral("Authentication failed"));
}

Message NoContacts()
{
    // The title is passed empty.
    return Ok(QStringLiteral("You have no contacts! Your lists are as clean as they get :)"), MsgIcon::None, {});
}

namespace {

// Server text shortened, and with control bytes shown as "?", so that a
// message stays one readable line. Bytes past ASCII are shown as "?" too:
// the text is cut anywhere, and a cut UTF-8 sequence reads as nonsense.
QString Shown(QByteArrayView text)
{
    // Forty bytes are kept; a longer text is cut there and marked with "...", so 45 bytes show as
    // 43 characters.
    constexpr qsizetype kShown = 40;
    QByteArray shown = text.first(std::min(text.size(), kShown)).toByteArray();
    for (char& c : shown) {
        // Each control byte and each byte from 0x80 up becomes '?', one for one, so the shown
        // length matches the bytes kept.
        if (IsControlByte(c) || static_cast<unsigned char>(c) >= 0x80)
            c = '?';
    }
    if (text.size() > kShown)
        shown += "...";
    // After the loop every byte is below 0x80, where Latin-1 and ASCII agree.
    return QString::fromLatin1(shown);
}

}  // namespace

Message ListsTooLarge(QByteArrayView announced)
{
    // Leading zeros go before the cut, so "0000012345" shows as 12345 and a run of zeros cannot
    // push the digits past the forty kept.
    return Ok(QStringLiteral("The server announced %1 list records, more than this program takes (1000000).\r\n"
                             "The session has been closed.")
                  .arg(Shown(WithoutLeadingZeros(announced))),
              MsgIcon::Error, QStringLiteral("Lists Too Large"));
}

Message BadCount(QByteArrayView announced)
{
    // Here the text is shown as it came, zeros included: it is no number, so there are none to
    // drop.
    return Ok(QStringLiteral("The server announced the number of list records as \"%1\", which is not a number.\r\n"
                             "The session has been closed.")
                  .arg(Shown(announced)),
              MsgIcon::Error, QStringLiteral("Lists Unreadable"));
}

Message ContactListChanged()
{
    // Shown with the Information icon, like the server's own sign-outs.
    return Ok(QStringLiteral("You have made changes to your Contact List. For the program to work more efficiently, it "
                             "is recommended that you download your lists again."),
              MsgIcon::Information, QStringLiteral("Contact List Changes"));
}

}  // namespace endings
