// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/QtUi.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

namespace platform {

QtUi::QtUi(std::function<qint64()> nowNs) : nowNs_(std::move(nowNs))
{
    clock_.start();
    if (!nowNs_)
        nowNs_ = [this] { return clock_.nsecsElapsed(); };
}

MsgAnswer QtUi::MessageBox(const Message& message)
{
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    if (!parent)
        parent = main_;

    QMessageBox box(parent);
    box.setWindowTitle(message.title.isEmpty() ? QString::fromLatin1(kAppTitle) : message.title);
    QString text = message.text;
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (message.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    if (message.buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    if (message.buttons == MsgButtons::YesNo)
        return result == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    return MsgAnswer::Ok;
}

void QtUi::ProcessEvents()
{
    // The analysis yields after every entry, tens of thousands of times a
    // second. Asking the system for new input (socket data, clicks, window
    // events) costs a system call each time, so within such a run of yields
    // that is done at most once a millisecond; what the program itself posted
    // meanwhile (repaints of the progress bar, deferred signals) is handled at
    // every yield. A yield on its own, such as the one before a Passport
    // request, always takes in everything that is pending.
    constexpr qint64 kRunGapNs = 100000;  // yields closer than this make a run
    constexpr int kRunLength = 16;
    constexpr qint64 kPollIntervalNs = 1000000;
    const qint64 now = nowNs_();
    runLength_ = now - lastYieldEndNs_ < kRunGapNs ? runLength_ + 1 : 0;
    if (runLength_ >= kRunLength && now - lastPollNs_ < kPollIntervalNs) {
        QCoreApplication::sendPostedEvents();
    } else {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        ++systemPolls_;
        lastPollNs_ = nowNs_();
    }
    lastYieldEndNs_ = nowNs_();
}

void QtUi::WaitForEvents(int maxMs)
{
    // The timer only wakes the wait up when nothing else does.
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(maxMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace platform
