// The notification-server client: command framing with transaction ids,
// line framing of what arrives, and the routing of every server line.
#pragma once

#include "platform/Platform.h"
#include "session/LineFramer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <vector>

class App;

// The fields of a server line: the pieces between single spaces, from 0.
using Fields = std::vector<QByteArrayView>;
Fields SplitFields(QByteArrayView line);

class mdlProtocol {
public:
    explicit mdlProtocol(App& app);

    // The counter's current value; the counter then moves on, from
    // 2147483647 back to 0.
    int32_t NextTrID();
    int32_t TrID() const { return trId_; }
    // Where the counter goes on from; lets tests reach the wrap.
    void SetNextTrID(int32_t id) { trId_ = id; }

    // Sends one command line. With parameters: "<command> <id> <parameters>";
    // without: "<command> " and no id. CR LF follows unless noLineEnd.
    void SendCommand(const QByteArray& command, const QByteArray& parameters, bool noLineEnd = false);

    // Routes one received line (without its CR LF) by its first three characters.
    void ProcessLine(const QByteArray& line);

    // Starts the connection to the dispatch server.
    void ConnectToDispatch();

    // The socket's events, as the main window hands them on.
    void OnConnect();
    void OnDataArrival(const QByteArray& data);
    void OnError(int number, const QString& description);

    const LineFramer& Framer() const { return framer_; }

private:
    QByteArray Email() const;
    void OnTransfer(const Fields& fields);
    void OnUserAccepted();
    void SignedOutOrFailed(const QString& text, platform::MsgIcon icon, const QString& title);

    App& app_;
    int32_t trId_ = 0;
    LineFramer framer_;
};
