// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A benchmark's way to know what the window has put on screen.
#pragma once

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace bench {

// Notes each paint of a widget.
class PaintFlag : public QObject {
public:
    explicit PaintFlag(QWidget* widget, std::function<void()> onPaint = {}) : widget_(widget), onPaint_(std::move(onPaint))
    {
        widget_->installEventFilter(this);
    }
    ~PaintFlag() override
    {
        if (widget_)
            widget_->removeEventFilter(this);
    }
    bool painted = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted = true;
            if (onPaint_)
                onPaint_();
        }
        return false;
    }

private:
    QPointer<QWidget> widget_;
    std::function<void()> onPaint_;
};

}  // namespace bench
