#include "session/LineFramer.h"

void LineFramer::Append(const QByteArray& data)
{
    if (data.isEmpty())
        return;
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
        lines_.emplace_back(pending_.constData() + start, end - start);
        start = end + 2;
        from = start;
    }
    if (start > 0)
        pending_.remove(0, start);
}

bool LineFramer::Next(QByteArray* line)
{
    if (lines_.empty())
        return false;
    *line = std::move(lines_.front());
    lines_.pop_front();
    return true;
}
