// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/Twips.h"

#include <QVariant>
#include <QWindow>
#include <QWidget>
#include <cmath>

namespace twips {
namespace {

constexpr double kTwipsPerInch = 1440.0;
constexpr char kOuterSizeProperty[] = "brisvaneOuterSizeTwips";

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
    if (!wanted.isValid())
        return;
    const QSize outer(ToPixelsX(wanted.width(), window), ToPixelsY(wanted.height(), window));
    const QSize frame = FrameSize(window);
    const QSize client = outer - frame;
    if (window->size() != client || window->minimumSize() != client || window->maximumSize() != client)
        window->setFixedSize(client);
}

}  // namespace twips
