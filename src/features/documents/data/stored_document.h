#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace kelvanto {

// The record of one downloaded filing PDF, kept in the box "documents" under its document id.
struct StoredDocument {
    QString documentId;
    QString companyNumber;
    QString description;
    std::optional<QString> category;
    std::optional<QDate> filingDate;  // a calendar date
    QString localPath;
    qint64 sizeBytes = 0;
    QDateTime downloadedAt;  // 1 January 1970, local time, when unknown

    static StoredDocument fromMap(const QVariantMap& m);
    // "document_id", "company_number", "description", "category", "filing_date", "local_path",
    // "size_bytes", "downloaded_at"
    QVariantMap toMap() const;
    bool operator==(const StoredDocument&) const = default;
};

// What the file writer reports.
struct SavedPdf {
    QString path;
    qint64 sizeBytes = 0;
    bool saved = true;
};

// A document that cannot be fetched, checked or written: no document id, bytes that are not a
// PDF, an identifier that cannot be a file name, a folder or file that cannot be written.
class DocumentError : public std::runtime_error {
public:
    explicit DocumentError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

}  // namespace kelvanto
