// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/Twips.h"

#include <QEvent>
#include <QVariant>
#include <QWindow>
#include <QWidget>
#include <cmath>
#include <optional>
#include <utility>

namespace twips {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr char kOuterSizeProperty[] = "brisvaneOuterSizeTwips";
constexpr char kMaximisedWatchName[] = "brisvaneMaximisedWatch";
constexpr Qt::WindowStates kFillsScreen = Qt::WindowMaximized | Qt::WindowFullScreen;

// Maximised as the toolkit sees it, or asked to be: the native window's state
// changes when the title bar asks, the widget's only when the compositor has
// answered. Until both say otherwise the window takes the size it is given.
bool FillsScreen(const QWidget* window)
{
    const QWindow* native = window->windowHandle();
    return (window->windowState() & kFillsScreen) || (native && (native->windowStates() & kFillsScreen));
}

class MaximisedWatch : public QObject {
public:
    explicit MaximisedWatch(QWidget* window) : QObject(window), window_(window)
    {
        setObjectName(QLatin1String(kMaximisedWatchName));
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != window_)
            return false;
        if (event->type() == QEvent::Show) {
            // The request leaves before the compositor's answer comes back, and
            // the answer is applied, clamped to the size limits, before the
            // widget hears of it: the limits must go when the request does.
            if (QWindow* native = window_->windowHandle())
                connect(native, &QWindow::windowStateChanged, this, &MaximisedWatch::Asked, Qt::UniqueConnection);
        } else if (event->type() == QEvent::WindowStateChange) {
            if (window_->windowState() & kFillsScreen)
                Release();
            else
                Restore();
        }
        return false;
    }

private:
    void Asked(Qt::WindowState state)
    {
        if (state & kFillsScreen)
            Release();
    }

    void Release()
    {
        if (held_)
            return;
        held_.emplace(window_->minimumSize(), window_->maximumSize());
        window_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window_->setMinimumSize(0, 0);
    }

    // Only once the compositor has restored the window: a size committed
    // before that answer would again be held against the maximised state.
    void Restore()
    {
        if (!held_)
            return;
        const auto [minimum, maximum] = *held_;
        held_.reset();
        window_->setMaximumSize(maximum);
        window_->setMinimumSize(minimum);
        // The outer size may have been set anew meanwhile.
        ReapplyOuterSize(window_);
    }

    QWidget* window_;
    std::optional<std::pair<QSize, QSize>> held_;
};

}  // namespace

int ToPixelsX(int twips, const QWidget* widget)
{
    return int(std::lround(twips * widget->logicalDpiX() / kTwipsPerInch));
}

int ToPixelsY(int twips, const QWidget* widget)
{
    return int(std::lround(twips * widget->logicalDpiY() / kTwipsPerInch));
}

QRect ToPixels(const Rect& rect, const QWidget* widget)
{
    return QRect(ToPixelsX(rect.left, widget), ToPixelsY(rect.top, widget),
                 ToPixelsX(rect.width, widget), ToPixelsY(rect.height, widget));
}

void Place(QWidget* control, const Rect& rect)
{
    const QRect px = ToPixels(rect, control);
    control->setFixedSize(px.size());
    control->move(px.topLeft());
}

void PlaceAutoSized(QWidget* control, int left, int top)
{
    control->adjustSize();
    control->move(ToPixelsX(left, control), ToPixelsY(top, control));
}

void SetOuterSize(QWidget* window, int widthTwips, int heightTwips)
{
    window->setProperty(kOuterSizeProperty, QSize(widthTwips, heightTwips));
    AcceptMaximised(window);
    ReapplyOuterSize(window);
}

QSize FrameSize(const QWidget* window)
{
    // Asked of the native window: the widget keeps its own copy, which it
    // renews only when the window moves.
    if (const QWindow* native = window->windowHandle()) {
        const QMargins m = native->frameMargins();
        return QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    return window->frameGeometry().size() - window->geometry().size();
}

void ReapplyOuterSize(QWidget* window)
{
    const QSize wanted = window->property(kOuterSizeProperty).toSize();
    if (!wanted.isValid() || FillsScreen(window))
        return;
    const QSize outer(ToPixelsX(wanted.width(), window), ToPixelsY(wanted.height(), window));
    const QSize frame = FrameSize(window);
    const QSize client = outer - frame;
    if (window->size() != client || window->minimumSize() != client || window->maximumSize() != client)
        window->setFixedSize(client);
}

void AcceptMaximised(QWidget* window)
{
    if (!window->findChild<QObject*>(QLatin1String(kMaximisedWatchName), Qt::FindDirectChildrenOnly))
        new MaximisedWatch(window);
}

}  // namespace twips
