// The progress dialog of the list analysis: a growing bar and Cancel.
#pragma once

#include <QDialog>

class App;
class QLabel;
class QPushButton;

class frmProg : public QDialog {
    Q_OBJECT
public:
    // The width of the bar's track, lblBack, in twips.
    static constexpr int kTrackWidth = 4635;

    frmProg(App& app, QWidget* owner);

    // Widens the bar by a step in twips, a fraction of one included; it is
    // drawn again only when its width in pixels changes.
    void Widen(double stepTwips);
    double BarWidthTwips() const { return barTwips_; }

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

    App& app_;
    double barTwips_ = 15;
    int shownPercent_ = -1;
};
