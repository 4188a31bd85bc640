// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/Platform.h"

namespace platform {

class OsProcessControl : public ProcessControl {
public:
    QString ExecutableDir() const override;
    QString ExecutableFileName() const override;
    bool FileExists(const QString& path) const override;
    void StartDetached(const QString& path) override;
    [[noreturn]] void EndNow() override;
};

}  // namespace platform
