#pragma once

#include "platform/Platform.h"

#include <QList>
#include <QPair>

typedef void CURL;

namespace platform {

// The HTTPS client on a libcurl easy handle. Redirects are never followed,
// certificates and host names are always verified, and the wait is bounded.
class CurlHttpClient : public HttpClient {
public:
    // caFile: the authorities to trust instead of the system's; empty: the system's.
    explicit CurlHttpClient(QString caFile);
    ~CurlHttpClient() override;
    void Reset() override;
    void Open(const QString& method, const QString& url) override;
    void SetHeader(const QString& name, const QString& value) override;
    bool Send(QString* error) override;
    QByteArray ResponseHeaders() const override;

private:
    QString caFile_;
    CURL* handle_ = nullptr;
    QByteArray method_;
    QByteArray url_;
    QList<QByteArray> headers_;
    QByteArray response_;
};

}  // namespace platform
