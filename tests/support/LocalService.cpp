// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "LocalService.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

// The extra arguments are appended after the fixed ones each time Start builds the command line.
LocalService::LocalService(QStringList extraArgs) : extraArgs_(std::move(extraArgs)) {}

LocalService::~LocalService()
{
    // The child is stopped before the temporary folder is removed along with dir_ after this body.
    Stop();
    if (dir_ && qEnvironmentVariableIsSet("BRISVANE_KEEP_RECORD")) {
        // With the variable set, the folder and its record outlive the object for inspection.
        dir_->setAutoRemove(false);
        qInfo("local service record kept in %s", qPrintable(dir_->path()));
    }
}

// The executable and both data folders come from build-time definitions.
QString LocalService::Executable() { return QStringLiteral(BRISVANE_LOCALSERVICE_EXE); }
QString LocalService::CertDir() { return QStringLiteral(BRISVANE_LOCALSERVICE_DIR "/certs"); }
QString LocalService::CaFile() { return CertDir() + QStringLiteral("/ca.pem"); }
QString LocalService::AccountsDir() { return QStringLiteral(BRISVANE_LOCALSERVICE_DIR "/accounts"); }

QString LocalService::RecordDir() const
{
    // Empty until the first Start has made a temporary folder.
    return dir_ ? dir_->filePath(QStringLiteral("record")) : QString();
}

bool LocalService::Start(int readyMs)
{
    // Calling Start again stops the old child, and replacing dir_ drops the old folder with its
    // record.
    Stop();
    dir_ = std::make_unique<QTemporaryDir>();
    if (!dir_->isValid()) {
        qWarning("LocalService: no temporary folder");
        return false;
    }
    // The record folder has to exist before the child is told to write into it.
    QDir().mkpath(RecordDir());
    process_ = std::make_unique<QProcess>();
    process_->setProgram(Executable());
    // Port 0 for all three servers leaves the choice to the service, which reports the ports it
    // got on its READY line.
    process_->setArguments(QStringList{QStringLiteral("--record"), RecordDir(),
                                       QStringLiteral("--dispatch-port"), QStringLiteral("0"),
                                       QStringLiteral("--ns-port"), QStringLiteral("0"),
                                       QStringLiteral("--https-port"), QStringLiteral("0")}
                           + extraArgs_);
    // A file never fills up and blocks the child the way an unread pipe can.
    process_->setStandardErrorFile(dir_->filePath(QStringLiteral("service.log")));
    // Standard output stays a pipe, since the READY line is read from it below.
    process_->start();
    if (!process_->waitForStarted(5000)) {
        qWarning("LocalService: cannot start %s: %s", qPrintable(Executable()),
                 qPrintable(process_->errorString()));
        return false;
    }

    // For example "READY dispatch=40001 ns=40002 https=40003" yields the three ports; any other
    // line is skipped.
    static const QRegularExpression ready(QStringLiteral("^READY dispatch=(\\d+) ns=(\\d+) https=(\\d+)\\s*$"));
    const QDeadlineTimer deadline(readyMs);
    while (!deadline.hasExpired()) {
        // Only complete lines are taken, so a READY line that has arrived in part waits for the
        // next pass.
        while (process_->canReadLine()) {
            const QString line = QString::fromLocal8Bit(process_->readLine());
            const QRegularExpressionMatch m = ready.match(line);
            if (m.hasMatch()) {
                dispatchPort_ = quint16(m.captured(1).toUInt());
                nsPort_ = quint16(m.captured(2).toUInt());
                httpsPort_ = quint16(m.captured(3).toUInt());
                return true;
            }
        }
        // A child that has exited will never print READY, so the wait ends early.
        if (process_->state() != QProcess::Running)
            break;
        // Each wait is clamped to 1..100 ms: with 250 ms left it waits 100, with 30 left it waits
        // 30, and it never passes 0.
        process_->waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(100, deadline.remainingTime()))));
    }
    // The service's own log is printed so the failure can be explained.
    qWarning("LocalService: no READY line; its log:\n%s", ServiceLog().constData());
    Stop();
    return false;
}

void LocalService::Stop()
{
    if (!process_)
        return;
    // A polite terminate first; kill only if the child has not finished within 2 s.
    if (process_->state() != QProcess::NotRunning) {
        process_->terminate();
        if (!process_->waitForFinished(2000)) {
            process_->kill();
            process_->waitForFinished(2000);
        }
    }
    process_.reset();
}

bool LocalService::Running() const
{
    return process_ && process_->state() == QProcess::Running;
}

// 0 stands for no running service.
qint64 LocalService::ProcessId() const { return Running() ? process_->processId() : 0; }

QByteArray LocalService::Received(const QString& name) const
{
    QFile file(QDir(RecordDir()).filePath(name));
    // A file not yet written reads as empty, which WaitForReceived treats as not found yet.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool LocalService::WaitForReceived(const QString& name, const QByteArray& needle, int ms)
{
    const QDeadlineTimer deadline(ms);
    // The file is checked before the deadline, so an expired or zero timeout still gets one look.
    for (;;) {
        if (Received(name).contains(needle))
            return true;
        if (deadline.hasExpired())
            return false;
        // With an application object, the 5 ms pause runs an event loop so a client in this thread
        // keeps working; without one it just sleeps.
        if (QCoreApplication::instance()) {
            // Lets the client in this thread go on while we wait.
            QEventLoop loop;
            QTimer::singleShot(5, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            QThread::msleep(5);
        }
    }
}

void LocalService::Command(const QByteArray& line)
{
    // Needs a started service: the line goes with a newline appended straight to its standard
    // input.
    process_->write(line + '\n');
    process_->waitForBytesWritten(1000);
}

QByteArray LocalService::ServiceLog() const
{
    if (!dir_)
        return QByteArray();
    QFile file(dir_->filePath(QStringLiteral("service.log")));
    // Missing folder or file both read as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
