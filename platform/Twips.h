// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// Window geometry is kept in twips (1440 to the inch) and turned into pixels
// from the screen's logical DPI here, and only here.
#pragma once

#include <QRect>

class QWidget;

namespace twips {

struct Rect {
    int left, top, width, height;
};

int ToPixelsX(int twips, const QWidget* widget);
int ToPixelsY(int twips, const QWidget* widget);
QRect ToPixels(const Rect& rect, const QWidget* widget);

// Places a control at a position and size given in twips, relative to its container.
void Place(QWidget* control, const Rect& rect);
// Places a control at a position in twips and lets it take the size of its text.
void PlaceAutoSized(QWidget* control, int left, int top);

// Sets a window's outer size, title bar and borders included. The frame is
// known only once the window manager has decorated the window, so the size is
// remembered and set again by Reapply whenever the frame may have changed.
void SetOuterSize(QWidget* window, int widthTwips, int heightTwips);
void ReapplyOuterSize(QWidget* window);
// The size of the window manager's frame around a window, as far as it is known.
QSize FrameSize(const QWidget* window);

}  // namespace twips
