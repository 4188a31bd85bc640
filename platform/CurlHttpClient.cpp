#include "platform/CurlHttpClient.h"

#include <curl/curl.h>

namespace platform {
namespace {

size_t CollectHeader(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

CurlHttpClient::CurlHttpClient(QString caFile) : caFile_(std::move(caFile))
{
    static CurlGlobal global;
}

CurlHttpClient::~CurlHttpClient()
{
    if (handle_)
        curl_easy_cleanup(handle_);
}

void CurlHttpClient::Reset()
{
    if (handle_)
        curl_easy_cleanup(handle_);
    handle_ = curl_easy_init();
    if (handle_)
        curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
}

void CurlHttpClient::Open(const QString& method, const QString& url)
{
    method_ = method.toUtf8();
    url_ = url.toUtf8();
    headers_.clear();
    response_.clear();
}

void CurlHttpClient::SetHeader(const QString& name, const QString& value)
{
    headers_.append(name.toUtf8() + ": " + value.toUtf8());
}

bool CurlHttpClient::Send(QString* error)
{
    response_.clear();
    if (!handle_) {
        *error = QStringLiteral("The HTTPS client could not be created.");
        return false;
    }
    char message[CURL_ERROR_SIZE] = {};
    curl_slist* list = nullptr;
    for (const QByteArray& header : headers_)
        list = curl_slist_append(list, header.constData());

    CURL* h = handle_;
    curl_easy_setopt(h, CURLOPT_URL, url_.constData());
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_ == "GET" ? nullptr : method_.constData());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CollectHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &response_);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &DiscardBody);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
    // The password travels in these requests: TLS only, always verified.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!caFile_.isEmpty()) {
        const QByteArray ca = caFile_.toLocal8Bit();
        curl_easy_setopt(h, CURLOPT_CAINFO, ca.constData());
        curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
    }
    // The program reads no environment, so no proxy comes from it either.
    curl_easy_setopt(h, CURLOPT_PROXY, "");
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // The UI thread waits for this request: never forever.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);

    const CURLcode code = curl_easy_perform(h);
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, nullptr);
    curl_slist_free_all(list);
    if (code != CURLE_OK) {
        *error = message[0] ? QString::fromUtf8(message) : QString::fromUtf8(curl_easy_strerror(code));
        return false;
    }
    return true;
}

QByteArray CurlHttpClient::ResponseHeaders() const { return response_; }

}  // namespace platform
