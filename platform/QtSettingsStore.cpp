// SPDX-FileCopyrightText: 2026 Brisvane developers
// SPDX-License-Identifier: MIT

#include "platform/QtSettingsStore.h"

#include <QSettings>

namespace platform {

QString QtSettingsStore::Read(const QString& app, const QString& section, const QString& key,
                              const QString& fallback)
{
    // A fresh QSettings on each call, named by app alone; the key is the section and the key
    // joined by a slash.
    QSettings settings(app, app);
    return settings.value(section + QLatin1Char('/') + key, fallback).toString();
}

void QtSettingsStore::Write(const QString& app, const QString& section, const QString& key,
                            const QString& value)
{
    QSettings settings(app, app);
    settings.setValue(section + QLatin1Char('/') + key, value);
    // sync writes the value out before Write returns, not when settings is destroyed.
    settings.sync();
}

}  // namespace platform
