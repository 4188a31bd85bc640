// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/CallGuard.h"
#include "platform/Platform.h"

#include <QList>
#include <QObject>
#include <QTimer>
#include <memory>

typedef void CURL;
typedef void CURLM;
struct curl_version_info_data;

namespace platform {

// The HTTPS client on a libcurl easy handle. Redirects are never followed,
// only https is spoken, certificates and host names are always verified, and
// the wait is bounded by the limit each Send is given.
//
// Each request runs on a worker thread of its own, which hands its outcome
// back as a queued call to the thread that made the client; that thread
// never waits for the network. A request still in the air when the client is
// reset, destroyed or sent again is stopped, and its worker waited for,
// there; its done never runs.
class CurlHttpClient : public HttpClient {
public:
    // caFile: the authorities to trust instead of the system's; empty: the
    // system's. Every done runs from the event loop of the thread that makes
    // the client.
    explicit CurlHttpClient(QString caFile);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void Reset() override;
    void Open(const QByteArray& method, const QByteArray& url) override;
    void SetHeader(const QByteArray& name, const QByteArray& value) override;
    void Send(int timeoutMs, Done done) override;
    QByteArray ResponseHeaders() const override;

    // Whether the libcurl in use can be held to https alone. No request is
    // made without that, rather than send a password over anything else:
    // every request fails with *why instead.
    static bool CanRestrictToHttps(QString* why);
    // The same judgement on a given library's description.
    static bool CanRestrictToHttps(const curl_version_info_data& info, QString* why);

private:
    struct HandleDeleter {
        void operator()(CURL* handle) const;
    };
    struct MultiDeleter {
        void operator()(CURLM* handle) const;
    };
    struct Flight;

    // Stops the request in the air, if any, and waits for its worker; its
    // done never runs.
    void Abandon();
    // From any thread: the flight has an outcome. Its done runs from the
    // event loop, unless the flight has been given up on by then.
    void Report(const std::shared_ptr<Flight>& flight);
    // The outcome of the request in the air, or its time is up: lands it,
    // then runs its done. Nothing when flight is no longer the one in the air.
    void Finish(std::shared_ptr<Flight> flight);
    // Overwrites and drops the headers not yet handed to libcurl, and the
    // last response.
    void Forget();

    QString caFile_;
    QString unusable_;  // why no request can be made, if so
    // One multi handle for the easy one: like curl_easy_perform's own, it
    // keeps connections open from one request to the next.
    std::unique_ptr<CURLM, MultiDeleter> multi_;
    std::unique_ptr<CURL, HandleDeleter> handle_;
    std::shared_ptr<Flight> flight_;  // the request in the air
    QByteArray method_;
    QByteArray url_;
    QList<QByteArray> headers_;  // until they are handed to libcurl
    // The request whose done runs: its response is readable meanwhile.
    std::weak_ptr<Flight> answered_;
    QTimer limit_;     // the caller's limit on the request in the air
    CallGuard posted_;  // where outcomes are reported: they die with the client
};

}  // namespace platform
