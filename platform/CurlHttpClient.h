#pragma once

#include "platform/Platform.h"

#include <QList>
#include <memory>

typedef void CURL;

namespace platform {

// The HTTPS client on a libcurl easy handle. Redirects are never followed,
// only https is spoken, certificates and host names are always verified, and
// the wait is bounded.
class CurlHttpClient : public HttpClient {
public:
    // caFile: the authorities to trust instead of the system's; empty: the
    // system's. timeoutSeconds bounds each request as a whole.
    explicit CurlHttpClient(QString caFile, long timeoutSeconds = 60);
    ~CurlHttpClient() override;
    CurlHttpClient(const CurlHttpClient&) = delete;
    CurlHttpClient& operator=(const CurlHttpClient&) = delete;

    void Reset() override;
    void Open(const QByteArray& method, const QByteArray& url) override;
    void SetHeader(const QByteArray& name, const QByteArray& value) override;
    bool Send(int timeoutMs, QString* error) override;
    QByteArray ResponseHeaders() const override;

    // Whether the libcurl in use can be held to https alone. No request is
    // made without that, rather than send a password over anything else:
    // Send fails with *why instead.
    static bool CanRestrictToHttps(QString* why);

private:
    struct HandleDeleter {
        void operator()(CURL* handle) const;
    };

    QString caFile_;
    long timeoutSeconds_;
    QString unusable_;  // why no request can be made, if so
    std::unique_ptr<CURL, HandleDeleter> handle_;
    QByteArray method_;
    QByteArray url_;
    QList<QByteArray> headers_;
    QByteArray response_;
};

}  // namespace platform
