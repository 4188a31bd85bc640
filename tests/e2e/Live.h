// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The program with its real socket and HTTPS client, against a local service
// of its own; message boxes are answered and restarts recorded by stand-ins.
#pragma once

#include "LocalService.h"
#include "fakes/Fakes.h"
#include "lists/mdlContact.h"
#include "platform/CurlHttpClient.h"
#include "platform/QtSocket.h"
#include "session/mdlProtocol.h"
#include "shell/ListBox.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <gtest/gtest.h>

struct Live {
    // serverWaitSeconds: how long the program lets the servers stay silent;
    // generous by default, so that a loaded machine fails no sign-in.
    explicit Live(QStringList serviceArgs = {}, int serverWaitSeconds = 30)
        : service(std::move(serviceArgs)), serverWait(serverWaitSeconds)
    {
        process.settings = &settings;
    }

    // Starts the service and a fresh program pointed at it.
    bool Start()
    {
        if (!service.Start())
            return false;
        NewProcess();
        return true;
    }

    // What a restart would give: a fresh program with the same settings.
    void NewProcess()
    {
        app.reset();
        sock = std::make_unique<platform::QtSocket>();
        http = std::make_unique<platform::CurlHttpClient>(LocalService::CaFile());
        process.ends = 0;
        process.started.clear();
        process.emailAtStart.clear();
        ui.messages.clear();
        statuses.clear();
        app = std::make_unique<App>(platform::Platform{
            *sock, *http, settings, process, ui,
            {QStringLiteral("127.0.0.1"), QString::number(service.DispatchPort()),
             nexusHost.isEmpty() ? QStringLiteral("127.0.0.1:") + QString::number(service.HttpsPort()) : nexusHost,
             serverWait}});
        QObject::connect(&app->Main(), &frmMain::StatusShown, [this](const QString& s) { statuses.append(s); });
    }

    frmMain& Form() { return app->Main(); }

    // Starts the service and the program, then logs in.
    bool StartAndLogIn(const QString& email, const QString& password)
    {
        if (!Start())
            return false;
        LogIn(email, password);
        return true;
    }

    void LogIn(const QString& email, const QString& password)
    {
        Form().Control<QLineEdit>("txtEmail")->setText(email);
        Form().Control<QLineEdit>("txtPassword")->setText(password);
        Form().Control<QPushButton>("cmdLogin")->click();
    }

    // Runs the event loop until the condition holds or the time is up.
    bool WaitUntil(const std::function<bool()>& done, int ms = 15000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(1);
        }
        return true;
    }
    bool WaitForLists() { return WaitUntil([this] { return !Form().Control<QWidget>("picAll")->isHidden() || process.ends > 0; }); }
    bool WaitForRestart() { return WaitUntil([this] { return process.ends > 0; }); }

    // A click's removals go out and are answered from the event loop.
    bool WaitForAnswers() { return WaitUntil([this] { return !app->Lists().Removing() || process.ends > 0; }); }

    static QStringList Entries(const ListBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out.append(box->text(i));
        return out;
    }

    LocalService service;
    int serverWait;
    QString nexusHost;  // empty: the service's own Passport port
    fakes::Settings settings;
    fakes::Process process;
    fakes::Ui ui;
    std::unique_ptr<platform::QtSocket> sock;
    std::unique_ptr<platform::CurlHttpClient> http;
    std::unique_ptr<App> app;
    QStringList statuses;
};

inline const QString kDemo = QStringLiteral("demo@brisvane.test");
inline const QString kDemoPassword = QStringLiteral("brisvane");
