#pragma once

#include "platform/Platform.h"

#include <QObject>
#include <QStringList>
#include <memory>

namespace platform {

// The program's socket. The real one runs on QtNetwork, which with the
// Kerberos and proxy libraries it pulls in takes a good part of the start-up
// to load; it lives in a module of its own that is loaded on the first
// connection, after the window is up. A module that cannot be loaded is a
// socket error like any other, raised after Connect has returned.
class LazySocket : public Socket {
public:
    // The places the module may be, tried in order.
    explicit LazySocket(QStringList moduleFiles);
    ~LazySocket() override;

    // Winsock's "service provider failed to initialize".
    static constexpr int kModuleError = 10106;
    // The module's one entry point: a new socket, owned by the caller.
    static constexpr char kFactory[] = "BrisvaneCreateSocket";

    void SetEvents(SocketEvents* events) override;
    void Close() override;
    void Connect(const QString& host, const QString& port) override;
    bool IsConnected() const override;
    void Send(const QByteArray& bytes) override;
    QByteArray TakeAll() override;
    void CloseAfterSending(int waitMs) override;

private:
    bool Load(QString* error);

    QStringList moduleFiles_;
    SocketEvents* events_ = nullptr;
    std::unique_ptr<Socket> real_;
    // Owns the queued error report, so that it goes with the socket.
    QObject context_;
};

}  // namespace platform
