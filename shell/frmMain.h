// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The main window: the login panel at start, the list panel after sign-in.
#pragma once

#include "lists/ContactStore.h"
#include "lists/mdlContact.h"
#include "platform/Platform.h"
#include "platform/Twips.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>

class frmProg;
class mdlProcess;
class mdlProtocol;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

class frmMain : public QDialog {
    Q_OBJECT
public:
    // The list panel's place before it is shown, and its size.
    static constexpr twips::Rect kPicAll{180, 1800, 7215, 2655};
    // Entries put into a list box between two yields after the analysis.
    static constexpr size_t kInsertSlice = 2048;
    // Removals answered within this time show no progress dialog.
    static constexpr int kAnswerDialogDelayMs = 500;

    frmMain(mdlProtocol& protocol, mdlContact& contact, mdlProcess& process, platform::Ui& ui);
    ~frmMain() override;

    void SetOuterSizeTwips(int width, int height);
    // Hands the window to a fresh session's modules.
    void Rebind(mdlProtocol& protocol, mdlContact& contact, mdlProcess& process);

    // Shows one progress text in the status line, after one leading space.
    void SetStatus(const QString& text);
    // The address and password as typed at Log In.
    const QString& LoginEmail() const { return loginEmail_; }
    const QString& LoginPassword() const { return loginPassword_; }

    // The lists are downloaded: the stale entries go into the three boxes
    // under the progress dialog, then the list panel shows.
    void SortLists();
    // Swaps the login panel for the list panel.
    void ShowLists();
    // The progress dialog's Cancel, during the analysis or the wait for the
    // server's answers to removals.
    void CancelClicked();
    // The wait for the server's answers to removals.
    void ShowRemovalProgress(qsizetype answered, qsizetype total);

    // The list panel's buttons.
    void CleanList(ListId list);
    void DeleteSelected(ListId list);
    QListWidget* Box(ListId list) const;
    QGroupBox* Frame(ListId list) const;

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
    void CreateLoginPanel();
    void CreateListPanel();
    void ConnectControls();
    void PlaceControls();
    void SetFocusOrder(bool passwordFirst);
    void Load();
    void ShowOnly(QWidget* shown, QWidget* hiddenFirst, QWidget* hiddenSecond);
    void ShowProgressDialog();
    platform::MsgAnswer MessageBox(const QString& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                                   const QString& title = {});
    // Sends the removals and waits for their answers; then the box keeps the
    // refused entries, the caption counts what is left and "Done" says what
    // happened. False when the session ended on the way.
    bool Remove(ListId list, const std::vector<int>& rows, bool wholeList);
    void SetCaption(ListId list);

    mdlProtocol* protocol_;
    mdlContact* contact_;
    mdlProcess* process_;
    platform::Ui& ui_;
    QString loginEmail_;
    QString loginPassword_;
    std::unique_ptr<frmProg> progress_;  // the analysis's, or the wait for removals'
    QElapsedTimer answersSince_;
    QTimer fitTimer_;  // re-fits the outer size for a while after the window is shown
    QElapsedTimer fitSince_;
    int frameNudges_ = 0;
};
