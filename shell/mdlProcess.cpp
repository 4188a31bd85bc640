// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "shell/mdlProcess.h"

#include "session/mdlProtocol.h"

#include <QDir>

mdlProcess::mdlProcess(const platform::Platform& platform, mdlProtocol& protocol, std::function<void()> hideWindow)
    : platform_(platform), protocol_(protocol), hideWindow_(std::move(hideWindow))
{
}

// Running is just the negation of the protocol's Ending flag, so it turns false the moment the
// protocol begins to end.
bool mdlProcess::Running() const { return !protocol_.Ending(); }

QString mdlProcess::AppDir() const
{
    QString dir = platform_.process.ExecutableDir();
    // A separator is added only when the path ends in neither the native separator nor '/', so
    // "/opt/app" becomes "/opt/app/" and "/opt/app/" is left as it is.
    if (!dir.endsWith(QDir::separator()) && !dir.endsWith(QLatin1Char('/')))
        dir += QDir::separator();
    return dir;
}

QString mdlProcess::RememberedEmail() const
{
    return platform_.settings.Read(QString::fromLatin1(kSettingsApp), QString::fromLatin1(kSettingsSection),
                                   QString::fromLatin1(kSettingsKey), QString());
}

void mdlProcess::SaveEmail()
{
    platform_.settings.Write(QString::fromLatin1(kSettingsApp), QString::fromLatin1(kSettingsSection),
                             QString::fromLatin1(kSettingsKey), typedEmail_);
}

void mdlProcess::ShowEnding(const platform::Message& message)
{
    platform_.ui.MessageBox(message);
    // RestartApp runs only after MessageBox returns.
    RestartApp();
}

void mdlProcess::Finish()
{
    // std::exchange sets finished_ and returns its old value, so only the first call, whether from
    // Closing or RestartApp, stops the protocol, saves the address and closes the socket.
    if (std::exchange(finished_, true))
        return;
    protocol_.Stop();
    SaveEmail();
    // A server that will not take the last bytes must not hold a visible,
    // frozen window meanwhile.
    if (hideWindow_)
        hideWindow_();
    // Removals still in the write buffer would be lost with the process.
    platform_.sock.CloseAfterSending(kCloseWaitMs);
}

void mdlProcess::Closing() { Finish(); }

void mdlProcess::RestartApp()
{
    // A second call does nothing. Finish runs before the new copy starts, so the address is saved
    // before that copy reads it.
    if (std::exchange(restarted_, true))
        return;
    Finish();
    platform::ProcessControl& process = platform_.process;
    const QString path = AppDir() + process.ExecutableFileName();
    // If the executable is not found, no copy starts, but EndNow still ends this process.
    if (process.FileExists(path))
        process.StartDetached(path);
    process.EndNow();
}
