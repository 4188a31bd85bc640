#include "platform/CurlHttpClient.h"

#include <curl/curl.h>

#include <algorithm>

namespace platform {
namespace {

// The process-wide set-up, once; an empty text when it succeeded.
const QString& GlobalSetUp()
{
    struct SetUp {
        QString error;
        bool ok;
        SetUp() : ok(curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK)
        {
            if (!ok)
                error = QStringLiteral("libcurl could not be set up.");
        }
        ~SetUp()
        {
            if (ok)
                curl_global_cleanup();
        }
    };
    static SetUp setUp;
    return setUp.error;
}

size_t CollectHeader(char* data, size_t size, size_t count, void* target)
{
    static_cast<QByteArray*>(target)->append(data, qsizetype(size * count));
    return size * count;
}

size_t DiscardBody(char*, size_t size, size_t count, void*) { return size * count; }

// Collects the first failing option of a run of curl_easy_setopt calls.
class Options {
public:
    explicit Options(CURL* handle) : handle_(handle) {}
    template <typename T>
    Options& Set(CURLoption option, T value)
    {
        if (code_ == CURLE_OK)
            code_ = curl_easy_setopt(handle_, option, value);
        return *this;
    }
    CURLcode Code() const { return code_; }

private:
    CURL* handle_;
    CURLcode code_ = CURLE_OK;
};

}  // namespace

void CurlHttpClient::HandleDeleter::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

CurlHttpClient::CurlHttpClient(QString caFile, long timeoutSeconds)
    : caFile_(std::move(caFile)), timeoutSeconds_(timeoutSeconds)
{
}

CurlHttpClient::~CurlHttpClient() = default;

bool CurlHttpClient::CanRestrictToHttps(QString* why)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    // CURLOPT_PROTOCOLS_STR came with 7.85.0.
    if (!info || info->version_num < 0x075500) {
        *why = QStringLiteral("libcurl %1 cannot be limited to HTTPS; version 7.85.0 or later is needed.")
                   .arg(QString::fromLatin1(info ? info->version : "?"));
        return false;
    }
    for (const char* const* protocol = info->protocols; protocol && *protocol; ++protocol) {
        if (qstrcmp(*protocol, "https") == 0)
            return true;
    }
    *why = QStringLiteral("libcurl %1 was built without HTTPS.").arg(QString::fromLatin1(info->version));
    return false;
}

void CurlHttpClient::Reset()
{
    handle_.reset();
    // Without the https restriction no request is made: Send then says why.
    if (!CanRestrictToHttps(&unusable_))
        return;
    unusable_ = GlobalSetUp();
    if (unusable_.isEmpty())
        handle_.reset(curl_easy_init());
}

void CurlHttpClient::Open(const QByteArray& method, const QByteArray& url)
{
    method_ = method;
    url_ = url;
    headers_.clear();
    response_.clear();
}

void CurlHttpClient::SetHeader(const QByteArray& name, const QByteArray& value)
{
    headers_.append(name + ": " + value);
}

bool CurlHttpClient::Send(int timeoutMs, QString* error)
{
    response_.clear();
    if (!handle_) {
        *error = unusable_.isEmpty() ? QStringLiteral("The HTTPS client could not be created.") : unusable_;
        return false;
    }
    char message[CURL_ERROR_SIZE] = {};
    curl_slist* list = nullptr;
    for (const QByteArray& header : headers_) {
        curl_slist* longer = curl_slist_append(list, header.constData());
        if (!longer) {
            curl_slist_free_all(list);
            *error = QStringLiteral("Out of memory for the request headers.");
            return false;
        }
        list = longer;
    }

    CURL* h = handle_.get();
    const QByteArray ca = caFile_.toLocal8Bit();
    Options options(h);
    options.Set(CURLOPT_FOLLOWLOCATION, 0L)
        .Set(CURLOPT_URL, url_.constData())
        .Set(CURLOPT_CUSTOMREQUEST, method_ == "GET" ? nullptr : method_.constData())
        .Set(CURLOPT_HTTPGET, 1L)
        .Set(CURLOPT_HTTPHEADER, list)
        .Set(CURLOPT_HEADERFUNCTION, &CollectHeader)
        .Set(CURLOPT_HEADERDATA, &response_)
        .Set(CURLOPT_WRITEFUNCTION, &DiscardBody)
        .Set(CURLOPT_ERRORBUFFER, message)
        // The password travels in these requests: TLS only, always verified.
        .Set(CURLOPT_PROTOCOLS_STR, "https")
        .Set(CURLOPT_SSL_VERIFYPEER, 1L)
        .Set(CURLOPT_SSL_VERIFYHOST, 2L)
        // The program reads no environment, so no proxy comes from it either.
        .Set(CURLOPT_PROXY, "")
        .Set(CURLOPT_NOSIGNAL, 1L)
        // The UI thread waits for this request: never forever.
        .Set(CURLOPT_CONNECTTIMEOUT, std::min(30L, timeoutSeconds_))
        .Set(CURLOPT_TIMEOUT_MS, std::min(long(timeoutMs), timeoutSeconds_ * 1000L));
    if (!caFile_.isEmpty())
        options.Set(CURLOPT_CAINFO, ca.constData()).Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));

    const CURLcode setup = options.Code();
    const CURLcode code = setup == CURLE_OK ? curl_easy_perform(h) : setup;
    // The list and the buffer die here; the handle must not point at them.
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
    curl_slist_free_all(list);
    if (setup != CURLE_OK) {
        *error = QStringLiteral("The HTTPS client could not be set up: ") + QString::fromUtf8(curl_easy_strerror(setup));
        return false;
    }
    if (code != CURLE_OK) {
        *error = message[0] ? QString::fromUtf8(message) : QString::fromUtf8(curl_easy_strerror(code));
        return false;
    }
    return true;
}

QByteArray CurlHttpClient::ResponseHeaders() const { return response_; }

}  // namespace platform
