// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/Platform.h"

namespace platform {

// Makes the process non-dumpable, before any secret reaches its memory: a
// crash leaves no core file, and no other process of the same user may read
// its memory or trace it. The password typed at sign-in lives there. Screen
// readers are not affected: they ask the window over the accessibility bus.
void KeepMemoryPrivate();

class OsProcessControl : public ProcessControl {
public:
    QString ExecutableDir() const override;
    QString ExecutableFileName() const override;
    bool FileExists(const QString& path) const override;
    void StartDetached(const QString& path) override;
    [[noreturn]] void EndNow() override;
};

}  // namespace platform
