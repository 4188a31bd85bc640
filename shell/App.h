// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// One running copy of the program: the platform it talks through, the
// session, the modules and the main window, built and wired together here and
// nowhere else. Everything lives as long as the App, so a test builds a fresh
// one for every case.
#pragma once

#include "platform/Platform.h"

#include <QTimer>
#include <memory>

class Cleaning;
class frmMain;
class mdlContact;
class mdlProcess;
class mdlProtocol;
class mdlSSL;
class SocketLink;

class App {
public:
    explicit App(const platform::Platform& platform);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const platform::Platform& P() const { return platform_; }
    frmMain& Main() { return *main_; }
    mdlProcess& Process() { return *process_; }
    mdlProtocol& Protocol() { return *protocol_; }
    mdlSSL& SSL() { return *ssl_; }
    mdlContact& Contact() { return *contact_; }
    Cleaning& Lists() { return *cleaning_; }

    // One tick of the program's one clock, which every wait for a server counts.
    void Tick();

    // Stops the work under way and closes what the window shows of it.
    void StopWork();
    // Replaces the session and every module with fresh ones, the window
    // staying as it is: a harness that runs many sessions on one window
    // restores the window itself.
    void RenewModules();

private:
    void BuildModules();

    platform::Platform platform_;
    // The window's requests reach the modules of the moment through here.
    std::unique_ptr<SocketLink> link_;
    std::unique_ptr<mdlProtocol> protocol_;
    std::unique_ptr<mdlSSL> ssl_;
    std::unique_ptr<mdlContact> contact_;
    std::unique_ptr<Cleaning> cleaning_;
    std::unique_ptr<mdlProcess> process_;
    std::unique_ptr<frmMain> main_;
    QTimer clock_;
};
