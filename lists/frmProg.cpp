// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "lists/frmProg.h"

#include "platform/Platform.h"
#include "platform/Twips.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include <cfenv>
#include <cmath>

frmProg::frmProg(std::function<void()> onCancel, QWidget* owner) : QDialog(owner), onCancel_(std::move(onCancel))
{
    setObjectName(QStringLiteral("frmProg"));
    setWindowTitle(QString::fromLatin1(platform::kWindowCaption));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    // Modeless, so the owner window keeps serving the connection while the bar moves.
    setModal(false);

    Label1 = new QLabel(QStringLiteral("Loading your lists..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(13.5);
    Label1->setFont(font);
    Label1->setAttribute(Qt::WA_TranslucentBackground);

    Frame1 = new QWidget(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    lblBack = new QLabel(Frame1);
    lblBack->setObjectName(QStringLiteral("lblBack"));
    lblBack->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblBack->setLineWidth(1);
    lblProg = new QLabel(Frame1);
    lblProg->setObjectName(QStringLiteral("lblProg"));
    lblProg->setAutoFillBackground(true);
    {
        QPalette palette = lblProg->palette();
        // The bar is filled with the menu's text colour, so it contrasts with the track on any
        // palette.
        palette.setColor(QPalette::Window, QApplication::palette("QMenu").color(QPalette::WindowText));
        lblProg->setPalette(palette);
    }
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProg::cmdCancel_Click);

    twips::PlaceAutoSized(Label1, 1290, 180);
    twips::Place(Frame1, {180, 660, 4635, 255});
    twips::Place(lblBack, {0, 0, kTrackWidth, 255});
    twips::Place(lblProg, {60, 60, int(barTwips_), 135});
    ShowPercent(0);
    twips::Place(cmdCancel, {180, 1080, 4635, 375});
    setFixedSize(twips::ToPixelsX(4980, this), twips::ToPixelsY(1560, this));
    twips::AcceptMaximised(this);

    // The dialog is centred on the owner's screen, or on the primary screen when it has no owner.
    if (const QScreen* screen = owner ? owner->screen() : QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void frmProg::Widen(double stepTwips)
{
    // Fractional twips accumulate in barTwips_, so increments below a pixel still add up over many
    // calls.
    barTwips_ += stepTwips;
    const int pixels = twips::ToPixelsX(int(std::lround(barTwips_)), lblProg);
    // The label and the accessible name change only when the rounded width reaches another pixel,
    // so frequent reports cost little.
    if (pixels == lblProg->width())
        return;
    lblProg->setFixedWidth(pixels);
    // The bar shows no text: a screen reader hears how far it has come instead.
    const double filled = (barTwips_ - 15) / double(kTrackWidth - 200);
    ShowPercent(int(std::clamp(filled, 0.0, 1.0) * 100));
}

void frmProg::SetTotal(qint64 total) { incrementTwips_ = ProgressIncrement(kTrackWidth, total); }

void frmProg::SetExamined(qint64 examined)
{
    // Worked out afresh from the count each time, so that the bar ends where
    // the examined entries say, however many reports were missed.
    Widen(15 + double(examined) * incrementTwips_ - barTwips_);
}

int32_t frmProg::ProgressStep(int trackWidthTwips, qint64 total)
{
    // Zero or negative totals give no step, so the bar stays where it is.
    if (total <= 0)
        return 0;
    // Halfway cases go to the even neighbour.
    const int previous = std::fegetround();
    std::fesetround(FE_TONEAREST);
    // For example, 1000 twips over 400 entries is 2.5, which rounds to 2; over 2000 entries it is
    // 0.5, which rounds to 0.
    const double step = std::nearbyint(double(trackWidthTwips - 200) / double(total));
    std::fesetround(previous);
    return int32_t(step);
}

double frmProg::ProgressIncrement(int trackWidthTwips, qint64 total)
{
    const int32_t step = ProgressStep(trackWidthTwips, total);
    // A zero step with entries to count means each entry is worth under half a twip. The exact
    // fraction is used instead, so 1000 twips over 2000 entries still moves the bar 0.5 twips per
    // entry.
    if (step != 0 || total <= 0)
        return step;
    return double(trackWidthTwips - 200) / double(total);
}

void frmProg::ShowPercent(int percent)
{
    if (percent == shownPercent_)
        return;
    shownPercent_ = percent;
    lblProg->setAccessibleName(QStringLiteral("Progress %1%").arg(percent));
}

void frmProg::ShowAnswered(qsizetype answered, qsizetype total)
{
    Label1->setText(QStringLiteral("%1 of %2 removals confirmed...").arg(answered).arg(total));
    // Longer than the text it was placed for: centred, so that it stays whole.
    Label1->adjustSize();
    // The label is clamped at 0 so that a label wider than the dialog keeps its left edge visible.
    Label1->move(std::max(0, (width() - Label1->width()) / 2), Label1->y());
    // A run with no removals counts as fully answered.
    const double filled = total > 0 ? double(answered) / double(total) : 1.0;
    Widen(15 + filled * (kTrackWidth - 200) - barTwips_);
}

void frmProg::cmdCancel_Click()
{
    // onCancel_ may be empty, and then Cancel does nothing.
    if (onCancel_)
        onCancel_();
}

// Escape presses Cancel.
void frmProg::reject() { cmdCancel_Click(); }

// Closing the dialog through its frame asks the same question as Cancel.
void frmProg::closeEvent(QCloseEvent* event)
{
    // The frame's close never hides the dialog by itself; anything after the click is up to
    // onCancel_.
    event->ignore();
    cmdCancel_Click();
}
