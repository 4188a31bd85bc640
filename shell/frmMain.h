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
#include <functional>
#include <memory>

class ListBox;
class RemovalRun;
class StaleAnalysis;
class frmProg;
class mdlProcess;
class mdlProtocol;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class frmMain : public QDialog {
    Q_OBJECT
public:
    // The list panel's place before it is shown, and its size.
    static constexpr twips::Rect kPicAll{180, 1800, 7215, 2655};
    // Removals answered within this time show no progress dialog.
    static constexpr int kAnswerDialogDelayMs = 500;
    // How often the progress dialog looks at how far the work has come.
    static constexpr int kProgressIntervalMs = 15;

    frmMain(mdlProtocol& protocol, mdlContact& contact, mdlProcess& process, platform::Ui& ui);
    ~frmMain() override;

    void SetOuterSizeTwips(int width, int height);
    // Stops the analysis and the removals under way, without a word.
    void StopWork();
    // Hands the window to a fresh session's modules.
    void Rebind(mdlProtocol& protocol, mdlContact& contact, mdlProcess& process);

    // Shows one progress text in the status line, after one leading space.
    void SetStatus(const QString& text);
    // The address and password as typed at Log In.
    const QString& LoginEmail() const { return loginEmail_; }
    const QString& LoginPassword() const { return loginPassword_; }

    // The lists are downloaded: the analysis starts under the progress
    // dialog; once it is over, the stale entries fill the three boxes and the
    // list panel shows.
    void SortLists();
    // Swaps the login panel for the list panel.
    void ShowLists();
    // The progress dialog's Cancel, during the analysis or the wait for the
    // server's answers to removals.
    void CancelClicked();

    // The server's answer to a command: a removal's, if a run owes it.
    void CommandAnswered(int32_t trId, bool refused);
    // The silence watch's tick, for the removals that are owed an answer.
    void Tick();
    // Whether removals are out and owed an answer.
    bool Removing() const { return run_ != nullptr; }

    // The list panel's buttons.
    void CleanList(ListId list);
    void DeleteSelected(ListId list);
    ListBox* Box(ListId list) const;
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
    ListBox* lstFL;
    QGroupBox* fraAL;
    ListBox* lstAL;
    QGroupBox* fraBL;
    ListBox* lstBL;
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
    void ShowProgress();
    // What the analysis found goes into the boxes; then the list panel shows.
    void ListsSorted(mdlContact::StaleLists stale);
    platform::MsgAnswer MessageBox(const QString& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                                   const QString& title = {});
    // Starts the removals of these rows; the window takes no input until the
    // server has answered them all.
    void Remove(ListId list, std::vector<int> rows, bool wholeList);
    // The answers are in: the box keeps the refused entries, the caption
    // counts what is left and "Done" says what happened.
    void RemovalsAnswered();
    void SetCaption(ListId list);
    // Runs what finished while the Cancel question was up, once it is answered No.
    void AfterQuestion(std::function<void()> step);

    mdlProtocol* protocol_;
    mdlContact* contact_;
    mdlProcess* process_;
    platform::Ui& ui_;
    QString loginEmail_;
    QString loginPassword_;
    std::unique_ptr<StaleAnalysis> analysis_;
    double barIncrement_ = 0;  // the bar's growth per examined entry, in twips
    std::unique_ptr<RemovalRun> run_;
    ListId runList_ = ListId::FL;
    std::vector<int> runRows_;
    bool runWholeList_ = false;
    std::unique_ptr<frmProg> progress_;  // the analysis's, or the wait for removals'
    QTimer progressTimer_;
    QElapsedTimer answersSince_;
    bool asking_ = false;  // the Cancel question is up
    std::function<void()> afterQuestion_;
    QTimer fitTimer_;  // re-fits the outer size for a while after the window is shown
    QElapsedTimer fitSince_;
    int frameNudges_ = 0;
};
