// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace {

// Qt 6.4's offscreen platform leaves two window hooks unimplemented and warns
// each time they are used: QWidget::setFixedSize on a shown window (the program
// keeps its outer size in twips that way) and QWidget::raise (the progress
// dialog). They say nothing about the program; any other warning is a fault.
bool OffscreenGap(const QString& message)
{
    return message == QLatin1String("This plugin does not support propagateSizeHints()")
        || message == QLatin1String("This plugin does not support raise()");
}

bool g_offscreen = false;
QtMessageHandler g_previous = nullptr;

void FailOnWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    g_previous(type, context, message);
    if (type != QtWarningMsg && type != QtCriticalMsg)
        return;
    if (g_offscreen && OffscreenGap(message))
        return;
    if (::testing::UnitTest::GetInstance()->current_test_info() == nullptr)
        std::abort();  // outside any test, as QT_FATAL_WARNINGS itself would
    ADD_FAILURE() << "Qt warning: " << message.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    // Test discovery runs this binary at build time, where there is no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    g_offscreen = qgetenv("QT_QPA_PLATFORM") == "offscreen";
    // Without a login session (CI, a root shell) there is no runtime folder and Qt
    // warns while starting; give the tests one of their own.
    std::optional<QTemporaryDir> runtimeDir;
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        runtimeDir.emplace();
        if (runtimeDir->isValid())
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir->path()));
    }
    // QT_FATAL_WARNINGS (CTest sets it) is honoured here rather than by Qt, so that
    // the offscreen platform's own gaps can pass and a warning fails the test it
    // happens in, by name.
    if (qEnvironmentVariableIntValue("QT_FATAL_WARNINGS") != 0) {
        qunsetenv("QT_FATAL_WARNINGS");
        g_previous = qInstallMessageHandler(FailOnWarning);
    }
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
