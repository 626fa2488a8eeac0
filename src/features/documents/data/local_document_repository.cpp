#include "features/documents/data/local_document_repository.h"

#include "core/api/api_path.h"
#include "core/cache/hive_boxes.h"
#include "core/util/clock.h"
#include "core/util/qstr.h"
#include "features/company/data/company_repository.h"
#include "platform/file_opener/file_opener.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace kelvanto {

namespace {

// Creates the folder (and its parents) for this user alone; refuses a folder that is a link.
void ensurePrivateFolder(const QString& path, bool ownerOnly) {
    const QFileInfo info(path);
    if (info.isSymLink()) throw DocumentError(S("The folder %1 is a link; nothing was written.").arg(path));
    if (!info.exists() && !QDir().mkpath(path))
        throw DocumentError(S("The folder %1 could not be created.").arg(path));
    if (ownerOnly)
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Writes the whole file or nothing, replacing a file of that name but never writing through a
// link someone put there.
void writeWhole(const QString& path, const QByteArray& bytes) {
    const QFileInfo existing(path);
    if (existing.isSymLink() && !QFile::remove(path))
        throw DocumentError(S("The file %1 is a link and could not be replaced.").arg(path));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DocumentError(S("The file %1 could not be written: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw DocumentError(S("The file %1 could not be written: %2").arg(path, file.errorString()));
}

}  // namespace

QString savedToDeviceText(const QString& path) {
    if (path.isEmpty()) return S("Saved to this device.");
    return S("Saved to this device: %1").arg(QDir::toNativeSeparators(path));
}

LocalDocumentRepository::LocalDocumentRepository(ApiClient& api, QObject* parent)
    : QObject(parent), m_api(api) {}

QString LocalDocumentRepository::documentsFolder() const {
    if (!m_documentsFolder.isEmpty()) return m_documentsFolder;
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString LocalDocumentRepository::viewFolder() const {
    if (!m_viewFolder.isEmpty()) return m_viewFolder;
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + S("/viewed_documents");
}

QString LocalDocumentRepository::cleanPdfName(const QString& name) {
    static const QRegularExpression unsafe(S("[^A-Za-z0-9 _.-]"));
    QString cleaned = QString(name).replace(unsafe, S("_"));
    if (!cleaned.toLower().endsWith(S(".pdf"))) cleaned += S(".pdf");
    return cleaned;
}

bool LocalDocumentRepository::isSafeDocumentId(const QString& documentId) {
    static const QRegularExpression safe(S("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
    return safe.match(documentId).hasMatch();
}

QList<StoredDocument> LocalDocumentRepository::forCompany(const QString& companyNumber) const {
    QList<StoredDocument> out;
    for (const auto& [key, stored] : HiveBoxes::documentsBox().entries()) {
        const StoredDocument d = StoredDocument::fromMap(asStringKeyedMap(stored));
        if (d.companyNumber == companyNumber) out.append(d);
    }
    std::stable_sort(out.begin(), out.end(), [](const StoredDocument& a, const StoredDocument& b) {
        return a.downloadedAt > b.downloadedAt;
    });
    return out;
}

QCoro::Task<QByteArray> LocalDocumentRepository::fetchPdf(QString documentId) {
    const QString path = apiPath({S("documents"), documentId, S("pdf")});
    const QByteArray bytes = co_await m_api.getBytes(path);
    if (!bytes.startsWith("%PDF-")) throw DocumentError(S("The server did not send a PDF document."));
    co_return bytes;
}

QCoro::Task<StoredDocument> LocalDocumentRepository::download(QString companyNumber, FilingItem filing) {
    if (!filing.hasDocument()) throw DocumentError(S("This filing has no downloadable document."));
    const QString documentId = *filing.documentId;
    // Checked before anything is fetched: both become parts of a file path.
    if (!isValidCompanyNumber(companyNumber))
        throw DocumentError(
            S("\"%1\" is not a company number; nothing was saved.").arg(companyNumber.left(40)));
    if (!isSafeDocumentId(documentId))
        throw DocumentError(S("The filing's document id cannot be used as a file name; nothing was saved."));

    QPointer<LocalDocumentRepository> self(this);
    const QByteArray bytes = co_await fetchPdf(documentId);
    if (!self) throw DocumentError(S("The program is closing; nothing was saved."));

    const SavedPdf saved = savePdfImpl(bytes, companyNumber, documentId);
    StoredDocument record;
    record.documentId = documentId;
    record.companyNumber = companyNumber;
    record.description = filing.description;
    record.category = filing.category;
    record.filingDate = filing.date;
    record.localPath = saved.path;
    record.sizeBytes = saved.sizeBytes;
    record.downloadedAt = Clock::now();
    HiveBoxes::documentsBox().put(documentId, record.toMap());
    co_return record;
}

QCoro::Task<void> LocalDocumentRepository::view(FilingItem filing) {
    if (!filing.hasDocument()) throw DocumentError(S("This filing has no viewable document."));
    QPointer<LocalDocumentRepository> self(this);
    const QByteArray bytes = co_await fetchPdf(*filing.documentId);
    if (!self) co_return;
    QString name = filing.description.trimmed();
    if (name.isEmpty()) name = filing.type.value_or(QString());
    if (name.isEmpty()) name = S("filing");
    // Many filings share a description ("Full accounts"): the document id keeps one from
    // overwriting another while it is open.
    name += S(" ") + *filing.documentId;
    openPdfImpl(bytes, name);
}

SavedPdf LocalDocumentRepository::savePdfImpl(const QByteArray& bytes, const QString& companyNumber,
                                              const QString& documentId) const {
    auto usable = [](const QString& part) {
        return !part.isEmpty() && part != S(".") && part != S("..") && !part.contains(QLatin1Char('/')) &&
               !part.contains(QLatin1Char('\\'));
    };
    if (!usable(companyNumber) || !isValidCompanyNumber(companyNumber))
        throw DocumentError(
            S("\"%1\" is not a company number; nothing was saved.").arg(companyNumber.left(40)));
    if (!usable(documentId) || !isSafeDocumentId(documentId))
        throw DocumentError(S("The filing's document id cannot be used as a file name; nothing was saved."));

    const QString root = documentsFolder();
    const QString base = root + S("/documents");
    const QString folder = base + QLatin1Char('/') + companyNumber;
    ensurePrivateFolder(base, false);
    ensurePrivateFolder(folder, false);
    const QString path = folder + QLatin1Char('/') + documentId + S(".pdf");
    writeWhole(path, bytes);
    return SavedPdf{path, bytes.size(), true};
}

QString LocalDocumentRepository::openPdfImpl(const QByteArray& bytes, const QString& fileName) const {
    const QString folder = viewFolder();
    ensurePrivateFolder(folder, true);
    const QString path = folder + QLatin1Char('/') + cleanPdfName(fileName);
    writeWhole(path, bytes);
    FileOpener& opener = m_opener ? *m_opener : FileOpener::system();
    if (!opener.openFile(path))
        throw DocumentError(S("No program on this computer opens PDF files. The PDF is at %1")
                                .arg(QDir::toNativeSeparators(path)));
    return path;
}

}  // namespace kelvanto

#include "moc_local_document_repository.cpp"
