// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

// The start-up floor: a plain Qt window built like the program, with one
// label and one line edit showing text, so that it pays for the fonts as the
// login window does.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>

int main(int argc, char** argv)
{
    int toolkitArgc = argc > 0 ? 1 : 0;
    QApplication application(toolkitArgc, argv);
    QWidget window;
    QLabel label(QStringLiteral("Email:"), &window);
    QLineEdit edit(QStringLiteral("someone@example.com"), &window);
    edit.move(0, label.sizeHint().height());
    window.show();
    return application.exec();
}
