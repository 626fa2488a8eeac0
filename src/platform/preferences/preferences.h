#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include <memory>

namespace kelvanto {

// Per-user choices (text, boolean and text-list values) kept on this computer.
// Never holds secrets: tokens live in TokenStore.
class Preferences {
public:
    static QSettings& store();
    // Redirects the store to an INI file (tests, benchmarks); an empty path restores the default.
    static void useFile(const QString& path);

    static bool contains(const QString& key) { return store().contains(key); }
    static QString string(const QString& key, const QString& fallback = {});
    static bool boolean(const QString& key, bool fallback = false);
    static QStringList stringList(const QString& key);
    static void setString(const QString& key, const QString& value);
    static void setBool(const QString& key, bool value);
    static void setStringList(const QString& key, const QStringList& value);
    static void remove(const QString& key);
};

}  // namespace kelvanto
