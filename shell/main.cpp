#include "platform/CurlHttpClient.h"
#include "platform/OsProcessControl.h"
#include "platform/QtSettingsStore.h"
#include "platform/LazySocket.h"
#include "platform/QtUi.h"
#include "shell/App.h"
#include "shell/frmMain.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QTimer>

int main(int argc, char** argv)
{
    // The program takes no arguments; the toolkit is not handed any either.
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);

    // The socket module: beside the executable in the build tree, in
    // lib/brisvane once installed.
    const QString exeDir = QCoreApplication::applicationDirPath();
    platform::LazySocket socket({exeDir + QStringLiteral("/" BRISVANE_SOCKET_MODULE),
                                 QDir::cleanPath(exeDir + QStringLiteral("/../lib/brisvane/" BRISVANE_SOCKET_MODULE))});
    platform::CurlHttpClient http(QStringLiteral(BRISVANE_CA_FILE));
    platform::QtSettingsStore settings;
    platform::OsProcessControl process;
    platform::QtUi ui;
    App app(platform::Platform{socket, http, settings, process, ui,
                               {QStringLiteral(BRISVANE_DISPATCH_HOST), QStringLiteral(BRISVANE_DISPATCH_PORT),
                                QStringLiteral(BRISVANE_NEXUS_HOST), BRISVANE_SERVER_WAIT_S}});
    QWidget& window = app.Main();
    ui.SetMainWindow(&window);
    window.show();
    // Without an HTTPS client that can be held to https alone the password
    // would have no safe way to travel: say so and stop, right after the
    // window is up rather than before (loading the client takes a while).
    QTimer::singleShot(250, &window, [&window] {
        QString why;
        if (platform::CurlHttpClient::CanRestrictToHttps(&why))
            return;
        QMessageBox::critical(&window, QStringLiteral("Brisvane"), why);
        QCoreApplication::exit(1);
    });
    return application.exec();
}
