// Cuts the received byte stream into lines at every CR LF.
#pragma once

#include <QByteArray>
#include <deque>

class LineFramer {
public:
    // Adds received bytes; every line they complete joins the queue.
    void Append(const QByteArray& data);
    // Takes the oldest complete line not yet taken. False when there is none.
    bool Next(QByteArray* line);
    // The received text after the last CR LF: a line whose end has not come yet.
    const QByteArray& Pending() const { return pending_; }
    size_t QueuedLines() const { return lines_.size(); }

private:
    QByteArray pending_;
    std::deque<QByteArray> lines_;
};
