// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// A signed-in program on fakes, ready for list lines.
#pragma once

#include "fakes/Fakes.h"
#include "lists/mdlContact.h"
#include "session/mdlProtocol.h"
#include "shell/ListBox.h"
#include "shell/frmMain.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QPushButton>
#include <QRadioButton>
#include <gtest/gtest.h>

struct Contact {
    QByteArray address;
    int flags;
};

struct ListsFixture : ::testing::Test {
    ListsFixture()
    {
        h.Connected();
    }

    mdlContact& Contacts() { return h.app->Contact(); }
    ContactStore& Store() { return h.app->Contact().Store(); }
    frmMain& Form() { return h.app->Main(); }
    QString Status() { return Form().lblProgress->text(); }

    // The download: SYN, then one LST per contact, in one arrival.
    void Download(const std::vector<Contact>& contacts)
    {
        QByteArray text = "SYN 3 12 " + QByteArray::number(qsizetype(contacts.size())) + " 1\r\nGTC A\r\nBLP AL\r\n";
        for (const Contact& c : contacts)
            text += "LST " + c.address + " Friendly%20Name " + QByteArray::number(c.flags) + " 0\r\n";
        h.sock.Arrive(text);
    }
    // Download, then the server's answer to the presence change.
    void Analyse(const std::vector<Contact>& contacts)
    {
        Download(contacts);
        h.sock.wire.clear();
        h.sock.Arrive("CHG 4 HDN 0\r\n");
        WaitForPanel();
    }
    // The analysis runs on a worker: its end is an event of its own.
    bool WaitForPanel()
    {
        return QTest::qWaitFor([this] { return Form().picAll->isVisibleTo(&Form()) || h.app->Protocol().Ending(); });
    }
    // A click's removals go out and are answered from the event loop.
    bool WaitForAnswers()
    {
        return QTest::qWaitFor([this] { return !Form().Removing(); });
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
