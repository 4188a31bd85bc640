// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A signed-in program on fakes, ready for list lines.
#pragma once

#include "fakes/Fakes.h"
#include "lists/frmProg.h"
#include "lists/mdlContact.h"
#include "session/mdlProtocol.h"
#include "shell/ListBox.h"
#include "shell/frmMain.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>
#include <initializer_list>

// A collection's addresses, in its order.
inline std::vector<QByteArray> Addresses(const ContactStore& store, const RecordList& records)
{
    std::vector<QByteArray> addresses;
    for (size_t i = 0; i < records.size(); ++i)
        addresses.push_back(store.Address(records[i]).toByteArray());
    return addresses;
}

struct Contact {
    QByteArray address;
    int flags;
};

// The analysis runs on a worker: its end is an event of its own. True once
// the list panel shows, or the session has ended instead.
inline bool WaitForPanel(fakes::Harness& h)
{
    frmMain& form = h.app->Main();
    return QTest::qWaitFor([&] { return form.Control<QWidget>("picAll")->isVisibleTo(&form) || h.app->Protocol().Ending(); });
}

struct ListsFixture : ::testing::Test {
    explicit ListsFixture(int serverWaitSeconds = platform::Endpoints{}.serverWaitSeconds)
        : h({}, {QStringLiteral("messenger.test"), QStringLiteral("1863"), QStringLiteral("nexus.test"),
                 serverWaitSeconds})
    {
        h.Connected();
    }

    mdlContact& Contacts() { return h.app->Contact(); }
    ContactStore& Store() { return h.app->Contact().Store(); }
    std::vector<QByteArray> Addresses(const RecordList& records) { return ::Addresses(Store(), records); }
    frmMain& Form() { return h.app->Main(); }
    QString Status() { return Form().Control<QLabel>("lblProgress")->text(); }
    // The progress dialog, while one is up.
    frmProg* Progress() { return Form().findChild<frmProg*>(); }

    // The download: SYN, then one LST per contact, in one arrival.
    void Download(const std::vector<Contact>& contacts)
    {
        QByteArray text = "SYN 3 12 " + QByteArray::number(qsizetype(contacts.size())) + " 1\r\nGTC A\r\nBLP AL\r\n";
        for (const Contact& c : contacts)
            text += "LST " + c.address + " Friendly%20Name " + QByteArray::number(c.flags) + " 0\r\n";
        h.sock.Arrive(text);
    }
    // Download, then the server's answer to the presence change: the analysis
    // is under way, and its result not taken in yet, since the window's
    // thread has not run its event loop since.
    void StartAnalysis(const std::vector<Contact>& contacts)
    {
        Download(contacts);
        h.sock.wire.clear();
        h.sock.Receive("CHG 4 HDN 0\r\n");
    }
    // The same, up to the list panel.
    void Analyse(const std::vector<Contact>& contacts)
    {
        StartAnalysis(contacts);
        WaitForPanel();
    }
    bool WaitForPanel() { return ::WaitForPanel(h); }

    // A click, then whatever it set going that is due now: removals going
    // out, the server's answers, the messages.
    static void Click(QAbstractButton* button)
    {
        button->click();
        fakes::Settle();
    }
    static void Select(ListBox* box, std::initializer_list<int> rows)
    {
        for (int row : rows)
            box->SetSelected(row, true);
    }
    static QStringList Entries(const ListBox* box)
    {
        QStringList out;
        for (int i = 0; i < box->count(); ++i)
            out.append(box->text(i));
        return out;
    }

    fakes::Harness h;
};

// Stale entries a..e on every list (addresses in mixed case, out of order),
// plus one entry that is not stale, so that the list sizes differ from the
// boxes: each box holds "xl-a@x", "xl-b@x", "xl-C@x", "xl-D@x", "xl-e@x" of
// six entries on its list.
inline std::vector<Contact> FiveStaleOnEveryList()
{
    std::vector<Contact> account;
    for (const char* a : {"e@x", "C@x", "a@x", "D@x", "b@x"}) {
        account.push_back({QByteArray("fl-") + a, 1});
        account.push_back({QByteArray("al-") + a, 2});
        account.push_back({QByteArray("bl-") + a, 4});
    }
    account.push_back({"keep@x", 1 | 2 | 4 | 8});
    return account;
}

// That account, with the list panel shown.
struct StaleOnEveryList : ListsFixture {
    StaleOnEveryList()
    {
        Analyse(FiveStaleOnEveryList());
        h.sock.wire.clear();
    }
};
