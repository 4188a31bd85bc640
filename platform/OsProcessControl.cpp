// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/OsProcessControl.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace platform {

void KeepMemoryPrivate()
{
    // An exec makes a process dumpable again; the next copy that the
    // program starts of itself runs this on its own.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // No core file either, whatever makes the process dumpable again: the
    // limit outlives an exec, so the next copy has it from its first
    // instruction, before it has run this.
    const rlimit none{0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
}

QString OsProcessControl::ExecutableDir() const { return QCoreApplication::applicationDirPath(); }

QString OsProcessControl::ExecutableFileName() const
{
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

bool OsProcessControl::FileExists(const QString& path) const { return QFileInfo(path).isFile(); }

void OsProcessControl::StartDetached(const QString& path)
{
    QProcess::startDetached(path, {});
}

void OsProcessControl::EndNow()
{
    std::fflush(nullptr);
    // No destructors, no window handlers: the process ends here.
    ::_exit(0);
}

}  // namespace platform
