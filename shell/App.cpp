// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "shell/App.h"

#include "lists/Cleaning.h"
#include "lists/mdlContact.h"
#include "passport/mdlSSL.h"
#include "session/SocketLink.h"
#include "session/mdlProtocol.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <functional>

App::App(const platform::Platform& platform) : platform_(platform)
{
    BuildModules();
    // The window last: it starts with the remembered address. Its requests
    // go to whichever modules are current when they are made.
    frmMain::Requests requests;
    requests.logIn = [this](const QString& email, const QString& password) {
        ssl_->SetCredentials(email, password);
        protocol_->LogIn(email);
    };
    requests.emailTyped = [this](const QString& email) { process_->SetTypedEmail(email); };
    requests.remove = [this](ListId list, std::vector<Cleaning::Removal> removals, bool wholeList) {
        cleaning_->Remove(list, std::move(removals), wholeList);
    };
    requests.holdOutcomes = [this](bool held) { cleaning_->HoldOutcomes(held); };
    requests.restart = [this] { process_->RestartApp(); };
    requests.closing = [this] { process_->Closing(); };
    // The window fills its address field with it, which tells the process.
    main_ = std::make_unique<frmMain>(platform_.ui, process_->RememberedEmail(), std::move(requests));
    clock_.setTimerType(Qt::PreciseTimer);
    clock_.callOnTimeout([this] { Tick(); });
    clock_.start(SilenceWatch::TickMs(platform_.endpoints.serverWaitSeconds));
}

App::~App()
{
    // The window's widgets go before the modules that handle their events.
    main_.reset();
}

void App::Tick()
{
    protocol_->SilenceTick();
    ssl_->Tick();
    cleaning_->Tick();
}

void App::StopWork()
{
    main_->StopWork();
    cleaning_->Stop();
}

void App::RenewModules()
{
    // The work under way reads the modules about to go.
    StopWork();
    const QString typed = process_->TypedEmail();
    BuildModules();
    process_->SetTypedEmail(typed);
}

void App::BuildModules()
{
    // The old session's work stops before the modules it reads go.
    cleaning_.reset();
    link_ = std::make_unique<SocketLink>(platform_.sock);
    const auto status = [this](const QString& text) { main_->SetStatus(text); };
    const platform::Endpoints& endpoints = platform_.endpoints;
    protocol_ = std::make_unique<mdlProtocol>(
        *link_, SessionEvents{},
        mdlProtocol::Config{endpoints.dispatchHost, endpoints.dispatchPort, endpoints.serverWaitSeconds});
    ssl_ = std::make_unique<mdlSSL>(platform_.http, *protocol_, status, endpoints.nexusHost,
                                    endpoints.serverWaitSeconds);
    contact_ = std::make_unique<mdlContact>(*protocol_, mdlContact::Events{});
    Cleaning::Events work;
    work.analysisStarted = [this](qint64 total) { main_->ShowAnalysisProgress(total); };
    work.analysisProgress = [this](qint64 examined) { main_->ShowExamined(examined); };
    work.staleFound = [this](Cleaning::StaleFound found) { main_->ShowStaleEntries(std::move(found)); };
    work.removalsStarted = [this] { main_->ShowRemovalsStarted(); };
    work.removalProgress = [this](qsizetype answered, qsizetype total) { main_->ShowAnswered(answered, total); };
    work.removalsAnswered = [this](const Cleaning::RunOver& run) { main_->ShowRemovalsAnswered(run); };
    work.listEmptied = [this](ListId list) { main_->EmptyList(list); };
    cleaning_ = std::make_unique<Cleaning>(*protocol_, *contact_, std::move(work));
    process_ = std::make_unique<mdlProcess>(platform_, *protocol_, [this] { main_->hide(); });

    // What goes from one module to another below the window is bound to the
    // module itself: a line travels from the socket to its module and, once,
    // up to the window.
    contact_->SetEvents({status, std::bind_front(&Cleaning::StartAnalysis, cleaning_.get())});
    SessionEvents events;
    events.status = status;
    events.connect = [this](const QString& host, const QString& port) {
        platform_.sock.Close();
        platform_.sock.Connect(host, port);
    };
    events.passportChallenge = std::bind_front(&mdlSSL::AnswerChallengeLine, ssl_.get());
    events.listsAnnounced = std::bind_front(&mdlContact::OnSyn, contact_.get());
    events.listRecord = std::bind_front(&mdlContact::OnLst, contact_.get());
    events.presenceConfirmed = std::bind_front(&mdlContact::OnPresenceConfirmed, contact_.get());
    events.commandAnswered = std::bind_front(&Cleaning::OnAnswer, cleaning_.get());
    events.ending = std::bind_front(&mdlSSL::Forget, ssl_.get());
    events.ended = [this](const platform::Message& message) { process_->ShowEnding(message); };
    protocol_->SetEvents(std::move(events));
    link_->Attach(*protocol_);
}
