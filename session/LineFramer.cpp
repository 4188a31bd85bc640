#include "session/LineFramer.h"

bool LineFramer::Append(const QByteArray& data)
{
    if (overflowed_)
        return false;
    if (data.isEmpty())
        return true;
    // Only the new bytes can complete a line, the first of them together with
    // a CR that ended the earlier ones; searching just there keeps a long line
    // that arrives in many pieces linear.
    qsizetype from = pending_.size() > 0 ? pending_.size() - 1 : 0;
    pending_.append(data);
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = pending_.indexOf("\r\n", from);
        if (end < 0)
            break;
        if (end - start > kMaxLine) {
            Overflow();
            return false;
        }
        lines_.emplace_back(pending_.constData() + start, end - start);
        start = end + 2;
        from = start;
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
