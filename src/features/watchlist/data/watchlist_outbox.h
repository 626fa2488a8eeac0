#pragma once

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariant>

#include <optional>

namespace kelvanto {

// One watch-list change still owed to the backend.
struct WatchlistChange {
    enum class Kind { put, bulk, remove, validated };
    qint64 seq = 0;
    Kind kind = Kind::put;
    QString companyNumber;  // empty for bulk
    QJsonValue body;        // what is sent
    // The mirror maps after the change and before it (null when there was none). For bulk both
    // are maps from company number to such a map.
    QVariant after;
    QVariant before;
    // How often it was sent before. A change sent once may have reached the backend with its
    // answer lost on the way.
    int attempts = 0;

    // The company numbers the change concerns.
    QStringList companyNumbers() const;
};

// Watch-list changes the backend has not taken yet, kept in their own SQLite file beside the
// boxes so they survive a restart, and replayed in the order they were made.
class WatchlistOutbox {
public:
    explicit WatchlistOutbox(QString filePath);
    ~WatchlistOutbox();
    WatchlistOutbox(const WatchlistOutbox&) = delete;
    WatchlistOutbox& operator=(const WatchlistOutbox&) = delete;

    const QString& filePath() const { return m_path; }
    // Throws BoxStoreError when the file cannot be written.
    qint64 append(WatchlistChange change);
    std::optional<WatchlistChange> first() const;
    QList<WatchlistChange> all() const;
    void remove(qint64 seq);
    // Counted before each send, so a reply lost on the way (or a closed program) still counts.
    void markAttempted(qint64 seq);
    int size() const;
    bool isEmpty() const { return size() == 0; }
    // Whether a change made after `seq` concerns the same company.
    bool hasLaterChangeFor(const QString& companyNumber, qint64 seq) const;

private:
    void open();
    QString m_path;
    QString m_connection;
};

}  // namespace kelvanto
