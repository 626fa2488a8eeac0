#include "platform/preferences/preferences.h"

namespace kelvanto {

namespace {
std::unique_ptr<QSettings>& instance() {
    static std::unique_ptr<QSettings> s;
    return s;
}
}  // namespace

QSettings& Preferences::store() {
    auto& s = instance();
    if (!s) s = std::make_unique<QSettings>(QStringLiteral("Kelvanto"), QStringLiteral("Kelvanto"));
    return *s;
}

void Preferences::useFile(const QString& path) {
    auto& s = instance();
    if (path.isEmpty())
        s.reset();
    else
        s = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

QString Preferences::string(const QString& key, const QString& fallback) {
    const QVariant v = store().value(key);
    return v.isValid() ? v.toString() : fallback;
}

bool Preferences::boolean(const QString& key, bool fallback) {
    const QVariant v = store().value(key);
    if (!v.isValid()) return fallback;
    // INI files hand booleans back as the texts "true"/"false".
    if (v.typeId() == QMetaType::QString) return v.toString() == QLatin1String("true");
    return v.toBool();
}

QStringList Preferences::stringList(const QString& key) { return store().value(key).toStringList(); }

void Preferences::setString(const QString& key, const QString& value) {
    store().setValue(key, value);
    store().sync();
}

void Preferences::setBool(const QString& key, bool value) {
    store().setValue(key, value);
    store().sync();
}

void Preferences::setStringList(const QString& key, const QStringList& value) {
    store().setValue(key, value);
    store().sync();
}

void Preferences::remove(const QString& key) {
    store().remove(key);
    store().sync();
}

}  // namespace kelvanto
