// Cuts the received byte stream into lines at every CR LF.
#pragma once

#include <QByteArray>
#include <deque>

class LineFramer {
public:
    // The longest line accepted, without its CR LF. A server that sends more
    // without ending the line is broken or hostile; holding it all would let it
    // take any amount of memory.
    static constexpr qsizetype kMaxLine = 1048576;

    // Adds received bytes; every line they complete joins the queue. False once
    // a line has grown past kMaxLine: the stream is then unusable; the lines
    // completed before it stay queued, the rest is dropped and nothing more is
    // taken in.
    bool Append(const QByteArray& data);
    // Takes the oldest complete line not yet taken. False when there is none.
    bool Next(QByteArray* line);
    // The received text after the last CR LF: a line whose end has not come yet.
    const QByteArray& Pending() const { return pending_; }
    size_t QueuedLines() const { return lines_.size(); }
    bool Overflowed() const { return overflowed_; }

private:
    void Overflow();

    QByteArray pending_;
    std::deque<QByteArray> lines_;
    bool overflowed_ = false;
};
