// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#pragma once

#include "platform/Platform.h"

namespace platform {

// The per-user settings store on QSettings: organisation and application are
// both the application name, the section is a group.
class QtSettingsStore : public SettingsStore {
public:
    QString Read(const QString& app, const QString& section, const QString& key,
                 const QString& fallback) override;
    void Write(const QString& app, const QString& section, const QString& key,
               const QString& value) override;
};

}  // namespace platform
