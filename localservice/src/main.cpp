// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// brisvane-localservice: MSNP9 dispatch and notification servers and a
// Passport 1.4 nexus and login server on 127.0.0.1, for tests and the demo.
#include "Accounts.h"
#include "Options.h"
#include "Service.h"

#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const char byte = 1;
    // Nothing to do if the pipe is full: a byte is already waiting.
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// Stdin is watched only when it is a pipe or socket, so a parent that dies
// takes the service with it. A terminal or /dev/null (background jobs of a
// script) says nothing about the parent.
bool StdinIsPipe()
{
    struct stat st {};
    return ::fstat(STDIN_FILENO, &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

int main(int argc, char** argv)
{
    // Checked before anything opens a descriptor that could land on fd 0.
    const bool watchStdin = StdinIsPipe();
    // A test or demo script that dies must not leave the service behind.
    const pid_t parent = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        return 0;
    QCoreApplication app(argc, argv);

    using namespace localservice;
    Options options;
    QString error;
    QString help;
    if (!ParseOptions(app.arguments().mid(1), &options, &error, &help)) {
        std::fprintf(stderr, "brisvane-localservice: %s\n", qPrintable(error));
        return 2;
    }
    if (!help.isEmpty()) {
        std::fputs(qPrintable(help), stdout);
        return 0;
    }
    if (options.certDir.isEmpty())
        options.certDir = QStringLiteral(BRISVANE_LOCALSERVICE_DIR "/certs");
    if (options.accountFiles.isEmpty())
        options.accountFiles = {QStringLiteral(BRISVANE_LOCALSERVICE_DIR "/accounts/demo.txt"),
                                QStringLiteral(BRISVANE_LOCALSERVICE_DIR "/accounts/test.txt")};

    AccountBook accounts;
    for (const QString& file : options.accountFiles) {
        if (!accounts.LoadFile(file, &error)) {
            std::fprintf(stderr, "brisvane-localservice: %s\n", qPrintable(error));
            return 2;
        }
    }
    for (const QString& s : options.synthetic) {
        if (!accounts.AddSynthetic(s, &error)) {
            std::fprintf(stderr, "brisvane-localservice: %s\n", qPrintable(error));
            return 2;
        }
    }
    for (const QString& e : options.extraContacts) {
        if (!accounts.AddExtraContact(e, &error)) {
            std::fprintf(stderr, "brisvane-localservice: %s\n", qPrintable(error));
            return 2;
        }
    }

    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, signalPipe) != 0) {
        std::perror("brisvane-localservice: socketpair");
        return 2;
    }
    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &app, [] {
        Log(QStringLiteral("signal received, stopping"));
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);

    Service service(options, &accounts);
    // Standard input is the control channel: one command a line (Service::Command).
    std::unique_ptr<QSocketNotifier> stdinNotifier;
    QByteArray stdinLine;
    if (watchStdin) {
        stdinNotifier = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
        QObject::connect(stdinNotifier.get(), &QSocketNotifier::activated, &app,
                         [&stdinNotifier, &stdinLine, &service] {
            char buffer[4096];
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n > 0) {
                stdinLine.append(buffer, n);
                qsizetype end;
                while ((end = stdinLine.indexOf('\n')) >= 0) {
                    service.Command(stdinLine.left(end));
                    stdinLine.remove(0, end + 1);
                }
                // A parent writing something else must not make the service grow.
                if (stdinLine.size() > 4096)
                    stdinLine.clear();
                return;
            }
            Log(QStringLiteral("standard input closed, stopping"));
            stdinNotifier->setEnabled(false);
            QCoreApplication::quit();
        });
    }

    if (!service.Start(&error)) {
        std::fprintf(stderr, "brisvane-localservice: %s\n", qPrintable(error));
        return 2;
    }
    std::printf("READY dispatch=%u ns=%u https=%u\n", unsigned(service.DispatchPort()),
                unsigned(service.NsPort()), unsigned(service.HttpsPort()));
    std::fflush(stdout);
    Log(QStringLiteral("%1 accounts, certificate %2%3")
            .arg(accounts.Count())
            .arg(options.httpsPlain ? QStringLiteral("none (plain HTTP)") : options.certName,
                 options.recordDir.isEmpty() ? QString() : QStringLiteral(", recording to ") + options.recordDir));
    return app.exec() == 0 ? 0 : 1;
}
