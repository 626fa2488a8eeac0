#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <optional>

namespace kelvanto {

enum class ErrorVerbosity { silent, normal, verbose };

QString errorVerbosityName(ErrorVerbosity v);

struct ErrorEntry {
    QDateTime time;
    QString source;
    QString message;
    std::optional<int> statusCode;
    std::optional<QString> detail;
    bool handled = true;

    // "API [401] — Not signed in"; no bracketed code for status 0 or none.
    QString oneLine() const;
};

// The in-memory feed of failures (backend calls, toolkit reports, uncaught errors); at most 300
// entries, never written to disk. Only the verbosity is remembered, as "error_verbosity".
class ErrorLog : public QObject {
    Q_OBJECT
public:
    static constexpr int maxEntries = 300;
    static ErrorLog& instance();
    // Tests: forget every entry and the verbosity.
    static void resetForTests();

    void init();
    void log(const QString& message, const std::optional<QString>& detail, const QString& source,
             std::optional<int> statusCode = std::nullopt, bool handled = true);
    // Newest first.
    QList<ErrorEntry> entries() const;
    void clear();
    QString asText() const;
    ErrorVerbosity verbosity() const { return m_verbosity; }
    void setVerbosity(ErrorVerbosity v);

signals:
    void changed();

private:
    ErrorLog() = default;
    QList<ErrorEntry> m_entries;  // oldest first
    ErrorVerbosity m_verbosity = ErrorVerbosity::normal;
};

}  // namespace kelvanto
