// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "session/LineFramer.h"

#include <cstring>

namespace {

// The first LF in [from, end), or null. Pieces of a few bytes are common on a
// slow connection; for them a plain loop beats the call into memchr.
inline const char* FindLf(const char* from, const char* end)
{
    if (end - from < 16) {
        for (; from < end; ++from)
            if (*from == '\n')
                return from;
        return nullptr;
    }
    return static_cast<const char*>(std::memchr(from, '\n', size_t(end - from)));
}

}  // namespace

bool LineFramer::AppendPiece(const QByteArray& data)
{
    if (overflowed_)
        return false;
    if (data.isEmpty())
        return true;
    qsizetype at = qsizetype(buffer_.size());
    buffer_.insert(buffer_.end(), data.begin(), data.end());
    // Only the new bytes can complete a line: a line ends at an LF among them
    // whose byte before is a CR, that CR possibly the last byte that came
    // earlier. Looking for the LF alone, and only in the new bytes, keeps a
    // long line that arrives in many pieces linear, and makes a piece that
    // ends no line (a single byte, say) cost one short search.
    const char* const bytes = buffer_.data();
    const auto size = qsizetype(buffer_.size());
    while (at < size) {
        const char* lf = FindLf(bytes + at, bytes + size);
        if (!lf)
            break;
        const qsizetype end = lf - bytes - 1;  // where the line's CR must be
        at = end + 2;
        if (end < tail_ || bytes[end] != '\r')
            continue;
        if (end - tail_ > kMaxLine) {
            Overflow();
            return false;
        }
        lineEnds_.push_back(end);
        tail_ = end + 2;
    }
    // A full-length line may still wait for the LF after its CR.
    const qsizetype allowed = kMaxLine + (bytes[size - 1] == '\r' ? 1 : 0);
    if (size - tail_ > allowed) {
        Overflow();
        return false;
    }
    return true;
}

void LineFramer::Overflow()
{
    // The lines completed before the long one are still handed on, in order;
    // the long one and everything after it are dropped.
    overflowed_ = true;
    buffer_.resize(size_t(tail_));
    buffer_.shrink_to_fit();
}

bool LineFramer::Next(QByteArray* line)
{
    if (lineEnds_.empty())
        return false;
    const qsizetype end = lineEnds_.front();
    lineEnds_.pop_front();
    const qsizetype length = end - head_;
    line->resize(length);
    if (length > 0)
        std::memcpy(line->data(), buffer_.data() + head_, size_t(length));
    head_ = end + 2;
    // Once every queued line has been taken, only the tail is kept.
    if (lineEnds_.empty()) {
        buffer_.erase(buffer_.begin(), buffer_.begin() + tail_);
        head_ = tail_ = 0;
    }
    return true;
}
