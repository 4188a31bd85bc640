// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/OsProcessControl.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include <cstdio>
#include <unistd.h>

namespace platform {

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
