// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The restart through which every session ends, and the one remembered value.
#pragma once

#include "platform/Platform.h"

#include <QString>
#include <functional>

class mdlProtocol;

class mdlProcess {
public:
    // The settings entry that remembers the last e-mail address.
    static constexpr char kSettingsApp[] = "Kelmar's Brisvane";
    static constexpr char kSettingsSection[] = "Values";
    static constexpr char kSettingsKey[] = "LastEmail";
    // How long queued commands may take to reach the system at the end.
    static constexpr int kCloseWaitMs = 3000;

    // hideWindow takes the window off the screen before the last bytes go out.
    mdlProcess(const platform::Platform& platform, mdlProtocol& protocol, std::function<void()> hideWindow);

    // The login panel's address as it stands: what is remembered at the end.
    void SetTypedEmail(const QString& email) { typedEmail_ = email; }
    const QString& TypedEmail() const { return typedEmail_; }

    // The directory of the program's executable, ending in one separator.
    QString AppDir() const;
    // Saves the e-mail address, hands what is queued for the server to the
    // system and closes the connection in order, starts a fresh copy of the
    // program and ends this one at once.
    void RestartApp();
    // The end of a session: its message, then the restart.
    void ShowEnding(const platform::Message& message);
    // The main window closes: the address is kept and the connection closed
    // in order, without a restart.
    void Closing();

    // False once an ending has begun: its message is up or RestartApp has run.
    bool Running() const;

    // The settings entry that remembers the last e-mail address ("" when absent).
    QString RememberedEmail() const;
    void SaveEmail();

private:
    void Finish();

    const platform::Platform& platform_;
    mdlProtocol& protocol_;
    QString typedEmail_;
    std::function<void()> hideWindow_;
    bool restarted_ = false;
    bool finished_ = false;
};
