/*
 * Stands in for the real socket until the first Connect: each call is passed to the socket the
 * module makes, and before that socket exists the calls do nothing, IsConnected is false and
 * TakeAll is empty. An events target set before loading is kept and handed to the real socket once
 * it is made, so SetEvents and Connect may come in either order. The first file that exists
 * decides the load, for good or ill.
 */
#include "platform/LazySocket.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <dlfcn.h>
#include <utility>

namespace platform {

LazySocket::LazySocket(QStringList moduleFiles) : moduleFiles_(std::move(moduleFiles)) {}

// The module stays loaded: the socket's code must outlive every object it made.
LazySocket::~LazySocket() = default;

void LazySocket::SetEvents(SocketEvents* events)
{
    events_ = events;
    if (real_)
        real_->SetEvents(events);
}

void LazySocket::Close()
{
    if (real_)
        real_->Close();
}

void LazySocket::Connect(const QString& host, const QString& port)
{
    QString error;
    // A failed load leaves real_ empty, so the next Connect tries every file again from the first.
    if (real_ || Load(&error)) {
        real_->Connect(host, port);
        return;
    }
    // Like every other outcome of a connection, the failure arrives after
    // Connect has returned.
    QTimer::singleShot(0, &context_, [this, error] {
        // events_ is read when the report runs, so a target set after Connect still hears of it.
        if (events_)
            events_->Sock_Error(kModuleError, error);
    });
}

bool LazySocket::IsConnected() const { return real_ && real_->IsConnected(); }

void LazySocket::Send(const QByteArray& bytes)
{
    if (real_)
        real_->Send(bytes);
}

QByteArray LazySocket::TakeAll() { return real_ ? real_->TakeAll() : QByteArray(); }

void LazySocket::CloseAfterSending(int waitMs)
{
    if (real_)
        real_->CloseAfterSending(waitMs);
}

bool LazySocket::Load(QString* error)
{
    for (const QString& file : std::as_const(moduleFiles_)) {
        if (!QFileInfo::exists(file))
            continue;
        // RTLD_NOW resolves every symbol of the module here, so a missing dependency fails the
        // load instead of a later call.
        void* module = dlopen(QFile::encodeName(file).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            *error = QStringLiteral("The network module %1 could not be loaded: %2")
                         .arg(file, QString::fromLocal8Bit(dlerror()));
            return false;
        }
        using Factory = Socket* (*)();
        auto create = reinterpret_cast<Factory>(dlsym(module, kFactory));
        if (!create) {
            *error = QStringLiteral("The network module %1 is not one of this program's.").arg(file);
            return false;
        }
        real_.reset(create());
        real_->SetEvents(events_);
        return true;
    }
    *error = QStringLiteral("The network module was not found (looked for %1).").arg(moduleFiles_.join(QStringLiteral(", ")));
    return false;
}

}  // namespace platform
