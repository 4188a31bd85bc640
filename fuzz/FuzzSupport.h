// What every fuzz target here shares.
#pragma once

#include <QApplication>
#include <QString>

#include <cstdio>
#include <cstdlib>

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
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
}

}  // namespace fuzzsupport
