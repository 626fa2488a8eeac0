/*
 * Builds a card that shows a company's yearly accounts figures as a table, or a text explaining
 * why there are none. The constructor lays out the heading once; render() throws away and rebuilds
 * what stands below it from the stored summary, at construction, after setSummary() and on a theme
 * change. When there are periods to show, render() calls table(), which takes its rows from
 * metrics() for both the label column and the year columns. The shared cell height keeps those
 * separately laid out columns level with each other.
 */
#include "features/company/widgets/accounts_summary_card.h"

#include "core/format.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvanto {

using namespace velmora;

namespace {

// Sizes in pixels. The labels and the year columns sit in separate layouts, so both have to use
// the same cell height: six metrics and a header row make 7 × 34 = 238 on either side.
constexpr int kLabelWidth = 150;
constexpr int kYearWidth = 120;
constexpr int kCellHeight = 34;

QString money(const std::optional<double>& value, const QString& currency) {
    return formatMoney(value, currency);
}

// Widens a whole number to the optional double handed to formatCount(). A missing count stays
// missing instead of turning into 0.
std::optional<double> count(const std::optional<qint64>& value) {
    return value ? std::optional<double>(double(*value)) : std::nullopt;
}

// A scroll area as high as what it holds, scrolling sideways only.
class SidewaysScroll : public QScrollArea {
public:
    explicit SidewaysScroll(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The held widget keeps its own size instead of being fitted to the viewport; without this
        // the columns would not overflow and scroll as intended.
        setWidgetResizable(false);
        // The fixed vertical policy holds the area to the height from sizeHint(), while sideways
        // it takes whatever room the layout offers.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
    }
    // Adds the height of the horizontal bar whether or not it is showing, so that it does not
    // cover the last row of figures when it appears.
    QSize sizeHint() const override {
        const QSize inner = widget() ? widget()->sizeHint() : QSize();
        return {inner.width(), inner.height() + horizontalScrollBar()->sizeHint().height()};
    }
    // One year column is the least width, so the card can become narrower than the full table. The
    // height does not give way, because with the vertical bar off there would be no bar to reach
    // the cut rows.
    QSize minimumSizeHint() const override { return {kYearWidth, sizeHint().height()}; }
};

}  // namespace

// The list is built on the first call and reused afterwards. Its order is the order of the rows,
// and since table() walks it for the labels and again for the cells, a new entry here appears in
// both. The employee count ignores the currency it is passed.
const QList<AccountsSummaryCard::Metric>& AccountsSummaryCard::metrics() {
    static const QList<Metric> list{
        {QStringLiteral("Turnover"),
         [](const AccountsPeriod& p, const QString& c) { return money(p.turnover, c); }},
        {QStringLiteral("Profit / (loss)"),
         [](const AccountsPeriod& p, const QString& c) { return money(p.profitOrLoss, c); }},
        {QStringLiteral("Net assets"),
         [](const AccountsPeriod& p, const QString& c) { return money(p.netAssets, c); }},
        {QStringLiteral("Cash at bank"),
         [](const AccountsPeriod& p, const QString& c) { return money(p.cashAtBank, c); }},
        {QStringLiteral("Shareholders’ funds"),
         [](const AccountsPeriod& p, const QString& c) { return money(p.shareholdersFunds, c); }},
        {QStringLiteral("Avg. employees"),
         [](const AccountsPeriod& p, const QString&) { return formatCount(count(p.averageEmployees)); }},
    };
    return list;
}

AccountsSummaryCard::AccountsSummaryCard(AccountsSummary summary, std::function<void()> parseAction,
                                         QWidget* parent)
    : Card(parent), m_summary(std::move(summary)), m_parseAction(std::move(parseAction)) {
    setObjectName(QStringLiteral("accountsSummaryCard"));
    body()->setSpacing(12);
    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(new IconLabel(QStringLiteral("insert_chart"), 22, ColorRole::primary, this));
    // The stretch of 1 gives the title the spare width, which pushes the year count to the right
    // edge.
    head->addWidget(makeLabel(QStringLiteral("Accounts summary"), TextStyle::titleMedium, "onSurface", this),
                    1);
    // Starts empty. render() sets its text and visibility, so the label has to exist before the
    // first render() at the end of this constructor.
    m_years = makeLabel(QString(), TextStyle::labelSmall, "onSurfaceVariant", this);
    m_years->setObjectName(QStringLiteral("accountsYears"));
    head->addWidget(m_years);
    body()->addLayout(head);
    // Italic, tinted cells carry fixed colours: rebuilt when the theme changes.
    connect(&VelmoraThemeService::instance(), &VelmoraThemeService::modeChanged, this, [this] { render(); });
    render();
}

void AccountsSummaryCard::setSummary(AccountsSummary summary) {
    m_summary = std::move(summary);
    render();
}

// Rebuilds the part below the heading from m_summary. A pointer taken earlier from parseButton()
// no longer points to a living button afterwards and has to be fetched again.
void AccountsSummaryCard::render() {
    // The old table or text and its button are children of this widget and go with it. On the
    // first call the pointer is null and delete does nothing.
    delete m_content;
    m_parse = nullptr;
    m_content = new QWidget(this);
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    body()->addWidget(m_content);

    const int n = int(m_summary.periods.size());
    // Both conditions count: a summary marked available but holding no periods gets the explaining
    // text, and so does one with periods that is not marked available.
    const bool showTable = m_summary.available && n > 0;
    // A single period needs no count: 1 leaves the label empty and hidden, 4 shows "4 years".
    m_years->setVisible(showTable && n > 1);
    m_years->setText(showTable && n > 1 ? QString::number(n) + QStringLiteral(" years") : QString());

    if (showTable) {
        // One currency serves all amounts in the table; a summary that names none falls back to
        // GBP.
        const QString currency = m_summary.currency.value_or(QStringLiteral("GBP"));
        col->addWidget(table(currency));
        col->addSpacing(12);
        m_parse = makeButton(QStringLiteral("Read more years from PDFs"), ButtonKind::text,
                             QStringLiteral("calculate"), m_content);
    } else {
        auto* text = makeLabel(
            QStringLiteral(
                "These accounts aren’t machine-readable — normal for older or scanned filings. Open "
                "the accounts documents and tap “Parse figures” on a filing to read its numbers "
                "from the PDF."),
            TextStyle::bodyMedium, "onSurfaceVariant", m_content);
        text->setObjectName(QStringLiteral("accountsUnavailable"));
        text->setWordWrap(true);
        col->addWidget(text);
        col->addSpacing(12);
        m_parse = makeButton(QStringLiteral("Parse accounts figures"), ButtonKind::tonal,
                             QStringLiteral("calculate"), m_content);
    }
    m_parse->setObjectName(QStringLiteral("accountsParseButton"));
    // Keeps Enter from pressing this button when the card sits in a dialog.
    m_parse->setAutoDefault(false);
    connect(m_parse, &QPushButton::clicked, this, [this] {
        // The action may have been left empty, and calling an empty std::function would throw.
        if (m_parseAction) m_parseAction();
    });
    col->addWidget(m_parse, 0, Qt::AlignLeft);
}

// Puts the fixed labels and the scrolling years side by side and adds the notes below. The
// returned widget is a child of m_content, so render() has to create that first, and deletes the
// table along with it.
QWidget* AccountsSummaryCard::table(const QString& currency) {
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    const QList<AccountsPeriod>& periods = m_summary.periods;
    const QList<Metric>& rows = metrics();

    auto* box = new QWidget(m_content);
    box->setObjectName(QStringLiteral("accountsTable"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* grid = new QHBoxLayout();
    grid->setSpacing(0);
    // The fixed label column.
    auto* labels = new QWidget(box);
    labels->setFixedWidth(kLabelWidth);
    auto* labelCol = new QVBoxLayout(labels);
    labelCol->setContentsMargins(0, 0, 0, 0);
    labelCol->setSpacing(0);
    // Leaves the height of the year headers blank, so the first label starts 34 pixels down, level
    // with the first figure.
    labelCol->addSpacing(kCellHeight);
    for (const Metric& m : rows) {
        auto* l = makeLabel(m.label, TextStyle::bodyMedium, "onSurface", labels);
        l->setFixedHeight(kCellHeight);
        l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        labelCol->addWidget(l);
    }
    labelCol->addStretch(1);
    grid->addWidget(labels, 0, Qt::AlignTop);

    // The year columns, scrolling sideways.
    auto* years = new QWidget();
    // The widget was created without a parent because setWidget() below hands it to the scroll
    // area, which then owns it.
    years->setObjectName(QStringLiteral("accountsYearColumns"));
    auto* yearRow = new QHBoxLayout(years);
    yearRow->setContentsMargins(0, 0, 0, 0);
    yearRow->setSpacing(0);
    const QString soft = cssColor(s.soft());
    for (int i = 0; i < periods.size(); ++i) {
        const AccountsPeriod& p = periods[i];
        auto* column = new QWidget(years);
        // Numbered from 0 in the order the summary holds its periods; nothing is sorted here.
        column->setObjectName(QStringLiteral("accountsYear%1").arg(i));
        column->setFixedWidth(kYearWidth);
        auto* v = new QVBoxLayout(column);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        auto* header = new QWidget(column);
        // Date and mark share one fixed cell height, so a year with a mark does not push its
        // figures below those of its neighbours.
        header->setFixedHeight(kCellHeight);
        auto* hv = new QVBoxLayout(header);
        hv->setContentsMargins(0, 0, 0, 0);
        hv->setSpacing(0);
        // A period without a date still gets its column, headed by a dash.
        auto* date = makeLabel(p.madeUpTo ? formatDate(*p.madeUpTo) : QStringLiteral("—"),
                               TextStyle::labelSmall, "onSurfaceVariant", header);
        date->setObjectName(QStringLiteral("accountsYearDate"));
        date->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        hv->addWidget(date);
        QString mark;
        // Pending is tested first, so a period that is both pending and estimated is marked as
        // being read. Its cells still turn italic, because their style depends on isEstimated()
        // alone.
        if (p.isOcrPending())
            mark = QStringLiteral("reading…");
        else if (p.isEstimated())
            mark = QStringLiteral("~ est.");
        if (!mark.isEmpty()) {
            auto* m = makeLabel(mark, TextStyle::labelSmall, nullptr, header);
            m->setObjectName(QStringLiteral("accountsYearMark"));
            m->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            m->setStyleSheet(QStringLiteral("color: %1; font-style: italic;").arg(soft));
            hv->addWidget(m);
        }
        v->addWidget(header);
        for (const Metric& metric : rows) {
            auto* cell = makeLabel(metric.value(p, currency), TextStyle::bodyMedium, nullptr, column);
            cell->setObjectName(QStringLiteral("accountsCell"));
            cell->setFixedHeight(kCellHeight);
            cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cell->setStyleSheet(
                p.isEstimated() ? QStringLiteral("font-weight: 600; font-style: italic; color: %1;")
                                      .arg(cssColor(s.onSurfaceVariant))
                                : QStringLiteral("font-weight: 600; color: %1;").arg(cssColor(s.onSurface)));
            v->addWidget(cell);
        }
        yearRow->addWidget(column);
    }
    // The scroll area will not resize its widget, so the columns take their full width here: five
    // years make 5 × 120 = 600 pixels.
    years->adjustSize();
    auto* scroll = new SidewaysScroll(box);
    scroll->setWidget(years);
    years->setAutoFillBackground(false);  // setWidget() turns it on: the card shows through
    grid->addWidget(scroll, 1, Qt::AlignTop);
    col->addLayout(grid);

    // The notes under the table.
    col->addSpacing(8);
    // One or two periods get the general wording; from three on the note gives the number and
    // mentions scrolling, such as "across 5 years".
    const int n = int(periods.size());
    auto* note = makeLabel(
        n < 3
            ? QStringLiteral("Figures parsed from the company’s accounts. Some fields may be blank where the "
                             "filing did not report them.")
            : QString(QStringLiteral("Figures parsed from the company’s accounts across ") +
                      QString::number(n) +
                      QStringLiteral(
                          " years (scroll sideways). Blank cells were not reported in that year’s filing.")),
        TextStyle::bodySmall, "onSurfaceVariant", box);
    note->setObjectName(QStringLiteral("accountsNote"));
    note->setWordWrap(true);
    col->addWidget(note);

    // A single estimated or pending period is enough to bring up its note. Both notes can appear
    // together, the estimate first.
    const bool anyEstimated =
        std::any_of(periods.begin(), periods.end(), [](const auto& p) { return p.isEstimated(); });
    const bool anyPending =
        std::any_of(periods.begin(), periods.end(), [](const auto& p) { return p.isOcrPending(); });
    const QString italicSoft = QStringLiteral("color: %1; font-style: italic;").arg(soft);
    if (anyEstimated) {
        col->addSpacing(4);
        auto* est = makeLabel(QStringLiteral("~ est. — read automatically from a scanned/PDF filing (no "
                                             "machine-readable data); treat these figures as approximate and "
                                             "check against the source PDF."),
                              TextStyle::bodySmall, nullptr, box);
        est->setObjectName(QStringLiteral("accountsEstimateNote"));
        est->setWordWrap(true);
        est->setStyleSheet(italicSoft);
        col->addWidget(est);
    }
    if (anyPending) {
        col->addSpacing(4);
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        auto* ring = new BusyIndicator(box, 12);
        ring->setObjectName(QStringLiteral("accountsPendingRing"));
        // Aligned to the top so that the ring stays beside the first line when the note wraps.
        row->addWidget(ring, 0, Qt::AlignTop);
        auto* pending =
            makeLabel(QStringLiteral("reading… — a scanned filing for one or more years is being read "
                                     "in the background. Press Refresh in a moment to see the figures."),
                      TextStyle::bodySmall, nullptr, box);
        pending->setObjectName(QStringLiteral("accountsPendingNote"));
        pending->setWordWrap(true);
        pending->setStyleSheet(
            QStringLiteral("color: %1; font-style: italic;").arg(cssColor(s.onSurfaceVariant)));
        row->addWidget(pending, 1);
        col->addLayout(row);
    }
    return box;
}

}  // namespace kelvanto

#include "moc_accounts_summary_card.cpp"
