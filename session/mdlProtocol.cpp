// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "session/mdlProtocol.h"

#include "digest/Challenge.h"
#include "platform/Secret.h"
#include "session/Endings.h"

#include <QByteArrayList>
#include <limits>
#include <utility>

namespace {

// The client-version line; its transaction id 2 is part of the text.
constexpr char kClientVersion[] = "CVR 2 0x0409 win 4.10 i386 MSNMSGR 5.0.0544 MSMSGS ";
// The first user line; its transaction id 1 is part of the text.
constexpr char kUserInitial[] = "USR 1 TWN I ";

// The first three bytes of a line as one number, so that the routing of a
// line is one jump rather than a string comparison per command.
constexpr uint32_t CommandCode(QByteArrayView line)
{
    return uint32_t(uint8_t(line[0])) << 16 | uint32_t(uint8_t(line[1])) << 8 | uint8_t(line[2]);
}

}  // namespace

mdlProtocol::mdlProtocol(CommandSink& sink, SessionEvents events, Config config)
    : sink_(sink), events_(std::move(events)), config_(std::move(config))
{
}

int32_t mdlProtocol::NextTrID()
{
    const int32_t id = trId_;
    trId_ = trId_ == std::numeric_limits<int32_t>::max() ? 0 : trId_ + 1;
    return id;
}

Sent mdlProtocol::SendCommand(const QByteArray& command, const QByteArray& parameters, bool noLineEnd)
{
    if (ending_)
        return {};
    if (!sink_.Connected()) {
        ConnectionLost();
        return {};
    }
    Sent sent{true, -1};
    QByteArray line;
    // Room for the longest id and the line end: the line never moves while it grows.
    line.reserve(command.size() + parameters.size() + 15);
    line += command;
    line += ' ';
    if (!parameters.isEmpty()) {
        sent.trId = NextTrID();
        line += QByteArray::number(sent.trId);
        line += ' ';
        line += parameters;
    }
    if (!noLineEnd)
        line += kCrLf;
    const bool handed = sink_.Send(line);
    // A line may carry the Passport ticket: once handed on it is overwritten.
    platform::Wipe(line);
    if (!handed) {
        ConnectionLost();
        return {};
    }
    return sent;
}

void mdlProtocol::LogIn(const QString& email)
{
    email_ = email.toUtf8();
    StartSilenceWatch();
    if (events_.connect)
        events_.connect(config_.dispatchHost, config_.dispatchPort);
}

void mdlProtocol::BeginEnding()
{
    if (ending_)
        return;
    ending_ = true;
    silence_.Stop();
    if (events_.ending)
        events_.ending();
}

void mdlProtocol::EndSession(const platform::Message& message)
{
    if (ending_)
        return;
    BeginEnding();
    // The message waits until the line or event that ended the session has
    // been handled: no window opens from inside the socket's delivery.
    if (events_.ended)
        Defer([this, message] { events_.ended(message); });
}

void mdlProtocol::ConnectionLost()
{
    if (ending_)
        return;
    // Whatever is left of the connection goes first: nothing more is read from it.
    sink_.Close();
    EndSession(endings::ConnectionClosed());
}

void mdlProtocol::Status(const QString& text)
{
    if (events_.status)
        events_.status(text);
}

void mdlProtocol::StartSilenceWatch()
{
    if (!ending_)
        silence_.Start();
}

void mdlProtocol::SilenceTick()
{
    if (!ending_ && silence_.Tick())
        TimedOut();
}

void mdlProtocol::TimedOut()
{
    if (ending_)
        return;
    sink_.Close();
    EndSession(endings::TimedOut(config_.serverWaitSeconds));
}

void mdlProtocol::OnConnect() { SendCommand("VER", "MSNP9"); }

void mdlProtocol::OnDataArrival(const QByteArray& data)
{
    // Once the session is ending nothing more is read: the bytes are dropped
    // as they come, so a server that goes on sending cannot fill memory.
    if (ending_)
        return;
    // Every arrival adds to the one stream and then hands on whatever lines
    // it completed, oldest first.
    framer_.Append(data);
    // Most pieces of a slow connection end no line. Only a whole line is a
    // sign of life: a server that sends bytes and never ends a line is as
    // good as silent.
    if (framer_.HasLines()) {
        silence_.Heard();
        HandOnLines();
    }
    // A transfer handled meanwhile left an overflowed stream behind with its server.
    if (framer_.Overflowed())
        ConnectionLost();
}

// Kept out of OnDataArrival, so that a piece that ends no line costs no more
// than keeping its bytes.
Q_NEVER_INLINE void mdlProtocol::HandOnLines()
{
    QByteArray line;
    while (!ending_ && framer_.Next(&line))
        ProcessLine(line);
}

void mdlProtocol::OnError(int number, const QString& description)
{
    if (ending_)
        return;
    sink_.Close();
    EndSession(endings::SocketError(number, description));
}

void mdlProtocol::OnClosed() { ConnectionLost(); }

void mdlProtocol::Report(const std::function<void(const Fields&)>& event, const QByteArray& line)
{
    if (event)
        event(SplitFields(line));
}

void mdlProtocol::ProcessLine(const QByteArray& line)
{
    if (line.size() < 3)
        return;
    switch (CommandCode(line)) {
    case CommandCode("VER"):
        Status(QStringLiteral("Connected. Protocol Established."));
        SendCommand(kClientVersion + email_, {});
        break;
    case CommandCode("CVR"):
        SendCommand(kUserInitial + email_, {});
        Status(QStringLiteral("Sending Email Address..."));
        break;
    case CommandCode("XFR"):
        OnTransfer(SplitFields(line));
        break;
    case CommandCode("USR"): {
        const Fields f = SplitFields(line);
        if (f.size() < 3)
            return;
        if (f[2] == "TWN") {
            if (f.size() >= 5 && events_.passportChallenge)
                events_.passportChallenge(f[4].toByteArray());
        } else if (f[2] == "OK") {
            OnUserAccepted();
        }
        break;
    }
    case CommandCode("CHL"): {
        const Fields f = SplitFields(line);
        if (f.size() >= 3)
            SendCommand("QRY", challenge::QryParameters(md5_, f[2].toByteArray()), true);
        break;
    }
    case CommandCode("SYN"):
        Report(events_.listsAnnounced, line);
        break;
    case CommandCode("LST"):
        Report(events_.listRecord, line);
        break;
    case CommandCode("CHG"):
        if (events_.presenceConfirmed)
            events_.presenceConfirmed();
        break;
    case CommandCode("REM"):
        OnAnswer(line, false);
        break;
    case CommandCode("OUT"): {
        const Fields f = SplitFields(line);
        if (f.size() < 2)
            return;
        if (f[1] == "OTH")
            EndSession(endings::SignedOutElsewhere());
        else if (f[1] == "SSD")
            EndSession(endings::ServerGoingDown());
        break;
    }
    case CommandCode("540"):
        EndSession(endings::WrongChallenge());
        break;
    case CommandCode("911"):
        EndSession(endings::AuthenticationFailed());
        break;
    default:
        // Any other error code may be the refusal of a command the client
        // waits for.
        if (IsDigit(line[0]) && IsDigit(line[1]) && IsDigit(line[2]) && (line.size() == 3 || line[3] == ' '))
            OnAnswer(line, true);
        break;
    }
}

void mdlProtocol::OnAnswer(const QByteArray& line, bool refused)
{
    if (!events_.commandAnswered)
        return;
    const Fields f = SplitFields(line);
    int64_t id = 0;
    if (f.size() < 2 || !ParseDecimal(f[1], std::numeric_limits<int32_t>::max(), &id))
        return;
    events_.commandAnswered(int32_t(id), refused);
}

void mdlProtocol::OnTransfer(const Fields& fields)
{
    if (fields.size() < 4 || fields[2] != "NS")
        return;
    const QByteArrayList address = fields[3].toByteArray().split(':');
    if (address.size() < 2)
        return;
    // What followed the transfer came from the server being left: none of it
    // is handled, and its unfinished line must not run into the next server's.
    framer_ = LineFramer();
    if (events_.connect)
        events_.connect(QString::fromUtf8(address[0]), QString::fromUtf8(address[1]));
    Status(QStringLiteral("Redirected to Notification Server."));
}

void mdlProtocol::OnUserAccepted()
{
    // The list request waits until what is pending has been handled: the
    // rest of this arrival, and whatever else the event loop holds.
    Defer([this] {
        if (ending_)
            return;
        Status(QStringLiteral("Username and password verified"));
        SendCommand("SYN", "0");
    });
}
