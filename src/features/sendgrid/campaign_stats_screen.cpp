#include "features/sendgrid/campaign_stats_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/clock.h"
#include "core/util/plural.h"
#include "core/util/spreadsheet.h"
#include "core/widgets/state_view.h"
#include "features/sendgrid/data/campaign_stats_export.h"
#include "features/sendgrid/data/sendgrid_repository.h"
#include "features/sendgrid/email_stats_screen.h"
#include "features/sendgrid/widgets/campaign_stats_table.h"
#include "features/sendgrid/widgets/stats_controls.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::TextStyle;

namespace {
const QString kCampaignStatsSource = u"Campaign Stats"_s;
}  // namespace

HelpContent CampaignStatsScreen::helpContent() {
    return HelpContent{
        u"Campaign Stats"_s,
        {
            {u"What this is"_s,
             u"A table of every SendGrid campaign — newest send at the top — with its key stats side by "
             u"side, so "
             u"you can compare performance across sends at a glance."_s},
            {u"Opens ✓ / Clicks ✓ vs (SG)"_s,
             u"The ✓ columns are VERIFIED engagement — real people. The (SG) columns are SendGrid’s own "
             u"figures, "
             u"which count security-scanner activity: corporate mail filters open the email and fetch every "
             u"link in "
             u"it before the recipient sees anything, so a send can show far more clicks than it had "
             u"readers. "
             u"Comparing the two columns shows how much of each campaign’s apparent engagement was "
             u"automated.\n\n"
             u"A “—” in a ✓ column means we hold no event data for that campaign (usually an older send "
             u"imported "
             u"before this was measured) — it does NOT mean nobody engaged. Both sets of columns are "
             u"included in the "
             u"Excel export. Verified figures refresh when you recalculate from the Email Stats screen."_s},
            {u"№ / %"_s,
             u"Toggle every cell between raw counts (№) and a percentage of that campaign’s delivered emails "
             u"(%). "
             u"Requests always shows as a count."_s},
            {u"Heat map"_s,
             u"When on, each cell is shaded by how it compares within its column — darker means higher. The "
             u"good "
             u"columns shade green (more is better); bounces, unsubscribes, spam and blocks shade red (bad)."_s},
            {u"Scrolling"_s,
             u"The table scrolls both ways — sideways for more stat columns, down for more campaigns."_s},
            {u"Export to Excel"_s,
             u"The download button saves every campaign to an .xlsx spreadsheet — one row per campaign with "
             u"each "
             u"metric as both a raw count and its percentage, so you can sort and analyse them outside the "
             u"app. It "
             u"asks where to save the file."_s},
        }};
}

QString CampaignStatsScreen::countText(qsizetype count) {
    return countOf(count, u"campaign", u"campaigns");
}

CampaignStatsScreen::CampaignStatsScreen(AuthService* auth, ApiClient& api, QWidget* parent)
    : QWidget(parent), m_api(&api) {
    setObjectName(u"campaignStatsScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);

    m_bar = new TopBar(u"Campaign Stats"_s);
    m_export = velmora::makeIconButton(u"download"_s, u"Export to Excel"_s, 22);
    m_export->setObjectName(u"exportCampaignStats"_s);
    connect(m_export, &QToolButton::clicked, this, [this] { spawn(exportWorkbook(), kCampaignStatsSource); });
    m_exportRing = new velmora::BusyIndicator(nullptr, 18);
    m_exportRing->setObjectName(u"exportProgress"_s);
    m_refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22);
    m_refresh->setObjectName(u"refreshCampaignStats"_s);
    connect(m_refresh, &QToolButton::clicked, this, &CampaignStatsScreen::load);
    m_bar->addAction(m_export);
    m_bar->addAction(m_exportRing);
    m_bar->addAction(m_refresh);
    m_bar->addAction(new SuggestButton(m_bar));
    m_bar->addAction(new HelpButton(helpContent(), m_bar));

    m_model = new CampaignStatsModel(this);
    m_body = new QWidget(this);
    m_body->setObjectName(u"campaignStatsBody"_s);
    StateView::keepAlive(m_body);
    auto* col = new QVBoxLayout(m_body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* toolbar = new QWidget(m_body);
    auto* row = new QHBoxLayout(toolbar);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(6);
    m_count = velmora::makeLabel(countText(0), TextStyle::bodySmall, "onSurfaceVariant", toolbar);
    m_count->setObjectName(u"campaignCount"_s);
    row->addWidget(m_count);
    row->addStretch(1);
    row->addWidget(new velmora::IconLabel(u"grid_on"_s, 16, velmora::ColorRole::onSurfaceVariant, toolbar));
    // The word is the box's own text, so a click on it toggles the heat map as a click on the box.
    m_heat = new QCheckBox(u"Heat"_s, toolbar);
    m_heat->setObjectName(u"heatSwitch"_s);
    m_heat->setLayoutDirection(Qt::RightToLeft);  // the word before the box, as it stood
    m_heat->setChecked(true);
    m_heat->setAccessibleName(u"Heat"_s);
    connect(m_heat, &QCheckBox::toggled, m_model, &CampaignStatsModel::setHeat);
    row->addWidget(m_heat);
    row->addSpacing(10);
    m_mode = new CountPercentToggle(false, toolbar);
    connect(m_mode, &CountPercentToggle::percentChanged, m_model, &CampaignStatsModel::setPercent);
    row->addWidget(m_mode);
    col->addWidget(toolbar);
    col->addWidget(velmora::makeDivider(m_body));

    m_table = new QTableView(m_body);
    m_table->setObjectName(u"campaignStatsTable"_s);
    m_table->setHorizontalHeader(new CampaignStatsHeader(m_table));
    m_table->setModel(m_model);
    m_table->setItemDelegate(new CampaignStatsDelegate(m_table));
    m_table->verticalHeader()->hide();
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(CampaignStatsDelegate::kRowHeight);
    m_table->horizontalHeader()->setMinimumSectionSize(CampaignStatsModel::kFigureWidth);
    m_table->horizontalHeader()->setDefaultSectionSize(CampaignStatsModel::kFigureWidth);
    m_table->setColumnWidth(0, CampaignStatsModel::kCampaignWidth);
    m_table->setShowGrid(false);
    m_table->setFrameShape(QFrame::NoFrame);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->setMouseTracking(true);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->setWordWrap(false);
    m_table->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    connect(m_table, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.isValid()) openCampaign(m_model->rows().at(index.row()).id);
    });
    col->addWidget(m_table, 1);

    m_view = new StateView;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    if (auth) {
        m_scaffold = new AppScaffold(AppDestination::campaignStats, *auth, m_bar, m_view, nullptr, this);
        outer->addWidget(m_scaffold);
    } else {
        m_bar->setParent(this);
        m_view->setParent(this);
        outer->addWidget(m_bar);
        outer->addWidget(m_view, 1);
    }
    render();
}

void CampaignStatsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &CampaignStatsScreen::load);
}

void CampaignStatsScreen::load() {
    if (m_loading && m_generation > 0) return;
    spawn(fetch(), kCampaignStatsSource);
}

QCoro::Task<void> CampaignStatsScreen::fetch() {
    QPointer<CampaignStatsScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw ApiException(0, u"The backend client is gone"_s);
        SendgridRepository repo(*api);
        QList<CampaignMatrixRow> rows = co_await repo.campaignMatrix();
        if (!self || generation != m_generation) co_return;
        m_model->setRows(std::move(rows));
    } catch (...) {
        if (!self || generation != m_generation) co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    render();
    emit loadFinished();
}

void CampaignStatsScreen::render() {
    const int rows = m_model->rowCount();
    m_count->setText(countText(rows));
    m_refresh->setEnabled(!m_loading);
    m_export->setVisible(!m_exporting);
    m_export->setEnabled(!m_loading && !m_exporting && rows > 0);
    m_exportRing->setVisible(m_exporting);
    const std::optional<int> data = rows;
    m_view->setState<int>(
        m_loading, m_error, data, rows == 0, [this](const int&) -> QWidget* { return m_body; }, {},
        [this] { load(); });
}

void CampaignStatsScreen::openCampaign(const QString& id) {
    Navigator* nav = Navigator::of(this);
    if (!nav || !m_api) return;
    nav->push(new EmailStatsScreen(nullptr, *m_api, id));
}

QCoro::Task<void> CampaignStatsScreen::exportWorkbook() {
    if (m_exporting || m_model->rowCount() == 0) co_return;
    QPointer<CampaignStatsScreen> self(this);
    m_exporting = true;
    render();
    const QList<CampaignMatrixRow> rows = m_model->rows();
    std::exception_ptr failure;
    ShareResult outcome;
    try {
        const QByteArray bytes = CampaignStatsExport::buildXlsx(rows);
        const QString name = CampaignStatsExport::fileName(Clock::today());
        const QString mime = QString::fromLatin1(CampaignStatsExport::kMimeType);
        outcome = co_await saveExportImpl(bytes, name, mime);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure)
        velmora::showSnack(this, u"Export failed: "_s + failureDetail(failure) + u'.');
    else if (outcome.outcome == ShareOutcome::shared)
        velmora::showSnack(this, u"Exported "_s + countOf(rows.size(), u"campaign", u"campaigns") + u". "_s +
                                     exportSavedText(outcome.savedPath));
    m_exporting = false;
    render();
    emit exportFinished();
}

}  // namespace kelvanto

#include "moc_campaign_stats_screen.cpp"
