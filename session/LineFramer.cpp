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

bool LineFramer::Append(const QByteArray& data)
{
    if (overflowed_)
        return false;
    if (data.isEmpty())
        return true;
    // Only the new bytes can complete a line: a line ends at an LF among them
    // whose byte before is a CR, that CR possibly the last byte that came
    // earlier. Looking for the LF alone, and only in the new bytes, keeps a
    // long line that arrives in many pieces linear, and makes a piece that
    // ends no line (a single byte, say) cost one memchr.
    qsizetype at = pending_.size();
    pending_.append(data);
    const char* const bytes = pending_.constData();
    const qsizetype size = pending_.size();
    qsizetype start = 0;
    while (at < size) {
        const auto* lf = FindLf(bytes + at, bytes + size);
        if (!lf)
            break;
        const qsizetype end = lf - bytes - 1;  // where the line's CR must be
        at = end + 2;
        if (end < start || bytes[end] != '\r')
            continue;
        if (end - start > kMaxLine) {
            Overflow();
            return false;
        }
        lines_.emplace_back(bytes + start, end - start);
        start = end + 2;
    }
    if (start > 0)
        pending_.remove(0, start);
    // A full-length line may still wait for the LF after its CR.
    const qsizetype allowed = kMaxLine + (pending_.endsWith('\r') ? 1 : 0);
    if (pending_.size() > allowed) {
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
    pending_ = QByteArray();
}

bool LineFramer::Next(QByteArray* line)
{
    if (lines_.empty())
        return false;
    *line = std::move(lines_.front());
    lines_.pop_front();
    return true;
}
