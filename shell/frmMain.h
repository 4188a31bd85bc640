// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The main window: the login panel at start, the list panel after sign-in.
// It builds and places its controls, shows what it is told and hands what a
// person does to the program through its requests.
#pragma once

#include "lists/Cleaning.h"
#include "lists/ContactStore.h"
#include "platform/Platform.h"
#include "platform/Twips.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <array>
#include <functional>
#include <memory>
#include <vector>

class ListBox;
class frmProg;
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

    // What a person asks of the program. Every member may be left empty.
    struct Requests {
        // Log In, with the address and the password as typed.
        std::function<void(const QString& email, const QString& password)> logIn;
        // The address field's text, whenever it changes: it is what is remembered.
        std::function<void(const QString& email)> emailTyped;
        // Remove these entries of a list: the whole list, or a selection.
        std::function<void(ListId list, std::vector<Cleaning::Removal> removals, bool wholeList)> remove;
        // The progress dialog's Cancel question is up (true), or answered No (false).
        std::function<void(bool asking)> holdOutcomes;
        // Log Out, or a confirmed Cancel.
        std::function<void()> restart;
        // The window closes.
        std::function<void()> closing;
    };

    frmMain(platform::Ui& ui, const QString& rememberedEmail, Requests requests);
    ~frmMain() override;

    // A control by its object name, for whoever drives the window as a
    // person would: tests, benchmarks, fuzzing.
    template <typename T = QWidget>
    T* Control(const char* name) const
    {
        return findChild<T*>(QLatin1String(name));
    }
    ListBox* Box(ListId list) const;
    QGroupBox* Frame(ListId list) const;

    void SetOuterSizeTwips(int width, int height);
    // Closes the progress dialog: the work it showed is gone.
    void StopWork();

    // What the program tells the window.
    // One progress text in the status line, after one leading space.
    void SetStatus(const QString& text);
    // The analysis of so many entries starts: the window takes no input
    // until it is over, and the progress dialog shows how far it has come.
    void ShowAnalysisProgress(qint64 total);
    void ShowExamined(qint64 examined);
    // The analysis is over: the stale entries fill the boxes, the captions
    // count them and the list panel shows.
    void ShowStaleEntries(Cleaning::StaleFound found);
    // Removals went out: the window takes no input until they are answered.
    void ShowRemovalsStarted();
    // Removals that take their time: how many the server has answered.
    void ShowAnswered(qsizetype answered, qsizetype total);
    // Every removal is answered: the box and its caption say what is left,
    // and "Done" says what happened.
    void ShowRemovalsAnswered(const Cleaning::RunOver& run);
    // A whole list went: its box empties.
    void EmptyList(ListId list);
    // Swaps the login panel for the list panel.
    void ShowLists();

    // Click handlers that the program also calls.
    void cmdLogin_Click();
    void optFL_Click();
    void cmdInfo_Click();
    void cmdLogOut_Click();
    // The progress dialog's Cancel, during the analysis or the wait for the
    // server's answers to removals.
    void CancelClicked();
    // The list panel's buttons.
    void CleanList(ListId list);
    void DeleteSelected(ListId list);

signals:
    // Every text the status line shows, as it is shown.
    void StatusShown(const QString& text);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // One list's part of the list panel.
    struct ListPanel {
        QRadioButton* option;
        QGroupBox* frame;
        ListBox* box;
        QWidget* strip;
        QPushButton* clean;
        QPushButton* selected;
    };

    void CreateLoginPanel();
    QLineEdit* MakePasswordField();
    // After Log In: the field that was typed in gives way to one that holds
    // none of the password.
    void ReplacePasswordField();
    void CreateListPanel();
    void ConnectControls();
    void SetFocusOrder(bool passwordFirst);
    // Shows a list's frame first, then hides the others.
    void SelectList(ListId list);
    const ListPanel& Panel(ListId list) const { return lists_[size_t(list)]; }
    void SetCaption(ListId list, qsizetype stale, qsizetype size);
    void ShowProgressDialog();
    platform::MsgAnswer MessageBox(const QString& text, platform::MsgIcon icon, platform::MsgButtons buttons,
                                   const QString& title = {});

    platform::Ui& ui_;
    Requests requests_;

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
    QPushButton* cmdInfo;
    QPushButton* cmdLogOut;
    std::array<ListPanel, 3> lists_;

    std::unique_ptr<frmProg> progress_;  // the analysis's, or the wait for removals'
    QTimer fitTimer_;  // re-fits the outer size for a while after the window is shown
    QElapsedTimer fitSince_;
    int frameNudges_ = 0;
};
