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
// The window accepts being maximised (see AcceptMaximised); Reapply leaves a
// maximised window as it is.
void SetOuterSize(QWidget* window, int widthTwips, int heightTwips);
void ReapplyOuterSize(QWidget* window);

// Lets a window of fixed size be maximised. Qt's own title bar on Wayland
// offers a maximise box whatever the window's flags say, and the compositor
// then holds the window to exactly the size it configured: one that keeps its
// fixed size is disconnected with a protocol error. So from the moment the
// window asks to be maximised it lets go of its size limits and takes the size
// it is given, its content staying as it is in the top left corner; once the
// compositor has restored it, it takes its fixed size back.
void AcceptMaximised(QWidget* window);
// The size of the window manager's frame around a window, as far as it is known.
QSize FrameSize(const QWidget* window);

}  // namespace twips
