// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/CurlHttpClient.h"

#include "platform/Secret.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

namespace platform {

// One request in the air. The worker thread owns the transfer until it has
// been joined; what it writes is read only after that.
struct CurlHttpClient::Flight {
    CURL* easy = nullptr;   // the client's handle, lent for this request
    CURLM* multi = nullptr; // likewise; it keeps the connections between requests
    curl_slist* headers = nullptr;
    char message[CURL_ERROR_SIZE] = {};
    QByteArray response;
    std::thread worker;
    std::atomic<bool> stop{false};

    // Written by the worker, or before it starts.
    bool finished = false;
    CURLcode result = CURLE_OK;
    QString failure;  // the client's own failure, if any

    // Window's thread only.
    int timeoutMs = 0;
    HttpClient::Done done;

    // The worker: drives the transfer until it ends or the window's thread
    // asks it to stop (curl_multi_wakeup cuts its wait short). True when the
    // transfer ended, false when it was stopped.
    bool Fly();
    // Stops the worker and waits for it, then takes the request off the
    // handles, so that they keep nothing that points into the flight.
    void Land();
};

namespace {

// The process-wide set-up, once, on the window's thread before any worker
// exists; an empty text when it succeeded.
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

// How far beyond the caller's limit libcurl's own limits lie.
constexpr long kBackstopMs = 1000;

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

bool CurlHttpClient::Flight::Fly()
{
    bool done = false;
    CURLcode outcome = CURLE_OK;
    QString why;
    while (!stop.load()) {
        int running = 0;
        CURLMcode code = curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                outcome = msg->data.result;
                done = true;
            }
        }
        if (done)
            break;
        if (code == CURLM_OK && running == 0)
            code = CURLM_INTERNAL_ERROR;  // over without an outcome
        if (code == CURLM_OK)
            code = curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        if (code != CURLM_OK) {
            why = QStringLiteral("The HTTPS client failed: ") + QString::fromUtf8(curl_multi_strerror(code));
            done = true;
            break;
        }
    }
    if (!done)
        return false;  // stopped: nobody waits for an outcome any more
    finished = true;
    result = outcome;
    failure = why;
    return true;
}

void CurlHttpClient::Flight::Land()
{
    stop = true;
    if (worker.joinable()) {
        curl_multi_wakeup(multi);
        worker.join();
    }
    if (multi) {
        curl_multi_remove_handle(multi, easy);
        multi = nullptr;
    }
    if (easy) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, static_cast<curl_slist*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, static_cast<char*>(nullptr));
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, static_cast<void*>(nullptr));
        easy = nullptr;
    }
    // The Authorization line is in there.
    for (curl_slist* header = headers; header; header = header->next)
        Overwrite(header->data, std::strlen(header->data));
    curl_slist_free_all(headers);
    headers = nullptr;
}

void CurlHttpClient::HandleDeleter::operator()(CURL* handle) const { curl_easy_cleanup(handle); }

void CurlHttpClient::MultiDeleter::operator()(CURLM* handle) const { curl_multi_cleanup(handle); }

CurlHttpClient::CurlHttpClient(QString caFile) : caFile_(std::move(caFile))
{
    limit_.setSingleShot(true);
    limit_.setTimerType(Qt::PreciseTimer);
    limit_.callOnTimeout([this] { Finish(flight_); });
}

CurlHttpClient::~CurlHttpClient()
{
    Abandon();
    // The easy handle leaves the multi handle's care before either goes.
    multi_.reset();
    handle_.reset();
}

bool CurlHttpClient::CanRestrictToHttps(QString* why)
{
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (!info) {
        *why = QStringLiteral("libcurl ? cannot be limited to HTTPS; version 7.85.0 or later is needed.");
        return false;
    }
    return CanRestrictToHttps(*info, why);
}

bool CurlHttpClient::CanRestrictToHttps(const curl_version_info_data& info, QString* why)
{
    const QString version = QString::fromLatin1(info.version ? info.version : "?");
    // CURLOPT_PROTOCOLS_STR came with 7.85.0.
    if (info.version_num < 0x075500) {
        *why = QStringLiteral("libcurl %1 cannot be limited to HTTPS; version 7.85.0 or later is needed.").arg(version);
        return false;
    }
    for (const char* const* protocol = info.protocols; protocol && *protocol; ++protocol) {
        if (qstrcmp(*protocol, "https") == 0)
            return true;
    }
    *why = QStringLiteral("libcurl %1 was built without HTTPS.").arg(version);
    return false;
}

void CurlHttpClient::Abandon()
{
    limit_.stop();
    // Its done goes with it, never run; an outcome already posted finds
    // another flight in the air, or none.
    if (const std::shared_ptr<Flight> flight = std::move(flight_))
        flight->Land();
}

void CurlHttpClient::Report(const std::shared_ptr<Flight>& flight)
{
    posted_.Post([this, flight] { Finish(flight); });
}

void CurlHttpClient::Finish(std::shared_ptr<Flight> flight)
{
    // A flight given up on, or already over, reports nothing.
    if (!flight || flight != flight_)
        return;
    flight_.reset();
    limit_.stop();
    flight->Land();
    // Written by the worker, which has been joined: no lock needed.
    bool ok = false;
    QString error;
    if (!flight->finished) {
        error = QStringLiteral("The request timed out: no answer within %1 seconds.")
                    .arg(QString::number(flight->timeoutMs / 1000.0, 'g', 6));
    } else if (!flight->failure.isEmpty()) {
        error = flight->failure;
    } else if (flight->result != CURLE_OK) {
        error = flight->message[0] ? QString::fromUtf8(flight->message)
                                   : QString::fromUtf8(curl_easy_strerror(flight->result));
    } else {
        ok = true;
    }
    // The response is there for done to read, and overwritten once done
    // returns: the client keeps nothing of a request that is over.
    answered_ = flight;
    // Last: done may reset the client, send again or destroy it.
    const Done done = std::move(flight->done);
    if (done)
        done(ok, error);
    Wipe(flight->response);
}

void CurlHttpClient::Reset()
{
    Abandon();
    Forget();
    multi_.reset();
    handle_.reset();
    // Without the https restriction no request is made: Send then says why.
    if (!CanRestrictToHttps(&unusable_))
        return;
    unusable_ = GlobalSetUp();
    if (!unusable_.isEmpty())
        return;
    multi_.reset(curl_multi_init());
    if (multi_)
        handle_.reset(curl_easy_init());
}

void CurlHttpClient::Forget()
{
    for (QByteArray& header : headers_)
        Wipe(header);
    headers_.clear();
    answered_.reset();
}

void CurlHttpClient::Open(const QByteArray& method, const QByteArray& url)
{
    Forget();
    method_ = method;
    url_ = url;
}

void CurlHttpClient::SetHeader(const QByteArray& name, const QByteArray& value)
{
    // Built in place at its size: the value may be the Authorization value.
    QByteArray header;
    header.reserve(name.size() + 2 + value.size());
    header.append(name).append(": ").append(value);
    headers_.append(std::move(header));
}

void CurlHttpClient::Send(int timeoutMs, Done done)
{
    // The handle serves one request at a time.
    Abandon();
    answered_.reset();
    const auto flight = std::make_shared<Flight>();
    flight->timeoutMs = timeoutMs;
    flight->done = std::move(done);
    flight_ = flight;
    // A request that cannot start fails all the same from the event loop,
    // never inside Send.
    const auto fail = [&](const QString& why) {
        flight->Land();
        flight->finished = true;
        flight->failure = why;
        Report(flight);
    };
    if (!handle_ || !multi_) {
        fail(unusable_.isEmpty() ? QStringLiteral("The HTTPS client could not be created.") : unusable_);
        return;
    }

    flight->easy = handle_.get();
    for (const QByteArray& header : headers_) {
        curl_slist* longer = curl_slist_append(flight->headers, header.constData());
        if (!longer) {
            fail(QStringLiteral("Out of memory for the request headers."));
            return;
        }
        flight->headers = longer;
    }
    // libcurl has its own copies now, overwritten when the flight lands.
    Forget();

    const QByteArray ca = caFile_.toLocal8Bit();
    const long backstopMs = long(std::max(timeoutMs, 0)) + kBackstopMs;
    Options options(flight->easy);
    options.Set(CURLOPT_FOLLOWLOCATION, 0L)
        .Set(CURLOPT_URL, url_.constData())
        .Set(CURLOPT_CUSTOMREQUEST, method_ == "GET" ? nullptr : method_.constData())
        .Set(CURLOPT_HTTPGET, 1L)
        .Set(CURLOPT_HTTPHEADER, flight->headers)
        .Set(CURLOPT_HEADERFUNCTION, &CollectHeader)
        .Set(CURLOPT_HEADERDATA, &flight->response)
        .Set(CURLOPT_WRITEFUNCTION, &DiscardBody)
        .Set(CURLOPT_ERRORBUFFER, flight->message)
        // The password travels in these requests: TLS only, always verified.
        .Set(CURLOPT_PROTOCOLS_STR, "https")
        .Set(CURLOPT_SSL_VERIFYPEER, 1L)
        .Set(CURLOPT_SSL_VERIFYHOST, 2L)
        // The program reads no environment, so no proxy comes from it either.
        .Set(CURLOPT_PROXY, "")
        // The request runs on a worker thread: no signals for libcurl's timers.
        .Set(CURLOPT_NOSIGNAL, 1L)
        // The caller's limit is kept by the timer below, which says so in the
        // client's words. libcurl's own limits follow it, a little beyond,
        // only as a backstop: left at their defaults, a connect would end at
        // 30 s in libcurl's words, whatever the caller allowed.
        .Set(CURLOPT_CONNECTTIMEOUT_MS, backstopMs)
        .Set(CURLOPT_TIMEOUT_MS, backstopMs);
    if (!caFile_.isEmpty())
        options.Set(CURLOPT_CAINFO, ca.constData()).Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    if (options.Code() != CURLE_OK) {
        fail(QStringLiteral("The HTTPS client could not be set up: ") +
             QString::fromUtf8(curl_easy_strerror(options.Code())));
        return;
    }
    const CURLMcode added = curl_multi_add_handle(multi_.get(), flight->easy);
    if (added != CURLM_OK) {
        fail(QStringLiteral("The HTTPS client could not be set up: ") +
             QString::fromUtf8(curl_multi_strerror(added)));
        return;
    }
    flight->multi = multi_.get();

    // The worker tells this thread when it is done; the timer, when the
    // caller's time is up. Whichever comes first ends the request.
    // The window's thread keeps the flight until it has joined the worker,
    // so the lock always holds; the worker never has the last hold on it.
    flight->worker = std::thread([this, raw = flight.get(), weak = std::weak_ptr<Flight>(flight)] {
        if (raw->Fly())
            Report(weak.lock());
    });
    limit_.start(std::max(timeoutMs, 0));
}

QByteArray CurlHttpClient::ResponseHeaders() const
{
    const std::shared_ptr<Flight> answered = answered_.lock();
    return answered ? answered->response : QByteArray();
}

}  // namespace platform
