#include "features/company/map_company_sheet.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/company_merge_repository.h"
#include "features/company/widgets/company_search_results.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelvanto {

namespace {

const QString kMapCompanySheetSource = QStringLiteral("MapCompanySheet");

// The match itself: the unverified record folded into the registered one.
QCoro::Task<void> mergeInto(WriteTicket ticket, QPointer<ApiClient> api, QString loser, QString winner) {
    if (!api) throw std::runtime_error("The backend is not available.");
    CompanyMergeRepository merges(*api);
    (void)co_await merges.merge(ticket, loser, winner, false);
}

CompanySheetDependencies& installedDependencies() {
    static CompanySheetDependencies deps;
    return deps;
}

QString countLines(const MergeCounts& counts) {
    QStringList lines;
    for (const auto& [kind, n] : counts)
        if (n > 0) lines.append(QStringLiteral("  -  ") + mergeKindCount(kind, n));
    return lines.join(QLatin1Char('\n'));
}

}  // namespace

CompanySheetDependencies CompanySheetDependencies::installed() {
    return installedDependencies();
}

void CompanySheetDependencies::install(CompanySheetDependencies dependencies) {
    installedDependencies() = std::move(dependencies);
}

bool isUnmappedCompany(const QString& companyNumber) {
    static const QRegularExpression unmapped(QStringLiteral("^XX\\d{8}$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return unmapped.match(companyNumber).hasMatch();
}

// ---- The sheet ----

MapCompanySheet::MapCompanySheet(CompanySheetDependencies dependencies, QString companyName,
                                 QString companyNumber, QWidget* context)
    : velmora::BottomSheet(context),
      m_deps(std::move(dependencies)),
      m_name(std::move(companyName)),
      m_number(std::move(companyNumber)) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("mapCompanySheet"));
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSearchDelayMs);

    // Three quarters of the window, so the results have room; the handle drags it up to 95 %.
    setResizable(0.75, 0.95);
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 4, 24, 16);
    col->setSpacing(10);
    col->addWidget(velmora::makeLabel(QStringLiteral("Find the real company"), TextStyle::titleLarge,
                                      "onSurface", body));
    const QString shownName = m_name.trimmed().isEmpty() ? QStringLiteral("This company") : m_name;
    auto* intro = velmora::makeLabel(
        shownName +
            QStringLiteral(" has no Companies House record. Search for it, and everything held against it "
                           "moves across."),
        TextStyle::bodySmall, "onSurfaceVariant", body);
    intro->setObjectName(QStringLiteral("mapIntro"));
    intro->setWordWrap(true);
    col->addWidget(intro);

    m_query = new QLineEdit(m_name, body);
    m_query->setObjectName(QStringLiteral("mapSearchField"));
    m_query->setPlaceholderText(QStringLiteral("Company name or number"));
    m_query->setAccessibleName(QStringLiteral("Company name or number"));
    m_query->setToolTip(QStringLiteral("Company name or number"));
    m_query->addAction(velmora::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_query->setMinimumHeight(44);
    m_query->setMaxLength(160);
    auto* fieldRow = new QHBoxLayout();
    fieldRow->setSpacing(8);
    fieldRow->addWidget(m_query, 1);
    m_searchSpinner = new velmora::BusyIndicator(body, 20);
    m_searchSpinner->setObjectName(QStringLiteral("mapSearchSpinner"));
    m_searchSpinner->hide();
    fieldRow->addWidget(m_searchSpinner);
    col->addLayout(fieldRow);

    m_error = velmora::makeLabel(QString(), TextStyle::bodySmall, "error", body);
    m_error->setObjectName(QStringLiteral("mapError"));
    m_error->setWordWrap(true);
    m_error->hide();
    col->addWidget(m_error);

    m_area = new QStackedWidget(body);
    m_model = new SearchResultsModel(this);
    m_list = new QListView(m_area);
    m_list->setObjectName(QStringLiteral("mapResults"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(new SearchResultDelegate(m_list));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumHeight(120);
    m_nothing = velmora::makeLabel(QStringLiteral("Nothing found for that."), TextStyle::bodySmall,
                                   "onSurfaceVariant", m_area);
    m_nothing->setObjectName(QStringLiteral("mapNothingFound"));
    static_cast<QLabel*>(m_nothing)->setAlignment(Qt::AlignCenter);
    m_busyPage = new QWidget(m_area);
    auto* busyCol = new QVBoxLayout(m_busyPage);
    busyCol->addStretch();
    busyCol->addWidget(new velmora::BusyIndicator(m_busyPage), 0, Qt::AlignCenter);
    busyCol->addStretch();
    m_blank = new QWidget(m_area);
    for (QWidget* page : {static_cast<QWidget*>(m_list), m_nothing, m_busyPage, m_blank})
        m_area->addWidget(page);
    col->addWidget(m_area, 1);
    setContent(body);
    // The list scrolls on its own; the sheet's scroll area only holds it.
    scrollArea()->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    connect(m_query, &QLineEdit::textChanged, this, [this] { m_timer.start(); });
    connect(&m_timer, &QTimer::timeout, this, [this] { search(m_query->text()); });
    connect(m_query, &QLineEdit::returnPressed, this, [this] {
        m_timer.stop();
        search(m_query->text());
    });
    const auto chooseRow = [this](const QModelIndex& index) {
        if (index.isValid() && index.row() < m_results.size()) choose(m_results.at(index.row()));
    };
    connect(m_list, &QListView::clicked, this, chooseRow);
    connect(m_list, &QListView::activated, this, chooseRow);
    // Closing cancels a pending search.
    connect(this, &QDialog::finished, &m_timer, &QTimer::stop);
    refreshArea();
}

QString MapCompanySheet::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

QString MapCompanySheet::resultFace() const {
    QWidget* shown = m_area->currentWidget();
    if (shown == m_list) return QStringLiteral("results");
    if (shown == m_nothing) return QStringLiteral("nothing");
    if (shown == m_busyPage) return QStringLiteral("busy");
    return QStringLiteral("blank");
}

void MapCompanySheet::showEvent(QShowEvent* event) {
    velmora::BottomSheet::showEvent(event);
    if (m_started) return;
    m_started = true;
    m_query->setFocus();
    // The typed name is searched once the sheet has been drawn.
    if (!m_name.trimmed().isEmpty()) {
        QTimer::singleShot(0, this, [this] { search(m_name); });
    }
}

void MapCompanySheet::search(const QString& text) {
    spawn(runSearch(text), kMapCompanySheetSource);
}

void MapCompanySheet::choose(const CompanySearchResult& result) {
    spawn(runChoose(result), kMapCompanySheetSource);
}

QCoro::Task<void> MapCompanySheet::runSearch(QString text) {
    const QString query = text.trimmed();
    const quint64 generation = ++m_searchGeneration;
    if (query.isEmpty()) {
        m_results.clear();
        m_model->setRows({});
        m_searched = false;
        m_searching = false;
        refreshArea();
        emit searchFinished();
        co_return;
    }
    if (isHidden() && m_started) co_return;
    QPointer<BackendCompanyRepository> companies = m_deps.companies;
    QPointer<MapCompanySheet> self(this);
    m_searching = true;
    setError(std::nullopt);
    refreshArea();
    try {
        if (!companies) throw std::runtime_error("The register search is not available.");
        const QList<CompanySearchResult> found = co_await companies->search(query);
        if (!self) co_return;
        if (generation == m_searchGeneration) {
            m_results = found;
            QList<SearchRow> rows;
            for (const CompanySearchResult& r : found) rows.append(mapSheetRow(r));
            m_model->setRows(rows);
            m_searched = true;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        if (generation == m_searchGeneration)
            setError(QStringLiteral("Search failed: ") + kelvanto::errorText(failure));
    }
    if (generation == m_searchGeneration) m_searching = false;
    refreshArea();
    emit searchFinished();
}

QCoro::Task<void> MapCompanySheet::runChoose(CompanySearchResult result) {
    if (isBusy()) co_return;
    if (result.companyNumber.toUpper() == m_number.toUpper()) {
        setError(QStringLiteral("That is this same record — pick another one."));
        emit chooseFinished();
        co_return;
    }
    // Merges cannot be undone: only an unverified record is ever folded away from here.
    if (!isUnmappedCompany(m_number)) {
        setError(QStringLiteral("Only an unverified company can be mapped to a registered one."));
        emit chooseFinished();
        co_return;
    }
    QPointer<MapCompanySheet> self(this);
    QPointer<BackendCompanyRepository> companies = m_deps.companies;
    QPointer<ApiClient> api = companies ? &companies->api() : nullptr;
    const QString loser = m_number;
    const QString winner = result.companyNumber;
    setWorking(true);
    setError(std::nullopt);
    try {
        if (!companies || !api) throw std::runtime_error("The backend is not available.");
        CompanyMergeRepository merges(*api);
        // Fetched and kept now, so the registered company's page opens at once afterwards.
        co_await companies->profile(winner);
        if (!self) co_return;
        if (!api) throw std::runtime_error("The backend is not available.");
        // A dry run changes nothing: what the match would move, for the question.
        const CompanyMergeResult dryRun = co_await merges.previewMerge(loser, winner);
        if (!self) co_return;
        setWorking(false);
        const bool yes = co_await confirmMap(this, dryRun);
        if (!self) co_return;
        if (!yes) {
            emit chooseFinished();
            co_return;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        setWorking(false);
        setError(QStringLiteral("Could not map this company: ") + plainFailureReason(failure) + u'.');
        emit chooseFinished();
        co_return;
    }
    WriteSteps steps;
    steps.show = [this] { setWorking(true); };
    steps.send = [api, loser, winner](WriteTicket ticket) { return mergeInto(ticket, api, loser, winner); };
    steps.takeBack = [this] { setWorking(false); };
    steps.onDone = [this, winner] {
        m_mapped = winner;
        setWorking(false);
        accept();
    };
    steps.words.couldnt = QStringLiteral("Could not map this company");
    steps.words.what = QStringLiteral("the match");
    steps.words.done = QStringLiteral("made");
    // The sheet's own line says it, above the results.
    const SayText say = [self](const QString& text) {
        if (self) self->setError(text);
    };
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    if (!self || outcome == WriteOutcome::done) co_return;
    setWorking(false);
    emit chooseFinished();
}

void MapCompanySheet::setError(const std::optional<QString>& error) {
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
}

void MapCompanySheet::setWorking(bool busy) {
    setBusy(busy);
    refreshArea();
}

void MapCompanySheet::refreshArea() {
    m_searchSpinner->setVisible(m_searching);
    if (isBusy())
        m_area->setCurrentWidget(m_busyPage);
    else if (m_searched && m_results.isEmpty())
        m_area->setCurrentWidget(m_nothing);
    else if (!m_results.isEmpty())
        m_area->setCurrentWidget(m_list);
    else
        m_area->setCurrentWidget(m_blank);
}

// ---- The confirmation ----

QString MapConfirmDialog::movesText(const CompanyMergeResult& dryRun) {
    const QString lines = countLines(dryRun.moved);
    if (lines.isEmpty()) return QStringLiteral("Nothing to move — the record is empty.");
    return QStringLiteral("This moves:\n") + lines;
}

QString MapConfirmDialog::droppedText(const CompanyMergeResult& dryRun) {
    const QString lines = countLines(dryRun.droppedDuplicates);
    if (lines.isEmpty()) return {};
    return QStringLiteral("Already on the target, so dropped:\n") + lines;
}

LinesConfirmSpec MapConfirmDialog::question(const CompanyMergeResult& dryRun) {
    using velmora::TextStyle;
    LinesConfirmSpec spec{title(),
                          {},
                          QStringLiteral("Map it"),
                          {},
                          QStringLiteral("mapConfirmDialog"),
                          QStringLiteral("mapConfirm"),
                          QStringLiteral("mapCancel")};
    spec.lines = {
        {dryRun.loserName + QStringLiteral(" (") + dryRun.loser + QLatin1Char(')'),
         QStringLiteral("mapLoser")},
        {QStringLiteral("becomes"), QStringLiteral("mapBecomes"), TextStyle::bodySmall, "onSurfaceVariant"},
        {dryRun.winnerName + QStringLiteral(" (") + dryRun.winner + QLatin1Char(')'),
         QStringLiteral("mapWinner"), TextStyle::bodyMedium, "onSurface", true},
        {movesText(dryRun), QStringLiteral("mapMoves")}};
    if (const QString dropped = droppedText(dryRun); !dropped.isEmpty())
        spec.lines.append({dropped, QStringLiteral("mapDropped")});
    spec.lines.append({QStringLiteral("The unmatched record is retired. This cannot be undone from the app."),
                       QStringLiteral("mapFootnote"), TextStyle::bodySmall, "onSurfaceVariant"});
    return spec;
}

MapConfirmDialog::MapConfirmDialog(QWidget* parent, const CompanyMergeResult& dryRun)
    : LinesConfirmDialog(parent, question(dryRun)) {}

QCoro::Task<bool> confirmMap(QWidget* parent, CompanyMergeResult dryRun) {
    std::function<LinesConfirmDialog*()> make = [parent, dryRun] { return new MapConfirmDialog(parent, dryRun); };
    QString title = MapConfirmDialog::title();
    co_return co_await askLinesConfirm(std::move(title), std::move(make));
}

// ---- Entry points ----

QCoro::Task<std::optional<QString>> showMapCompanySheet(QWidget* context, QString companyName,
                                                        QString companyNumber) {
    co_return co_await showMapCompanySheet(context, std::move(companyName), std::move(companyNumber),
                                           CompanySheetDependencies::installed());
}

QCoro::Task<std::optional<QString>> showMapCompanySheet(QWidget* context, QString companyName,
                                                        QString companyNumber,
                                                        CompanySheetDependencies dependencies) {
    QPointer<MapCompanySheet> sheet = new MapCompanySheet(std::move(dependencies), std::move(companyName),
                                                          std::move(companyNumber), context);
    // The outcome is read when the sheet finishes, before it goes.
    auto mapped = std::make_shared<std::optional<QString>>();
    QObject::connect(sheet.data(), &QDialog::finished, sheet.data(),
                     [mapped, s = sheet.data()] { *mapped = s->mappedNumber(); });
    sheet->open();
    co_await velmora::dialogResult(sheet.data());
    co_return *mapped;
}

}  // namespace kelvanto

#include "moc_map_company_sheet.cpp"
