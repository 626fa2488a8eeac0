/*
 * Keeps a bounded list of failures in one shared object and tells listeners through changed() when
 * the list or the verbosity moves. log() appends at the end, while entries() hands out a reversed
 * copy that asText() turns into text. init() restores the stored verbosity and setVerbosity()
 * stores a new one. The verbosity does not filter what log() keeps.
 */
#include "core/diagnostics/error_log.h"

#include "platform/preferences/preferences.h"

namespace kelvanto {

namespace {
const QString kVerbosityKey = QStringLiteral("error_verbosity");
}

QString errorVerbosityName(ErrorVerbosity v) {
    switch (v) {
        case ErrorVerbosity::silent: return QStringLiteral("silent");
        case ErrorVerbosity::normal: return QStringLiteral("normal");
        case ErrorVerbosity::verbose: return QStringLiteral("verbose");
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return QStringLiteral("normal");
}

QString ErrorEntry::oneLine() const {
    QString s = source;
    if (statusCode && *statusCode != 0) s += QStringLiteral(" [") + QString::number(*statusCode) + QLatin1Char(']');
    return s + QStringLiteral(" — ") + message;
}

ErrorLog& ErrorLog::instance() {
    static ErrorLog log;
    return log;
}

void ErrorLog::resetForTests() {
    auto& l = instance();
    l.m_entries.clear();
    l.m_verbosity = ErrorVerbosity::normal;
}

void ErrorLog::init() {
    // With nothing stored the current verbosity stays as it is.
    if (!Preferences::contains(kVerbosityKey)) return;
    const QString name = Preferences::string(kVerbosityKey);
    // Set first so that a stored name matching none of the three ends up as normal.
    m_verbosity = ErrorVerbosity::normal;
    for (ErrorVerbosity v : {ErrorVerbosity::silent, ErrorVerbosity::normal, ErrorVerbosity::verbose})
        if (errorVerbosityName(v) == name) m_verbosity = v;
}

void ErrorLog::log(const QString& message, const std::optional<QString>& detail, const QString& source,
                   std::optional<int> statusCode, bool handled) {
    m_entries.append(ErrorEntry{QDateTime::currentDateTime(), source, message, statusCode, detail, handled});
    // The oldest entries sit at the front and go first: with 301 entries, one is removed.
    if (m_entries.size() > maxEntries) m_entries.remove(0, m_entries.size() - maxEntries);
    emit changed();
}

QList<ErrorEntry> ErrorLog::entries() const {
    QList<ErrorEntry> out;
    out.reserve(m_entries.size());
    for (auto it = m_entries.crbegin(); it != m_entries.crend(); ++it) out.append(*it);
    return out;
}

void ErrorLog::clear() {
    m_entries.clear();
    emit changed();
}

QString ErrorLog::asText() const {
    QStringList blocks;
    // Follows entries(), so the newest failure comes first in the text; a detail goes on an
    // indented line of its own.
    for (const ErrorEntry& e : entries()) {
        QString block = e.time.toString(Qt::ISODateWithMs) + QStringLiteral("  ") + e.oneLine();
        if (e.detail) block += QStringLiteral("\n    ") + *e.detail;
        blocks.append(block);
    }
    return blocks.join(QLatin1Char('\n'));
}

void ErrorLog::setVerbosity(ErrorVerbosity v) {
    m_verbosity = v;
    // Listeners run before the preference is written, so they should read verbosity() and not the
    // stored text.
    emit changed();
    Preferences::setString(kVerbosityKey, errorVerbosityName(v));
}

}  // namespace kelvanto

#include "moc_error_log.cpp"
