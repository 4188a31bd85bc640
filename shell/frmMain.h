// The main window: the login panel at start, the list panel after sign-in.
#pragma once

#include "platform/Platform.h"
#include "shell/Twips.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>

class App;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class frmMain : public QDialog, public platform::SocketEvents {
    Q_OBJECT
public:
    // The list panel's place before it is shown, and its size.
    static constexpr twips::Rect kPicAll{180, 1800, 7215, 2655};

    explicit frmMain(App& app);
    ~frmMain() override;

    void SetOuterSizeTwips(int width, int height);

    // Socket events, handed on to the protocol.
    void Sock_Connect() override;
    void Sock_DataArrival() override;
    void Sock_Error(int number, const QString& description) override;
    void Sock_Closed() override;

signals:
    // Every text the status line shows, as it is shown.
    void StatusShown(const QString& text);

public:
    // Click handlers.
    void cmdLogin_Click();
    void optFL_Click();
    void optAL_Click();
    void optBL_Click();
    void cmdInfo_Click();
    void cmdLogOut_Click();

    // Login panel.
    QGroupBox* fraLogin;
    QLabel* Label1;
    QLineEdit* txtEmail;
    QLabel* Label2;
    QLineEdit* txtPassword;
    QPushButton* cmdLogin;
    QLabel* lblProgress;

    // List panel.
    QWidget* picAll;
    QGroupBox* Frame2;
    QLabel* lblEmail;
    QGroupBox* fraLists;
    QWidget* Picture2;
    QRadioButton* optFL;
    QRadioButton* optAL;
    QRadioButton* optBL;
    QPushButton* cmdInfo;
    QPushButton* cmdLogOut;
    QGroupBox* fraFL;
    QListWidget* lstFL;
    QGroupBox* fraAL;
    QListWidget* lstAL;
    QGroupBox* fraBL;
    QListWidget* lstBL;
    QWidget* Picture1[3];
    QPushButton* cmdFL;
    QPushButton* cmdFLSel;
    QPushButton* cmdAL;
    QPushButton* cmdALSel;
    QPushButton* cmdBL;
    QPushButton* cmdBLSel;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void CreateControls();
    void PlaceControls();
    void SetFocusOrder(bool passwordFirst);
    void Load();
    void ShowOnly(QWidget* shown, QWidget* hiddenFirst, QWidget* hiddenSecond);

    App& app_;
    QTimer fitTimer_;  // re-fits the outer size for a while after the window is shown
    QElapsedTimer fitSince_;
    int frameNudges_ = 0;
};
