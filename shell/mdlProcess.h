// The status line, the restart through which every session ends, and the
// switch to the list panel.
#pragma once

#include <QString>

class App;

class mdlProcess {
public:
    explicit mdlProcess(App& app);

    // Shows one progress text in the status line, after one leading space.
    void SetStatus(const QString& text);
    // The directory of the program's executable, ending in one separator.
    QString AppDir() const;
    // Saves the e-mail address, starts a fresh copy of the program and ends
    // this one at once.
    void RestartApp();
    // Swaps the login panel for the list panel.
    void ShowLists();

    // True once RestartApp has run. The real process has ended by then; with a
    // stand-in for process control this is how everything else learns to stop.
    bool Ended() const { return ended_; }

    // The settings entry that remembers the last e-mail address ("" when absent).
    QString RememberedEmail() const;
    void SaveEmail();

private:
    App& app_;
    bool ended_ = false;
};
