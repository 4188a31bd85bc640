// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The progress dialog of the list analysis, and of removals that wait for
// the server's answers: a growing bar and Cancel.
#pragma once

#include <QDialog>
#include <cstdint>
#include <functional>

class QLabel;
class QPushButton;

class frmProg : public QDialog {
    Q_OBJECT
public:
    // The width of the bar's track, lblBack, in twips.
    static constexpr int kTrackWidth = 4635;

    // onCancel runs when Cancel is pressed, Escape is hit or the dialog is
    // closed through its frame.
    frmProg(std::function<void()> onCancel, QWidget* owner);

    // Widens the bar by a step in twips, a fraction of one included; it is
    // drawn again only when its width in pixels changes.
    void Widen(double stepTwips);
    // The analysis over so many entries: the bar will grow by ProgressIncrement
    // per examined entry.
    void SetTotal(qint64 total);
    void SetExamined(qint64 examined);

    // The progress step in twips: (trackWidth - 200) / total, rounded half to even.
    static int32_t ProgressStep(int trackWidthTwips, qint64 total);
    // What the bar grows by per examined entry: the step, or the exact
    // fraction where the step rounds to 0, so that a long analysis still
    // fills the track.
    static double ProgressIncrement(int trackWidthTwips, qint64 total);
    // The wait for the server's answers to removals: how many it has
    // answered, in the label and as the bar's length.
    void ShowAnswered(qsizetype answered, qsizetype total);

    void cmdCancel_Click();

    QLabel* Label1;
    QWidget* Frame1;
    QLabel* lblBack;
    QLabel* lblProg;
    QPushButton* cmdCancel;

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ShowPercent(int percent);

    std::function<void()> onCancel_;
    double barTwips_ = 15;
    double incrementTwips_ = 0;  // per examined entry
    int shownPercent_ = -1;
};
