// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/QtUi.h"

#include "platform/Twips.h"

#include <QApplication>
#include <QMessageBox>

namespace platform {

MsgAnswer QtUi::MessageBox(const Message& message)
{
    // The box belongs to the modal window on top, else to the active window, else to the main one;
    // a destroyed main window leaves main_ null and the box without a parent.
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = QApplication::activeWindow();
    if (!parent)
        parent = main_;

    QMessageBox box(parent);
    box.setWindowTitle(message.title.isEmpty() ? QString::fromLatin1(kAppTitle) : message.title);
    QString text = message.text;
    // Windows line ends become single newlines; as plain text, any markup in the message is shown
    // as written.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (message.icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    if (message.buttons == MsgButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        // Enter answers Yes; Escape or closing the box answers No.
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    // Qt keeps the box at a fixed size of its own.
    twips::AcceptMaximised(&box);
    const int result = box.exec();
    // Any result other than Yes counts as No; an Ok box always answers Ok.
    if (message.buttons == MsgButtons::YesNo)
        return result == QMessageBox::Yes ? MsgAnswer::Yes : MsgAnswer::No;
    return MsgAnswer::Ok;
}

}  // namespace platform
