// The status line, the restart through which every session ends, and the
// switch to the list panel.
#pragma once

#include "platform/Platform.h"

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
    // Ends the session: from this moment no server line is handled and nothing
    // is sent; then the message is shown and the program restarts. Does
    // nothing when an ending has already begun.
    void EndSession(const platform::Message& message);
    // Swaps the login panel for the list panel.
    void ShowLists();

    // False once an ending has begun: its message is up or RestartApp has run.
    // Everything that reads from or writes to the server, and every step after
    // a yield or a message box, asks this. (With a stand-in for process control
    // RestartApp returns, and this is how everything else learns to stop.)
    bool Running() const { return !ending_; }

    // The settings entry that remembers the last e-mail address ("" when absent).
    QString RememberedEmail() const;
    void SaveEmail();

private:
    App& app_;
    bool ending_ = false;
    bool restarted_ = false;
};
