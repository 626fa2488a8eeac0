#include "features/documents/documents_screen.h"

#include "core/api/api_exception.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/company/data/backend_company_repository.h"
#include "features/documents/data/local_document_repository.h"
#include "features/documents/widgets/document_row.h"
#include "features/documents/widgets/page_choice_dialog.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelvanto {

using namespace velmora;

namespace {

const QString kDocumentsSource = QStringLiteral("Documents");

bool isObjectMap(const QVariant& v) {
    return v.typeId() == QMetaType::QVariantMap || v.typeId() == QMetaType::QVariantHash;
}

// The reading stored for a document, when there is one that can be read.
std::optional<AccountsSummary> storedReading(const QString& documentId) {
    const QVariant stored = HiveBoxes::parsedAccountsBox().get(documentId);
    if (!isObjectMap(stored)) return std::nullopt;
    const QVariantMap entry = asStringKeyedMap(stored);
    const QVariant summary =
        entry.contains(QStringLiteral("summary")) ? entry.value(QStringLiteral("summary")) : stored;
    if (!isObjectMap(summary)) return std::nullopt;
    try {
        return AccountsSummary::fromMap(asStringKeyedMap(summary));
    } catch (const std::exception&) {
        return std::nullopt;  // a damaged reading counts as none
    }
}

}  // namespace

HelpContent DocumentsScreen::helpContent() {
    return HelpContent{
        QStringLiteral("Accounts documents"),
        {{QStringLiteral("What this is"),
          QStringLiteral(
              "The company’s accounts filed at Companies House. Tap View to open a PDF, or Download to "
              "save a copy.")},
         {QStringLiteral("View vs Download"),
          QStringLiteral(
              "View opens the PDF (in a new browser tab on the web, or your device’s PDF viewer on "
              "mobile/desktop). Download saves a copy — to your device on mobile/desktop, or via your "
              "browser’s downloads on the web.")},
         {QStringLiteral("Parse figures"),
          QStringLiteral(
              "For accounts that aren’t machine-readable (older or scanned filings), tap “Parse figures”. "
              "Because "
              "these PDFs can be long, the app asks where the accounts start and how many pages they cover — "
              "open "
              "the PDF, find the page headed “Statement of Profit and Loss”, “Income statement” or “Balance "
              "sheet”, enter that start page and the number of pages the accounts span (usually 2–4). The "
              "app "
              "reads just those pages (about 15 seconds), and the figures appear in the company’s Accounts "
              "summary marked “~ est.” because they were read from the PDF rather than tagged data.")},
         {QStringLiteral("If the figures don’t come through"),
          QStringLiteral(
              "If nothing is found on the page you gave, the accounts may start on a different page — "
              "try the page before or after. The heading “Statement of Profit and Loss for the year "
              "ended…” is the most reliable marker.")},
         {QStringLiteral("Parsed once, kept"),
          QStringLiteral(
              "A filing you’ve parsed shows a green “Parsed” marker and its figures stay in the "
              "Accounts summary — even after closing the app. Tap the “Parsed” marker to read it again "
              "if the figures looked wrong.")}}};
}

QString DocumentsScreen::friendlyFailure(const QString& prefix, const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const ApiException& e) {
        switch (e.statusCode()) {
            case 0:
                return QStringLiteral("Couldn’t reach the server — check your connection and retry.");
            case 404:
                return QStringLiteral("That document isn’t available from Companies House.");
            case 429:
                return QStringLiteral(
                    "Companies House is busy right now (its rate limit) — wait a minute or two and try "
                    "again.");
            default:
                return prefix + QStringLiteral(": ") + e.message();
        }
    } catch (...) {
    }
    return prefix + QStringLiteral(": ") + errorText(failure);
}

DocumentsScreen::DocumentsScreen(QPointer<LocalDocumentRepository> documents,
                                 QPointer<BackendCompanyRepository> companies, QString companyNumber,
                                 QWidget* parent)
    : QWidget(parent),
      m_documents(std::move(documents)),
      m_companies(std::move(companies)),
      m_companyNumber(std::move(companyNumber)) {
    setObjectName(QStringLiteral("documentsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new TopBar(QStringLiteral("Accounts documents"), this);
    auto* back = makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 24);
    back->setObjectName(QStringLiteral("backButton"));
    connect(back, &QToolButton::clicked, this, &DocumentsScreen::leave);
    m_topBar->setLeading(back);
    auto* refresh = makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 22, m_topBar);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(refresh, &QToolButton::clicked, this, &DocumentsScreen::reload);
    m_topBar->addAction(refresh);
    m_topBar->addAction(new HelpButton(helpContent(), m_topBar));
    column->addWidget(m_topBar);

    m_view = new StateView(this);
    column->addWidget(m_view, 1);

    // The keyboard's and the mouse's "back" leave the same way as the bar's button.
    auto* backKey = new QShortcut(QKeySequence::Back, this);
    backKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(backKey, &QShortcut::activated, this, &DocumentsScreen::leave);

    render();
}

void DocumentsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &DocumentsScreen::reload);
}

void DocumentsScreen::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::BackButton) {
        leave();
        return;
    }
    QWidget::mousePressEvent(event);
}

void DocumentsScreen::leave() {
    if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
}

void DocumentsScreen::reload() {
    spawn(load(), kDocumentsSource);
}

std::optional<AccountsSummary> DocumentsScreen::joinedReadings() const {
    if (m_readings.isEmpty()) return std::nullopt;
    AccountsSummary joined = m_readings.first().second;
    for (qsizetype i = 1; i < m_readings.size(); ++i) joined = joined.mergeWith(m_readings.at(i).second);
    return joined;
}

QList<QString> DocumentsScreen::readingIds() const {
    QList<QString> ids;
    for (const auto& entry : m_readings) ids.append(entry.first);
    return ids;
}

QList<DocumentRow*> DocumentsScreen::rows() const {
    QList<DocumentRow*> out;
    if (!m_filings) return out;
    for (const FilingItem& f : *m_filings)
        if (DocumentRow* row = m_rows.value(f.documentId.value_or(QString()))) out.append(row);
    return out;
}

void DocumentsScreen::putReading(const QString& documentId, const AccountsSummary& summary) {
    // A reading read again keeps its place: the order is the order readings were first held.
    for (auto& entry : m_readings) {
        if (entry.first == documentId) {
            entry.second = summary;
            emit readingsChanged();
            return;
        }
    }
    m_readings.append({documentId, summary});
    emit readingsChanged();
}

QSet<QString> DocumentsScreen::savedIds() const {
    QSet<QString> ids;
    if (!m_documents) return ids;
    for (const StoredDocument& d : m_documents->forCompany(m_companyNumber)) ids.insert(d.documentId);
    return ids;
}

QCoro::Task<void> DocumentsScreen::load() {
    QPointer<DocumentsScreen> self(this);
    const quint64 generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();

    std::optional<QList<FilingItem>> filings;
    std::exception_ptr failure;
    try {
        if (!m_companies) throw std::runtime_error("The company data service has closed.");
        filings = co_await m_companies->filingHistory(m_companyNumber);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation) co_return;

    if (failure) {
        m_error = failure;  // the readings gathered so far stay
    } else {
        QList<FilingItem> kept;
        for (const FilingItem& f : *filings)
            if (f.category == QStringLiteral("accounts") && f.hasDocument()) kept.append(f);
        const QSet<QString> parsed = m_companies ? m_companies->parsedDocumentIds() : QSet<QString>();
        for (const FilingItem& f : kept) {
            const QString id = *f.documentId;
            if (!parsed.contains(id)) continue;
            if (const std::optional<AccountsSummary> reading = storedReading(id)) putReading(id, *reading);
        }
        m_saved = savedIds();
        m_filings = kept;
    }
    m_loading = false;
    render();
    emit loadFinished();
}

void DocumentsScreen::render() {
    // A reload keeps the documents shown (a note says when it waits or failed); the spinner and
    // the error face are only for a first read.
    if (m_loading) {
        m_view->showReloading();
        return;
    }
    if (m_error) {
        m_view->showReloadFailed(m_error, [this] { reload(); });
        return;
    }
    if (!m_filings || m_filings->isEmpty()) {
        m_rows.clear();
        auto* empty = new EmptyState(
            QStringLiteral("folder_off"), QStringLiteral("No accounts documents"),
            QStringLiteral(
                "This company has no accounts filings with a downloadable document at Companies House."));
        empty->setObjectName(QStringLiteral("documentsEmpty"));
        m_view->showEmpty(empty);
        return;
    }
    m_view->showContent(buildList(*m_filings));
}

QWidget* DocumentsScreen::buildList(const QList<FilingItem>& filings) {
    m_rows.clear();
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("documentsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget(scroll);
    inner->setProperty("velmoraTransparent", true);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(8, 8, 8, 8);
    col->setSpacing(0);
    for (qsizetype i = 0; i < filings.size(); ++i) {
        if (i > 0) col->addWidget(makeDivider(inner));
        const FilingItem& filing = filings.at(i);
        auto* row = new DocumentRow(filing, inner);
        const QString id = row->documentId();
        m_rows.insert(id, row);
        connect(row, &DocumentRow::readRequested, this,
                [this, filing] { spawn(readFiling(filing), kDocumentsSource); });
        connect(row, &DocumentRow::viewRequested, this,
                [this, filing] { spawn(viewFiling(filing), kDocumentsSource); });
        connect(row, &DocumentRow::downloadRequested, this,
                [this, filing] { spawn(downloadFiling(filing), kDocumentsSource); });
        col->addWidget(row);
        refreshRow(id);
    }
    col->addStretch(1);
    scroll->setWidget(inner);
    return scroll;
}

void DocumentsScreen::refreshRow(const QString& documentId) {
    DocumentRow* row = m_rows.value(documentId);
    if (!row) return;
    bool parsed = false;
    for (const auto& entry : m_readings) parsed = parsed || entry.first == documentId;
    row->setMarks(m_busy.contains(documentId), m_reading.contains(documentId), parsed,
                  m_saved.contains(documentId));
}

QCoro::Task<void> DocumentsScreen::readFiling(FilingItem filing) {
    QPointer<DocumentsScreen> self(this);
    const QString id = filing.documentId.value_or(QString());
    if (id.isEmpty() || m_reading.contains(id)) co_return;
    const auto viewFromDialog = [self, filing] {
        if (self) spawn(self->viewFiling(filing), kDocumentsSource);
    };

    std::optional<PageChoice> choice = co_await askPageChoice(this, viewFromDialog);
    while (self && choice) {
        m_reading.insert(id);
        refreshRow(id);
        std::optional<AccountsSummary> summary;
        std::exception_ptr failure;
        try {
            if (!m_companies) throw std::runtime_error("The company data service has closed.");
            ParseAccountsOptions options;
            options.fromPage = choice->startPage;
            options.pageCount = choice->pages;
            summary = co_await m_companies->parseDocumentAccounts(m_companyNumber, id, options);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) co_return;
        if (failure) {
            showSnack(this, friendlyFailure(QStringLiteral("Parse failed"), failure));
            break;
        }
        if (summary->available && !summary->periods.isEmpty()) {
            putReading(id, *summary);
            SnackOptions shortly;
            shortly.durationMs = 4000;
            showSnack(this, QStringLiteral("Figures read — they’ll show in the Accounts summary."), shortly);
            break;
        }
        if (summary->note && !summary->note->trimmed().isEmpty()) {
            SnackOptions longer;
            longer.durationMs = 8000;
            showSnack(this, *summary->note, longer);
            break;
        }
        // Nothing found and no reason given: most likely the wrong pages, so ask again.
        choice = co_await askPageChoice(this, viewFromDialog);
    }
    if (!self) co_return;
    m_reading.remove(id);
    refreshRow(id);
    emit documentActionFinished(id);
}

QCoro::Task<void> DocumentsScreen::viewFiling(FilingItem filing) {
    QPointer<DocumentsScreen> self(this);
    const QString id = filing.documentId.value_or(QString());
    m_busy.insert(id);
    refreshRow(id);
    std::exception_ptr failure;
    try {
        if (!m_documents) throw std::runtime_error("The documents service has closed.");
        co_await m_documents->view(filing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // It may name where the PDF is: it stays until closed, so the path can be read.
    if (failure)
        showSnack(this, friendlyFailure(QStringLiteral("Could not open PDF"), failure),
                  velmora::lastingSnack());
    m_busy.remove(id);
    refreshRow(id);
    emit documentActionFinished(id);
}

QCoro::Task<void> DocumentsScreen::downloadFiling(FilingItem filing) {
    QPointer<DocumentsScreen> self(this);
    const QString id = filing.documentId.value_or(QString());
    m_busy.insert(id);
    refreshRow(id);
    std::exception_ptr failure;
    QString savedPath;
    try {
        if (!m_documents) throw std::runtime_error("The documents service has closed.");
        const StoredDocument stored = co_await m_documents->download(m_companyNumber, filing);
        savedPath = stored.localPath;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        showSnack(this, friendlyFailure(QStringLiteral("Download failed"), failure));
    } else {
        m_saved.insert(id);
        showSnack(this, savedToDeviceText(savedPath), velmora::lastingSnack());
    }
    m_busy.remove(id);
    refreshRow(id);
    emit documentActionFinished(id);
}

QCoro::Task<std::optional<AccountsSummary>> openDocumentsScreen(QWidget* context,
                                                                QPointer<LocalDocumentRepository> documents,
                                                                QPointer<BackendCompanyRepository> companies,
                                                                QString companyNumber) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) co_return std::nullopt;
    auto* screen = new DocumentsScreen(std::move(documents), std::move(companies), std::move(companyNumber));
    // Kept up to date while the screen lives, so the answer is ready whichever way it leaves.
    auto result = std::make_shared<std::optional<AccountsSummary>>();
    QObject::connect(screen, &DocumentsScreen::readingsChanged, screen,
                     [screen, result] { *result = screen->joinedReadings(); });
    co_await nav->pushAndWait(screen);
    std::optional<AccountsSummary> joined = *result;
    co_return joined;
}

}  // namespace kelvanto

#include "moc_documents_screen.cpp"
