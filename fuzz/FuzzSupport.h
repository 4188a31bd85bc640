// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// What every fuzz target here shares.
#pragma once

#include "fakes/Fakes.h"
#include "lists/mdlContact.h"
#include "passport/mdlSSL.h"
#include "session/mdlProtocol.h"
#include "shell/App.h"
#include "shell/ListBox.h"
#include "shell/frmMain.h"
#include "shell/mdlProcess.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QString>
#include <QVariant>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace fuzzsupport {

// Reports a broken rule and stops, so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* target, const char* why, const QString& detail = {})
{
    std::fprintf(stderr, "%s: %s %s\n", target, why, qPrintable(detail));
    std::abort();
}

// The main window is a real widget: one offscreen application for the run.
inline void StartApplication(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The offscreen platform says so at every raise; at thousands of inputs a
    // second that is most of the log.
    static const QtMessageHandler previous = qInstallMessageHandler(nullptr);
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type == QtWarningMsg && text.startsWith(QLatin1String("This plugin does not support")))
            return;
        if (previous)
            previous(type, context, text);
        else
            std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
    });
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
}

// The control bytes no sent line, header or URL may hold; written out here
// rather than taken from the client, which is what is being checked.
inline bool HoldsControlByte(QByteArrayView text)
{
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return true;
    }
    return false;
}

// Bytes as text for a report: printable ASCII as it is, the rest as \xNN.
inline QString Printable(QByteArrayView bytes)
{
    QString out;
    for (char c : bytes.first(std::min<qsizetype>(bytes.size(), 200))) {
        const auto b = static_cast<unsigned char>(c);
        out += b >= 0x20 && b < 0x7F ? QString(QLatin1Char(c)) : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// True when `needle` occurs in `hay`. No memmem or QByteArray search: libFuzzer
// watches those and would learn the needle from the check itself.
inline bool Holds(QByteArrayView hay, QByteArrayView needle)
{
    if (needle.isEmpty())
        return true;
    const char* at = hay.data();
    const char* const end = hay.data() + hay.size();
    while (end - at >= needle.size()) {
        at = static_cast<const char*>(std::memchr(at, needle[0], size_t(end - at) - size_t(needle.size()) + 1));
        if (!at)
            return false;
        qsizetype j = 1;
        while (j < needle.size() && at[j] == needle[j])
            ++j;
        if (j == needle.size())
            return true;
        ++at;
    }
    return false;
}

// The password as typed and as an Authorization value carries it (every byte
// escaped), each only if the input does not hold it itself: the server's own
// text may come back.
inline std::vector<QByteArray> Secrets(QByteArrayView input, const QByteArray& password)
{
    QByteArray escaped;
    for (char c : password)
        escaped += '%' + QByteArray(1, c).toHex().toUpper();
    std::vector<QByteArray> out;
    for (const QByteArray& s : {password, escaped})
        if (!Holds(input, s))
            out.push_back(s);
    return out;
}

// Records a state either as text, to show a difference, or as a hash, to
// compare cheaply after every input.
class Print {
public:
    explicit Print(bool asText) : asText_(asText) {}

    Print& operator()(const char* name, qint64 value)
    {
        if (asText_)
            text_ += QByteArray(name) + '=' + QByteArray::number(value) + ' ';
        else
            Mix(quint64(value));
        return *this;
    }
    Print& operator()(const char* name, QStringView value)
    {
        if (asText_) {
            text_ += QByteArray(name) + "=[" + value.toUtf8() + "] ";
        } else {
            Mix(quint64(value.size()));
            for (QChar c : value)
                Mix(c.unicode());
        }
        return *this;
    }
    Print& operator()(const char* name, const char* latin1)
    {
        if (asText_) {
            text_ += QByteArray(name) + "=[" + latin1 + "] ";
        } else {
            for (const char* c = latin1; *c; ++c)
                Mix(quint64(static_cast<unsigned char>(*c)));
            Mix(0);
        }
        return *this;
    }
    void EndLine()
    {
        if (asText_)
            text_ += '\n';
    }
    quint64 Hash() const { return hash_; }
    const QByteArray& Text() const { return text_; }

private:
    void Mix(quint64 v)
    {
        hash_ ^= v;
        hash_ *= 0x100000001b3ULL;
    }

    bool asText_;
    quint64 hash_ = 0xcbf29ce484222325ULL;
    QByteArray text_;
};

// One program for the whole run. Building the window costs far more than a
// session on it, so every input gets fresh modules and fresh stand-ins behind
// the same window, which is put back as it was built. The window is shown from
// the start, as the real program shows it, but never drawn. Begin() compares a
// fingerprint of the whole starting state with the one taken right after the
// build, so anything the restore misses stops the run.
class Sessions {
public:
    // `rememberedEmail`: the address the settings hold at every start.
    // `serverWaitSeconds`: the servers' allowed silence; the silence watch's
    // own timer ticks every sixteenth of it, so a target that ticks the watch
    // itself makes it long enough that the timer never fires within a run.
    Sessions(const char* target, const QString& rememberedEmail,
             int serverWaitSeconds = platform::Endpoints{}.serverWaitSeconds)
        : target_(target)
    {
        h_ = std::make_unique<fakes::Harness>(
            rememberedEmail, platform::Endpoints{QStringLiteral("messenger.test"), QStringLiteral("1863"),
                                                 QStringLiteral("nexus.test"), serverWaitSeconds});
        // Each input says itself how the server answers removals.
        h_->sock.answerRemovals = false;
        freshSettings_ = h_->settings.values;
        frmMain& form = Form();
        // Drawing is no part of the program's logic and would cost more than the session.
        form.setUpdatesEnabled(false);
        form.setAttribute(Qt::WA_DontShowOnScreen);
        form.show();
        QCoreApplication::sendPostedEvents();
        for (QWidget* w : Widgets())
            fresh_.push_back(Capture(w));
        freshFocus_ = form.focusWidget() ? form.focusWidget()->objectName() : QString();
        freshOuterSize_ = form.property("brisvaneOuterSizeTwips");
        Print text(true), hash(false);
        Fingerprint(text);
        Fingerprint(hash);
        freshText_ = text.Text();
        freshHash_ = hash.Hash();
    }

    // The program as built, ready for one input.
    fakes::Harness& Begin()
    {
        if (used_)
            Restore();
        used_ = true;
        Print hash(false);
        Fingerprint(hash);
        if (hash.Hash() != freshHash_) {
            Print text(true);
            Fingerprint(text);
            Fail(target_, "the reset state differs from the fresh one:",
                 QString::fromUtf8(Difference(freshText_, text.Text())));
        }
        return *h_;
    }

    frmMain& Form() { return h_->app->Main(); }

    // Everything a session can change; pointers and addresses left out.
    void Fingerprint(Print& p)
    {
        App& app = *h_->app;
        const LineFramer& framer = app.Protocol().Framer();
        p("running", app.Process().Running())("trid", app.Protocol().TrID())("pending", framer.Pending().size())(
            "queued", qint64(framer.QueuedLines()))("overflowed", framer.Overflowed())(
            "silence", app.Protocol().WatchingSilence())("email", app.Protocol().Email())(
            "secrets", app.SSL().HoldsSecrets());
        p.EndLine();
        const ContactStore& s = app.Contact().Store();
        p("announced", s.Announced)("received", s.ContactsReceived)("records", qint64(s.Contacts.size()))(
            "fl", qint64(s.colFL.size()))("al", qint64(s.colAL.size()))("bl", qint64(s.colBL.size()))(
            "flset", s.FLAddresses.Size())("rlset", s.RLAddresses.Size());
        p.EndLine();
        const fakes::Harness& h = *h_;
        p("connected", h.sock.connected)("sendsBeforeLoss", h.sock.sendsBeforeLoss)(
            "sendsWhileDisconnected", h.sock.sendsWhileDisconnected)("closes", h.sock.closes)("orderlyCloses", h.sock.orderlyCloses)(
            "connects", h.sock.connects.size())("sent", qint64(h.sock.sent.size()))("wire", h.sock.wire.size())(
            "lastCloseWait", h.sock.lastCloseWaitMs)("refuse", h.sock.refuse.size())("answerRemovals", h.sock.answerRemovals);
        p.EndLine();
        p("resets", h.http.resets)("requests", qint64(h.http.requests.size()))("responses", qint64(h.http.responses.size()))(
            "settings", h.settings.values.size())("remembered", h.settings.values.value(fakes::Settings::Key()))("writes", h.settings.writes)("started", h.process.started.size())(
            "ends", h.process.ends)("emailAtStart", h.process.emailAtStart.size())("exists", h.process.exists)(
            "settingsSeen", h.process.settings == &h.settings);
        p.EndLine();
        p("messages", qint64(h.ui.messages.size()))("answers", qint64(h.ui.answers.size()))(
            "onMessage", bool(h.ui.onMessage))("httpOnSend", bool(h.http.onSend))(
            "httpWaiting", h.http.Waiting())("httpAnswered", h.http.answered)("httpAutoAnswer", h.http.autoAnswer);
        p.EndLine();

        frmMain& form = Form();
        const QSize outer = form.property("brisvaneOuterSizeTwips").toSize();
        p("title", form.windowTitle())("active", form.isActiveWindow())(
            "focus", form.focusWidget() ? form.focusWidget()->objectName() : QStringLiteral("-"))(
            "outerWidth", outer.width())("outerHeight", outer.height())(
            "objects", Descendants(&form))("toplevels", QApplication::topLevelWidgets().size())(
            "modal", QApplication::activeModalWidget() != nullptr);
        p.EndLine();
        for (const State& st : fresh_) {
            QWidget* w = Find(st.name);
            const QRect g = w->geometry();
            p("class", w->metaObject()->className())("name", w->objectName())(
                "hidden", w->isHidden())("visible", w->isVisible())("enabled", w->isEnabled())(
                "forceDisabled", w->testAttribute(Qt::WA_ForceDisabled))("focus", w->hasFocus())(
                "focusPolicy", w->focusPolicy())("x", g.x())("y", g.y())("w", g.width())("h", g.height());
            if (auto* label = qobject_cast<QLabel*>(w)) {
                p("text", label->text());
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                p("text", edit->text())("cursor", edit->cursorPosition())("modified", edit->isModified())(
                    "undo", edit->isUndoAvailable())("selection", edit->hasSelectedText());
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                p("text", button->text())("checked", button->isChecked())("down", button->isDown());
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                p("title", group->title());
            } else if (auto* box = qobject_cast<ListBox*>(w)) {
                p("count", box->count())("current", box->currentIndex().row())(
                    "selected", box->selectionModel()->hasSelection())("vscroll", box->verticalScrollBar()->value())(
                    "hscroll", box->horizontalScrollBar()->value());
            }
            p.EndLine();
        }
    }

private:
    // A control is known by its object name: the window may replace one (the
    // password field at Log In) with another of the same name.
    struct State {
        QString name;  // empty: the window itself
        bool hidden, forceDisabled, checked;
        QPoint pos;
        QString caption;  // label, line edit, button or group box text
    };

    static qint64 Descendants(const QObject* o)
    {
        qint64 n = 0;
        for (const QObject* child : o->children())
            n += 1 + Descendants(child);
        return n;
    }

    // The window and its own controls; the list boxes' inner parts (named
    // "qt_..." or unnamed) follow their box and are laid out only when first
    // shown, so the box's own entry stands for them.
    std::vector<QWidget*> Widgets()
    {
        std::vector<QWidget*> all{&Form()};
        for (QWidget* w : Form().findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")))
                all.push_back(w);
        return all;
    }

    QWidget* Find(const QString& name)
    {
        if (name.isEmpty())
            return &Form();
        QWidget* w = Form().findChild<QWidget*>(name);
        if (!w)
            Fail(target_, "no control named", name);
        return w;
    }

    State Capture(QWidget* w)
    {
        State st{w == &Form() ? QString() : w->objectName(), w->isHidden(), w->testAttribute(Qt::WA_ForceDisabled), false, w->pos(), {}};
        if (auto* label = qobject_cast<QLabel*>(w)) {
            st.caption = label->text();
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            st.caption = edit->text();
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            st.caption = button->text();
            st.checked = button->isChecked();
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            st.caption = group->title();
        }
        return st;
    }

    // Fresh stand-ins, the window put back as it was built, then fresh modules.
    void Restore()
    {
        fakes::Harness& h = *h_;
        // The last input's hooks point into its run: they go before anything
        // could call them.
        h.ui.onMessage = nullptr;
        h.http.onSend = nullptr;
        // The window's jobs stop while the modules they read still exist: the
        // analysis worker reads the session's contact store.
        App& app = *h.app;
        app.StopWork();
        // Whatever the last input left to the event loop runs now, on its own
        // stand-ins and its own session; afterwards it would reach modules
        // that are gone.
        fakes::Settle();

        // Fresh stand-ins, so that the fresh session's socket link registers
        // with a clean socket. The socket stand-in owns a call guard and cannot
        // be assigned afresh: its recordings are emptied one by one.
        h.sock.connected = false;
        h.sock.sendsBeforeLoss = -1;
        h.sock.sendsWhileDisconnected = 0;
        h.sock.closes = 0;
        h.sock.orderlyCloses = 0;
        h.sock.lastCloseWaitMs = -1;
        h.sock.connects.clear();
        h.sock.sent.clear();
        h.sock.wire.clear();
        h.sock.refuse.clear();
        h.sock.answerRemovals = false;
        h.settings = fakes::Settings{};
        h.settings.values = freshSettings_;
        h.process = fakes::Process{};
        h.process.settings = &h.settings;
        h.ui = fakes::Ui{};

        frmMain& form = Form();
        for (const State& st : fresh_) {
            QWidget* w = Find(st.name);
            if (w->testAttribute(Qt::WA_ForceDisabled) != st.forceDisabled)
                w->setEnabled(!st.forceDisabled);
            if (w->isHidden() != st.hidden)
                w->setHidden(st.hidden);
            // The window too: shown again after a restart hid it, it is placed afresh.
            if (w->pos() != st.pos)
                w->move(st.pos);
            if (auto* label = qobject_cast<QLabel*>(w)) {
                if (label->text() != st.caption)
                    label->setText(st.caption);
            } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
                // Also clears the undo history and the modified flag.
                if (edit->text() != st.caption || edit->isModified() || edit->isUndoAvailable() ||
                    edit->isRedoAvailable() || edit->hasSelectedText())
                    edit->setText(st.caption);
            } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
                // The one checked option unchecks the others.
                if (st.checked && !button->isChecked())
                    button->setChecked(true);
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                if (group->title() != st.caption)
                    group->setTitle(st.caption);
            } else if (auto* box = qobject_cast<ListBox*>(w)) {
                if (box->count() != 0)
                    box->Model().Clear();
            }
        }
        const QSize outer = freshOuterSize_.toSize();
        form.SetOuterSizeTwips(outer.width(), outer.height());
        if (QWidget* focus = freshFocus_.isEmpty() ? nullptr : Find(freshFocus_))
            focus->setFocus();

        h.app->RenewModules();
        // After the modules: the Passport module that goes abandons its
        // request on the client it was given.
        h.http = fakes::Http{};
        // The rest of the posted work, then the deferred deletes, as an event
        // loop would: sendPostedEvents() alone leaves deleteLater() undone.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    static QByteArray Difference(const QByteArray& a, const QByteArray& b)
    {
        const QByteArrayList la = a.split('\n'), lb = b.split('\n');
        QByteArray out;
        for (qsizetype i = 0; i < std::max(la.size(), lb.size()); ++i) {
            const QByteArray x = i < la.size() ? la[i] : QByteArray("(none)");
            const QByteArray y = i < lb.size() ? lb[i] : QByteArray("(none)");
            if (x != y)
                out += "\n  fresh: " + x + "\n  now:   " + y;
        }
        return out;
    }

    const char* target_;
    std::unique_ptr<fakes::Harness> h_;
    std::vector<State> fresh_;
    QString freshFocus_;  // its object name
    QVariant freshOuterSize_;
    QMap<QString, QString> freshSettings_;
    QByteArray freshText_;
    quint64 freshHash_ = 0;
    bool used_ = false;
};

}  // namespace fuzzsupport
