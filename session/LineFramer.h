// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Cuts the received byte stream into lines at every CR LF.
#pragma once

#include <QByteArray>
#include <deque>
#include <vector>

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
    bool Append(const QByteArray& data)
    {
        // A single byte that ends no line, what a slow connection mostly
        // delivers, is only kept, as long as its line stays within the limit.
        if (data.size() == 1 && data.front() != '\n' && !overflowed_ && qsizetype(buffer_.size()) - tail_ < kMaxLine) {
            buffer_.push_back(data.front());
            return true;
        }
        return AppendPiece(data);
    }
    // Takes the oldest complete line not yet taken, without its CR LF, into
    // *line (whose storage is reused). False when there is none.
    bool Next(QByteArray* line);
    // The received text after the last CR LF: a line whose end has not come yet.
    QByteArray Pending() const { return QByteArray(buffer_.data() + tail_, qsizetype(buffer_.size()) - tail_); }
    size_t QueuedLines() const { return lineEnds_.size(); }
    bool HasLines() const { return !lineEnds_.empty(); }
    bool Overflowed() const { return overflowed_; }

private:
    bool AppendPiece(const QByteArray& data);
    void Overflow();

    // The queued lines, each with its CR LF, then the unfinished tail. Lines
    // stay in this one buffer until taken, so that a line costs no allocation
    // of its own, and the buffer keeps its storage from one arrival to the next.
    std::vector<char> buffer_;
    qsizetype head_ = 0;     // where the oldest queued line starts
    qsizetype tail_ = 0;     // where the unfinished tail starts
    std::deque<qsizetype> lineEnds_;  // where each queued line's CR is
    bool overflowed_ = false;
};
