// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Stand-ins for the platform layer: they record what the program does and
// answer as a test tells them, with no network, no display and no real exit.
#pragma once

#include "fakes/Printing.h"
#include "platform/CallGuard.h"
#include "platform/Platform.h"
#include "session/mdlProtocol.h"
#include "shell/App.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMap>
#include <QStringList>
#include <deque>
#include <ostream>
#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace fakes {

// Lets the event loop run until nothing more is due now: what the program
// deferred or posted after the event a test gave it. Timers that are not
// due yet and work on other threads are not waited for.
inline void Settle()
{
    for (int i = 0; i < 1000 && QCoreApplication::eventDispatcher()->processEvents(QEventLoop::AllEvents); ++i) {
    }
}

class Socket : public platform::Socket {
public:
    void SetEvents(platform::SocketEvents* events) override { events_ = events; }
    void Close() override
    {
        ++closes;
        connected = false;
    }
    void Connect(const QString& host, const QString& port) override { connects.append(host + QLatin1Char(':') + port); }
    bool IsConnected() const override { return connected; }
    bool Send(const QByteArray& bytes) override
    {
        if (writesBeforeFailure == 0) {
            ++failedWrites;
            return false;
        }
        if (writesBeforeFailure > 0)
            --writesBeforeFailure;
        if (!connected)
            ++sendsWhileDisconnected;
        sent.push_back(bytes);
        wire += bytes;
        // Like a live server, the stand-in answers removals once the event
        // that sent them is over.
        if (answerRemovals && bytes.startsWith("REM "))
            posted_.Post([this] { AnswerRemovals(); });
        // A connection that dies silently after so many sends.
        if (sendsBeforeLoss > 0 && --sendsBeforeLoss == 0)
            connected = false;
        return true;
    }
    void CloseAfterSending(int waitMs) override
    {
        ++orderlyCloses;
        lastCloseWaitMs = waitMs;
        connected = false;
    }

    // The server's side.
    void Accept()
    {
        connected = true;
        if (events_)
            events_->Sock_Connect();
    }
    // The bytes arrive; then the event loop runs what the program left for it.
    void Arrive(const QByteArray& bytes)
    {
        Receive(bytes);
        Settle();
    }
    // The bytes arrive and are handled, and the event loop does not run:
    // what the program deferred, and a worker's result, are still to come.
    void Receive(const QByteArray& bytes)
    {
        if (events_)
            events_->Sock_DataArrival(bytes);
    }
    void Fail(int number, const QString& description)
    {
        if (events_)
            events_->Sock_Error(number, description);
    }
    // The server's answers to every REM sent and not answered yet: the REM
    // echoed, or an error for the addresses in refuse.
    void AnswerRemovals()
    {
        QByteArray answers;
        for (; answeredUpTo_ < sent.size(); ++answeredUpTo_) {
            const QByteArray& line = sent[answeredUpTo_];
            if (!line.startsWith("REM "))
                continue;
            const QByteArrayList f = line.trimmed().split(' ');
            if (f.size() < 4)
                continue;
            answers += refuse.contains(f[3]) ? "216 " + f[1] + "\r\n"
                                             : "REM " + f[1] + ' ' + f[2] + " 1 " + f[3] + "\r\n";
        }
        if (!answers.isEmpty())
            Arrive(answers);
    }

    // The server closes or resets an established connection.
    void Drop()
    {
        connected = false;
        if (events_)
            events_->Sock_Closed();
    }

    bool connected = false;
    int sendsBeforeLoss = -1;  // counted down by every send; the connection is lost at 0
    int sendsWhileDisconnected = 0;  // must stay 0: nothing goes out on a closed socket
    // Counted down by every send that goes out; at 0 every send fails, the
    // connection still counting as connected.
    int writesBeforeFailure = -1;
    int failedWrites = 0;
    int closes = 0;
    int orderlyCloses = 0;
    int lastCloseWaitMs = -1;
    QStringList connects;
    std::vector<QByteArray> sent;  // one entry per Send
    QByteArray wire;               // everything sent, in order
    QByteArrayList refuse;         // addresses whose removal AnswerRemovals refuses
    bool answerRemovals = false;   // answer every REM from the event loop

private:
    CallGuard posted_;  // calls posted by the stand-in die with it
    platform::SocketEvents* events_ = nullptr;
    size_t answeredUpTo_ = 0;
};

// The HTTPS client's stand-in. A request sent waits until the test answers
// it (Answer, from the test's own stack) or, with autoAnswer, until the event
// loop's next turn; either way its done runs outside Send, as the real one's.
class Http : public platform::HttpClient {
public:
    struct Request {
        QString method, url;
        QStringList headers;  // "Name: value"
        QByteArray rawUrl;
        QByteArrayList rawHeaders;  // the bytes handed over
    };
    struct Response {
        bool ok = true;
        QByteArray headers;
        QString error;
    };

    void Reset() override
    {
        ++resets;
        // A request in the air is abandoned: its done never runs.
        waiting_.reset();
    }
    void Open(const QByteArray& method, const QByteArray& url) override
    {
        requests.push_back({QString::fromUtf8(method), QString::fromUtf8(url), {}, url, {}});
    }
    void SetHeader(const QByteArray& name, const QByteArray& value) override
    {
        requests.back().headers.append(QString::fromUtf8(name + ": " + value));
        requests.back().rawHeaders.append(name + ": " + value);
    }
    void Send(int timeoutMs, Done done) override
    {
        timeouts.push_back(timeoutMs);
        const int number = int(timeouts.size());
        // One request at a time: a new one abandons the one in the air.
        waiting_ = InAir{number, std::move(done)};
        if (onSend)
            onSend(number);
        if (autoAnswer)
            posted_->Post([this, number] { AnswerRequest(number); });
    }
    QByteArray ResponseHeaders() const override { return current_.headers; }

    // Answers the request in the air with the next scripted response (a
    // failure when none is left). False when no request waits.
    bool Answer() { return waiting_ && AnswerRequest(waiting_->number); }
    // Whether a request has been sent and not answered.
    bool Waiting() const { return waiting_.has_value(); }

    int resets = 0;
    int answered = 0;                 // requests answered so far
    std::vector<int> timeouts;        // each Send's limit, in ms
    std::function<void(int)> onSend;  // called with the request's number, from 1
    bool autoAnswer = false;          // every request answered from the event loop
    std::vector<Request> requests;
    std::deque<Response> responses;

private:
    struct InAir {
        int number;
        Done done;
    };

    bool AnswerRequest(int number)
    {
        if (!waiting_ || waiting_->number != number)
            return false;
        const Done done = std::move(waiting_->done);
        waiting_.reset();
        if (responses.empty()) {
            current_ = {false, {}, QStringLiteral("no response scripted")};
        } else {
            current_ = responses.front();
            responses.pop_front();
        }
        ++answered;
        done(current_.ok, current_.error);
        // As the real client: the response is readable only while done runs.
        current_.headers.clear();
        return true;
    }

    Response current_;
    std::optional<InAir> waiting_;
    // The context of the answers from the event loop: they go with the stand-in.
    std::unique_ptr<CallGuard> posted_ = std::make_unique<CallGuard>();
};

class Settings : public platform::SettingsStore {
public:
    QString Read(const QString& app, const QString& section, const QString& key, const QString& fallback) override
    {
        return values.value(app + QLatin1Char('|') + section + QLatin1Char('|') + key, fallback);
    }
    void Write(const QString& app, const QString& section, const QString& key, const QString& value) override
    {
        values[app + QLatin1Char('|') + section + QLatin1Char('|') + key] = value;
        ++writes;
    }
    static QString Key() { return QStringLiteral("Kelmar's Brisvane|Values|LastEmail"); }

    QMap<QString, QString> values;
    int writes = 0;
};

class Process : public platform::ProcessControl {
public:
    QString ExecutableDir() const override { return dir; }
    QString ExecutableFileName() const override { return fileName; }
    bool FileExists(const QString& path) const override { return exists && path == dir + QStringLiteral("/") + fileName; }
    void StartDetached(const QString& path) override
    {
        started.append(path);
        // What the new copy would read: the settings as they stand right now.
        if (settings)
            emailAtStart.append(settings->values.value(Settings::Key()));
    }
    void EndNow() override { ++ends; }

    QString dir = QStringLiteral("/opt/brisvane/bin");
    QString fileName = QStringLiteral("brisvane");
    bool exists = true;
    QStringList started;
    Settings* settings = nullptr;  // read at each StartDetached
    QStringList emailAtStart;      // the saved address as each start saw it
    int ends = 0;
};

class Ui : public platform::Ui {
public:
    platform::MsgAnswer MessageBox(const platform::Message& message) override
    {
        messages.push_back(message);
        if (onMessage)
            onMessage(message);
        if (message.buttons == platform::MsgButtons::Ok)
            return platform::MsgAnswer::Ok;
        if (answers.empty())
            return platform::MsgAnswer::Yes;
        const platform::MsgAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }

    // Titles of the boxes shown so far, in order.
    QStringList Titles() const
    {
        QStringList titles;
        for (const platform::Message& m : messages)
            titles.append(m.title);
        return titles;
    }

    std::vector<platform::Message> messages;
    std::deque<platform::MsgAnswer> answers;  // for Yes/No boxes; Yes when empty
    std::function<void(const platform::Message&)> onMessage;
};

// A fresh program on fakes for every test.
struct Harness {
    explicit Harness(const QString& rememberedEmail = {},
                     platform::Endpoints endpoints = {QStringLiteral("messenger.test"), QStringLiteral("1863"),
                                                      QStringLiteral("nexus.test")})
    {
        if (!rememberedEmail.isNull())
            settings.values[Settings::Key()] = rememberedEmail;
        process.settings = &settings;
        sock.answerRemovals = true;
        app = std::make_unique<App>(platform::Platform{sock, http, settings, process, ui, endpoints});
    }

    // As after Log In and its connect: the address and password typed, Log
    // In clicked, the socket connected. The log-in's own close and connect are not
    // counted.
    void Connected(const QString& email = QStringLiteral("me@x.org"), const QString& password = QStringLiteral("pw"))
    {
        app->Main().Control<QLineEdit>("txtEmail")->setText(email);
        app->Main().Control<QLineEdit>("txtPassword")->setText(password);
        app->Main().cmdLogin_Click();
        sock.connected = true;
        sock.closes = 0;
        sock.connects.clear();
    }

    Socket sock;
    Http http;
    Settings settings;
    Process process;
    Ui ui;
    std::unique_ptr<App> app;
};

}  // namespace fakes
