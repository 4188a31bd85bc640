// Answers the notification server's Passport challenge with a Passport 1.4
// ticket, fetched over HTTPS in two or three requests.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

class App;

class mdlSSL {
public:
    // The messaging site inside the Authorization value, already escaped.
    static constexpr char kSiteAddress[] = "http%3A%2F%2Fmessenger%2Emsn%2Ecom";

    explicit mdlSSL(App& app);

    // The server's "USR <id> TWN S <challenge>" line: fetch the ticket, send it back.
    void AnswerChallengeLine(const QByteArray& challenge);

    // The ticket; empty after a failure, which has then been reported and the
    // program restarted.
    QByteArray GetPassportTicket(const QByteArray& challenge, const QString& email, const QString& password);

    void InitHttp();
    // The response's header block; nothing when the request itself failed or
    // the session ended during the request's yield.
    std::optional<QByteArray> HttpRequest(const QByteArray& method, const QByteArray& url,
                                          const QByteArray& headerName, const QByteArray& headerValue);

    // The text between two markers, found without regard to letter case and
    // cut from the source in its own case; empty when a marker is missing or
    // the end marker follows the start marker directly. maxLength > 0 cuts
    // the result to that many characters.
    static QByteArray GetBetween(const QByteArray& source, const QByteArray& startMarker,
                                 const QByteArray& endMarker, int32_t maxLength);

    static QByteArray AuthorizationValue(const QByteArray& challenge, const QString& email,
                                         const QString& password);
    // The login server's address from the nexus answer, ready to request.
    static QByteArray LoginUrl(const QByteArray& nexusHeaders);
    // The status of a login answer: the da-status value up to its first comma.
    static QByteArray Status(const QByteArray& headers);

private:
    void Failed();
    void Unreachable(const QString& reason);

    App& app_;
};
