// One running copy of the program: the platform it talks through, the main
// window and the modules. Everything lives as long as the App, so a test
// builds a fresh one for every case.
#pragma once

#include "platform/Platform.h"

#include <memory>

class frmMain;
class mdlProcess;
class mdlProtocol;
class mdlSSL;
class mdlMD5;
class mdlContact;

class App {
public:
    // The settings entry that remembers the last e-mail address.
    static constexpr char kSettingsApp[] = "Kelmar's Brisvane";
    static constexpr char kSettingsSection[] = "Values";
    static constexpr char kSettingsKey[] = "LastEmail";

    explicit App(const platform::Platform& platform);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const platform::Platform& P() const { return platform_; }
    frmMain& Main() { return *main_; }
    mdlProcess& Process() { return *process_; }
    mdlProtocol& Protocol() { return *protocol_; }
    mdlSSL& SSL() { return *ssl_; }
    mdlMD5& MD5() { return *md5_; }
    mdlContact& Contact() { return *contact_; }

    // Shorthands used everywhere.
    platform::MsgAnswer MessageBox(const QString& text, platform::MsgIcon icon,
                                   platform::MsgButtons buttons, const QString& title = {});
    // Processes pending events. False when the session ended meanwhile: the
    // caller then stops at once.
    [[nodiscard]] bool Yield();
    // Closes the socket, shows the Connection Closed message, then restarts.
    void ConnectionLost();

    // Replaces every module with a fresh one, the window staying as it is: a
    // harness that runs many sessions on one window restores the window
    // itself. Never called from inside a module.
    void RenewModules();

private:
    platform::Platform platform_;
    std::unique_ptr<mdlProcess> process_;
    std::unique_ptr<mdlProtocol> protocol_;
    std::unique_ptr<mdlSSL> ssl_;
    std::unique_ptr<mdlMD5> md5_;
    std::unique_ptr<mdlContact> contact_;
    std::unique_ptr<frmMain> main_;
};
