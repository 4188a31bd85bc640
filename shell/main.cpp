// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/CurlHttpClient.h"
#include "platform/OsProcessControl.h"
#include "platform/QtSettingsStore.h"
#include "platform/QtSocket.h"
#include "platform/QtUi.h"
#include "shell/App.h"
#include "shell/frmMain.h"

#include <QApplication>

// Starts the program by building the platform adapters (socket, HTTP client with the build's CA
// file, settings, process control, UI) and passing them to App with the build-time server
// settings. The toolkit gets only the program name, then runs its event loop over App's main
// window.
int main(int argc, char** argv)
{
    platform::KeepMemoryPrivate();
    // The program takes no arguments; the toolkit is not handed any either.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);

    platform::QtSocket socket;
    platform::CurlHttpClient http(QStringLiteral(BRISVANE_CA_FILE));
    platform::QtSettingsStore settings;
    platform::OsProcessControl process;
    platform::QtUi ui;
    App app(platform::Platform{socket, http, settings, process, ui,
                               {QStringLiteral(BRISVANE_DISPATCH_HOST), QStringLiteral(BRISVANE_DISPATCH_PORT),
                                QStringLiteral(BRISVANE_NEXUS_HOST), BRISVANE_SERVER_WAIT_S}});
    QWidget& window = app.Main();
    // The UI adapter is handed the window before show() and before the event loop starts.
    ui.SetMainWindow(&window);
    window.show();
    return application.exec();
}
