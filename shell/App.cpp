// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "shell/App.h"

#include "lists/mdlContact.h"
#include "passport/mdlSSL.h"
#include "session/mdlProtocol.h"
#include "shell/SocketLink.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QLineEdit>

App::App(const platform::Platform& platform) : platform_(platform)
{
    BuildModules();
    // The window last: its load step reads the remembered address.
    main_ = std::make_unique<frmMain>(*protocol_, *contact_, *process_, platform_.ui);
    silenceTicker_.setTimerType(Qt::PreciseTimer);
    silenceTicker_.callOnTimeout([this] {
        protocol_->SilenceTick();
        main_->Tick();
    });
    silenceTicker_.start(protocol_->SilenceTickMs());
}

App::~App()
{
    // The window's widgets go before the modules that handle their events.
    main_.reset();
}

void App::RenewModules()
{
    // The window's jobs read the modules about to go: they stop first.
    main_->StopWork();
    BuildModules();
    main_->Rebind(*protocol_, *contact_, *process_);
}

void App::BuildModules()
{
    deferred_ = std::make_unique<QObject>();
    link_ = std::make_unique<SocketLink>(platform_.sock);
    const auto status = [this](const QString& text) { main_->SetStatus(text); };
    SessionEvents events;
    events.status = status;
    events.defer = [this](std::function<void()> call) {
        QMetaObject::invokeMethod(deferred_.get(), std::move(call), Qt::QueuedConnection);
    };
    events.connect = [this](const QString& host, const QString& port) {
        platform_.sock.Close();
        platform_.sock.Connect(host, port);
    };
    events.passportChallenge = [this](const QByteArray& challenge) {
        ssl_->AnswerChallengeLine(challenge, main_->LoginEmail(), main_->LoginPassword());
    };
    events.listsAnnounced = [this](const Fields& fields) { contact_->OnSyn(fields); };
    events.listRecord = [this](const Fields& fields) { contact_->OnLst(fields); };
    events.presenceConfirmed = [this] { contact_->OnPresenceConfirmed(); };
    events.commandAnswered = [this](int32_t trId, bool refused) { main_->CommandAnswered(trId, refused); };
    events.ended = [this](const platform::Message& message) { process_->ShowEnding(message); };
    const platform::Endpoints& endpoints = platform_.endpoints;
    protocol_ = std::make_unique<mdlProtocol>(
        *link_, std::move(events),
        mdlProtocol::Config{endpoints.dispatchHost, endpoints.dispatchPort, endpoints.serverWaitSeconds});
    link_->Attach(*protocol_);

    ssl_ = std::make_unique<mdlSSL>(platform_.http, *protocol_, status, endpoints.nexusHost,
                                    endpoints.serverWaitSeconds * 1000);
    contact_ = std::make_unique<mdlContact>(*protocol_, mdlContact::Events{status, [this] { main_->SortLists(); }});
    process_ = std::make_unique<mdlProcess>(platform_, *protocol_, [this] { return main_->txtEmail->text(); },
                                            [this] { main_->hide(); });
}
