#pragma once

#include "core/api/api_client.h"
#include "features/company/data/company_models.h"
#include "features/documents/data/stored_document.h"

#include <QObject>

namespace kelvanto {

class FileOpener;

// The message after a download: where the copy went, so the user can find it.
QString savedToDeviceText(const QString& path);

class DocumentRepository {
public:
    virtual ~DocumentRepository() = default;
    // The company's downloaded documents, latest download first.
    virtual QList<StoredDocument> forCompany(const QString& companyNumber) const = 0;
    // Fetches the filing's PDF, saves it under the documents folder and records it.
    virtual QCoro::Task<StoredDocument> download(QString companyNumber, FilingItem filing) = 0;
    // Fetches the filing's PDF into the program's private folder and opens it.
    virtual QCoro::Task<void> view(FilingItem filing) = 0;
};

// Filing PDFs fetched from the backend: saved as
// "<documents folder>/documents/<company number>/<document id>.pdf" and recorded in the box
// "documents", or written to the program's private folder and opened with the default
// application. Files are written whole (QSaveFile), never through an existing link, and only
// when the bytes are a PDF.
class LocalDocumentRepository : public QObject, public DocumentRepository {
    Q_OBJECT
public:
    explicit LocalDocumentRepository(ApiClient& api, QObject* parent = nullptr);
    ApiClient& api() const { return m_api; }

    // Tests and settings: where the files go, and what opens them.
    void setDocumentsFolder(const QString& folder) { m_documentsFolder = folder; }
    void setViewFolder(const QString& folder) { m_viewFolder = folder; }
    void setFileOpener(FileOpener* opener) { m_opener = opener; }
    QString documentsFolder() const;  // the user's documents folder unless set
    QString viewFolder() const;       // a folder of the program's own data unless set

    QList<StoredDocument> forCompany(const QString& companyNumber) const override;
    QCoro::Task<StoredDocument> download(QString companyNumber, FilingItem filing) override;
    QCoro::Task<void> view(FilingItem filing) override;

    SavedPdf savePdfImpl(const QByteArray& bytes, const QString& companyNumber,
                         const QString& documentId) const;
    // Returns the written file's path.
    QString openPdfImpl(const QByteArray& bytes, const QString& fileName) const;

    // "[^A-Za-z0-9 _.-]" becomes "_", and ".pdf" is added unless the name already ends so.
    static QString cleanPdfName(const QString& name);
    // A document id usable as one file name: letters, digits, "_", "-" and inner ".", at most 128.
    static bool isSafeDocumentId(const QString& documentId);

private:
    QCoro::Task<QByteArray> fetchPdf(QString documentId);

    ApiClient& m_api;
    QString m_documentsFolder;
    QString m_viewFolder;
    FileOpener* m_opener = nullptr;
};

}  // namespace kelvanto
