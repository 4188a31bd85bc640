// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Runs brisvane-localservice (the bundled dispatch, notification and Passport
// servers) as a child process for one test, recording into a fresh folder.
//
//   LocalService service({"--chl-at", "syn"});
//   ASSERT_TRUE(service.Start());
//   ... point the client at 127.0.0.1:service.DispatchPort() and
//       127.0.0.1:service.HttpsPort(), trusting LocalService::CaFile() ...
//   EXPECT_TRUE(service.WaitForReceived("ns-1.bin", "SYN 5 0\r\n", 2000));
//
// Set BRISVANE_KEEP_RECORD=1 to keep the folder (its path is printed).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

class QProcess;
class QTemporaryDir;

class LocalService {
public:
    // Arguments are added after the wrapper's own (--record, ports 0), so a
    // port given here wins.
    explicit LocalService(QStringList extraArgs = {});
    ~LocalService();
    LocalService(const LocalService&) = delete;
    LocalService& operator=(const LocalService&) = delete;

    // Starts the service and waits up to readyMs for its READY line; an
    // account file of a million contacts takes the service several seconds
    // to read. Qt starts the child with a clone that shares this process's
    // memory until the child execs; ThreadSanitizer's runtime (GCC 12) takes
    // that for the fork of a threaded process when other threads of the
    // program run, stops watching the thread that started it and ends the
    // process at its next new thread ("starting new threads after
    // multi-threaded fork"). So a test starts the service before the
    // program under test has started threads.
    bool Start(int readyMs = 10000);
    // Terminates the service, killing it if it has not exited after 2 s.
    void Stop();
    bool Running() const;
    // The service's process id while it runs, else 0: for reading what the
    // system counts of it, such as its CPU time.
    qint64 ProcessId() const;

    quint16 DispatchPort() const { return dispatchPort_; }
    quint16 NsPort() const { return nsPort_; }
    quint16 HttpsPort() const { return httpsPort_; }

    // The record folder: dispatch-<n>.bin, ns-<n>.bin, https-<n>.bin (raw
    // bytes received per connection), https.log (request heads) and rem.log
    // (each REM and what became of its answer: answered, withheld, dropped).
    QString RecordDir() const;
    // The recorded bytes of one file of the record folder; empty if none yet.
    QByteArray Received(const QString& name) const;
    // Polls, processing Qt events, until the file contains `needle`.
    bool WaitForReceived(const QString& name, const QByteArray& needle, int ms);
    // What the service wrote to its standard error (one line per event).
    QByteArray ServiceLog() const;
    // One line to the service's control channel, e.g. "close" or "silent".
    void Command(const QByteArray& line);

    static QString Executable();
    static QString CaFile();       // the only authority the client trusts
    static QString CertDir();
    static QString AccountsDir();  // demo.txt, test.txt

private:
    QStringList extraArgs_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QProcess> process_;
    quint16 dispatchPort_ = 0;
    quint16 nsPort_ = 0;
    quint16 httpsPort_ = 0;
};
