#include "session/mdlProtocol.h"

#include "digest/Challenge.h"
#include "digest/mdlMD5.h"
#include "lists/mdlContact.h"
#include "passport/mdlSSL.h"
#include "shell/App.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

using platform::MsgButtons;
using platform::MsgIcon;

namespace {

constexpr char kCrLf[] = "\r\n";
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

bool HasControlByte(QByteArrayView text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

mdlProtocol::mdlProtocol(App& app) : app_(app)
{
    silenceTimer_.setTimerType(Qt::PreciseTimer);
    silenceTimer_.callOnTimeout([this] { SilenceTimeout(); });
}

int32_t mdlProtocol::NextTrID()
{
    const int32_t id = trId_;
    trId_ = trId_ == std::numeric_limits<int32_t>::max() ? 0 : trId_ + 1;
    return id;
}

bool mdlProtocol::SendCommand(const QByteArray& command, const QByteArray& parameters, bool noLineEnd)
{
    if (!app_.Process().Running())
        return false;
    platform::Socket& sock = app_.P().sock;
    if (!sock.IsConnected()) {
        app_.ConnectionLost();
        return false;
    }
    QByteArray line = command;
    line += ' ';
    if (!parameters.isEmpty()) {
        line += QByteArray::number(NextTrID());
        line += ' ';
        line += parameters;
    }
    if (!noLineEnd)
        line += kCrLf;
    sock.Send(line);
    return true;
}

void mdlProtocol::LogIn(const Credentials& credentials)
{
    user_ = credentials;
    heard_ = false;
    quietTicks_ = 0;
    // Rounded up, so that the ticks never add up to less than the wait.
    const int waitMs = app_.P().endpoints.serverWaitSeconds * 1000;
    silenceTimer_.start((waitMs + kSilenceTicks - 1) / kSilenceTicks);
    platform::Socket& sock = app_.P().sock;
    sock.Close();
    sock.Connect(app_.P().endpoints.dispatchHost, app_.P().endpoints.dispatchPort);
}

void mdlProtocol::SilenceTimeout()
{
    if (!app_.Process().Running()) {
        silenceTimer_.stop();
        return;
    }
    // The wait starts again at every arrival; only the last one counts.
    if (std::exchange(heard_, false)) {
        quietTicks_ = 0;
        return;
    }
    if (++quietTicks_ < kSilenceTicks)
        return;
    silenceTimer_.stop();
    app_.P().sock.Close();
    app_.Process().EndSession({QStringLiteral("The server has not answered for %1 seconds.\r\nThe session has been closed.")
                                   .arg(app_.P().endpoints.serverWaitSeconds),
                               MsgIcon::None, MsgButtons::Ok, QStringLiteral("Connection Timed Out")});
}

void mdlProtocol::OnConnect() { SendCommand("VER", "MSNP9"); }

void mdlProtocol::OnDataArrival(const QByteArray& data)
{
    Heard();
    // Once the session is ending nothing more is read: the bytes are dropped
    // as they come, so a server that goes on sending cannot fill memory.
    if (!app_.Process().Running())
        return;
    // Every arrival, nested ones included, adds to the one stream and then
    // hands on whatever lines are waiting, oldest first. A line handler that
    // yields may therefore see later lines handled inside it, but never out
    // of order.
    const bool intact = framer_.Append(data);
    // Most pieces of a slow connection end no line.
    if (framer_.HasLines())
        HandOnLines();
    if (!intact && app_.Process().Running())
        app_.ConnectionLost();
}

// Kept out of OnDataArrival, so that a piece that ends no line costs no more
// than keeping its bytes.
Q_NEVER_INLINE void mdlProtocol::HandOnLines()
{
    QByteArray line;
    while (app_.Process().Running() && framer_.Next(&line))
        ProcessLine(line);
}

void mdlProtocol::OnError(int number, const QString& description)
{
    if (!app_.Process().Running())
        return;
    app_.P().sock.Close();
    app_.Process().EndSession({description, MsgIcon::None, MsgButtons::Ok,
                               QStringLiteral("Winsock Error ") + QString::number(number)});
}

void mdlProtocol::OnClosed()
{
    if (!app_.Process().Running())
        return;
    app_.ConnectionLost();
}

void mdlProtocol::ProcessLine(const QByteArray& line)
{
    if (line.size() < 3)
        return;
    // Fields are cut only for the lines that read them.
    auto fields = [&line] { return SplitFields(line); };

    switch (CommandCode(line)) {
    case CommandCode("VER"):
        app_.Process().SetStatus(QStringLiteral("Connected. Protocol Established."));
        SendCommand(kClientVersion + Email(), {});
        break;
    case CommandCode("CVR"):
        SendCommand(kUserInitial + Email(), {});
        app_.Process().SetStatus(QStringLiteral("Sending Email Address..."));
        break;
    case CommandCode("XFR"):
        OnTransfer(fields());
        break;
    case CommandCode("USR"): {
        const Fields f = fields();
        if (f.size() < 3)
            return;
        if (f[2] == "TWN") {
            if (f.size() >= 5)
                app_.SSL().AnswerChallengeLine(f[4].toByteArray());
        } else if (f[2] == "OK") {
            OnUserAccepted();
        }
        break;
    }
    case CommandCode("CHL"): {
        const Fields f = fields();
        if (f.size() >= 3)
            SendCommand("QRY", challenge::QryParameters(app_.MD5(), f[2].toByteArray()), true);
        break;
    }
    case CommandCode("SYN"):
        app_.Contact().OnSyn(fields());
        break;
    case CommandCode("LST"):
        app_.Contact().OnLst(fields());
        break;
    case CommandCode("CHG"):
        app_.Contact().OnPresenceConfirmed();
        break;
    case CommandCode("OUT"): {
        const Fields f = fields();
        if (f.size() < 2)
            return;
        if (f[1] == "OTH")
            SignedOutOrFailed(QStringLiteral("You have signed in from another location.\r\nThis session has been closed."),
                              MsgIcon::Information, QStringLiteral("Signed Out"));
        else if (f[1] == "SSD")
            SignedOutOrFailed(QStringLiteral("The server is going down. Please check .Net's service status.\r\nThis session has been closed."),
                              MsgIcon::Information, QStringLiteral("Singed Out"));
        break;
    }
    case CommandCode("540"):
        SignedOutOrFailed(QStringLiteral("Wrong Challenge sent to server.\r\nThe session has been closed."),
                          MsgIcon::Error, QStringLiteral("Challenge Error..."));
        break;
    case CommandCode("911"):
        SignedOutOrFailed(QStringLiteral("There was a problem signing you in. The server returned an \"Authentication failed\" error code.\r\n"
                                         "Perhaps you entered the wrong password, or the .Net service is under maintenance."),
                          MsgIcon::Information, QStringLiteral("Authentication failed"));
        break;
    default:
        break;
    }
}

void mdlProtocol::OnTransfer(const Fields& fields)
{
    if (fields.size() < 4 || fields[2] != "NS")
        return;
    const QByteArrayList address = fields[3].toByteArray().split(':');
    if (address.size() < 2)
        return;
    platform::Socket& sock = app_.P().sock;
    sock.Close();
    sock.Connect(QString::fromUtf8(address[0]), QString::fromUtf8(address[1]));
    app_.Process().SetStatus(QStringLiteral("Redirected to Notification Server."));
}

void mdlProtocol::OnUserAccepted()
{
    if (!app_.Yield())
        return;
    app_.Process().SetStatus(QStringLiteral("Username and password verified"));
    SendCommand("SYN", "0");
}

void mdlProtocol::SignedOutOrFailed(const QString& text, MsgIcon icon, const QString& title)
{
    app_.Process().EndSession({text, icon, MsgButtons::Ok, title});
}
