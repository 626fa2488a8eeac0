/*
 * The controls write straight to the PipelineBoardController and sync() reads every setting back
 * from it, so the controller holds the filter state and the widgets mirror it. Nothing here
 * filters deals: a user's edit ends in one controller setter. The constructor leaves the pipeline
 * box and the count empty, so the bar shows real values only after a first sync(). While sync()
 * runs, m_syncing keeps the search field and the chips from sending back the values just put into
 * them. A private wrapping layout places the controls and works out the height that
 * heightForWidth() reports.
 */
#include "features/pipeline/board/pipeline_filter_bar.h"

#include "features/pipeline/board/pipeline_board_controller.h"
#include "velmora_design/chip.h"
#include "velmora_design/clear_action.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>

namespace kelvanto {

using namespace velmora;

namespace {

// Left to right, wrapping onto further lines when the row is full.
class WrapLayout : public QLayout {
public:
    WrapLayout(QWidget* parent, int gap) : QLayout(parent), m_gap(gap) {}
    // QLayout does not delete the items a subclass stores, so they go here. The widgets inside
    // them belong to the parent widget and are not touched.
    ~WrapLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int i) const override { return m_items.value(i); }
    // Null for an index out of range ends the destructor's loop, and Qt relies on it when it walks
    // a layout's items.
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // In the narrowest case each item has a line to itself, so the widest and the tallest item
    // decide. With minimum sizes of 260x30 and 90x36 and margins 12, 8, 12, 4 the result is
    // 284x48.
    QSize minimumSize() const override {
        QSize size;
        for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Measures and places with the same walk, so the height promised for a width matches the real
    // layout; only apply moves the items. For width 300, margins 12, 8, 12, 4, gap 8 and items of
    // 260x30 and 90x36, the second would start at 280 and end at 370, past 288. It therefore wraps
    // to y = 8 + 30 + 8 = 46, and the height is 46 + 36 + 4 = 86.
    int arrange(const QRect& rect, bool apply) const {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int x = area.x();
        int y = area.y();
        int lineHeight = 0;
        for (QLayoutItem* item : m_items) {
            // Hidden widgets count as empty, so a control that sync() hides leaves neither a hole
            // nor a double gap.
            if (item->isEmpty()) continue;
            const QSize hint = item->sizeHint();
            // The first item of a line never wraps, even when it is wider than the area; otherwise
            // it would leave an empty line above itself. QRect::right() is x + width - 1, hence
            // the + 1.
            if (x > area.x() && x + hint.width() > area.right() + 1) {
                x = area.x();
                y += lineHeight + m_gap;
                lineHeight = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y + 0), hint));
            x += hint.width() + m_gap;
            lineHeight = qMax(lineHeight, hint.height());
        }
        return y + lineHeight - rect.y() + contentsMargins().bottom();
    }

    QList<QLayoutItem*> m_items;
    int m_gap;
};

// A value the box does not hold selects the first entry instead of leaving the box without a
// selection.
void selectData(QComboBox* box, const QVariant& value) {
    const int at = box->findData(value);
    box->setCurrentIndex(at < 0 ? 0 : at);
}

}  // namespace

PipelineFilterBar::PipelineFilterBar(PipelineBoardController& controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(QStringLiteral("pipelineFilterBar"));
    auto* flow = new WrapLayout(this, 8);
    flow->setContentsMargins(12, 8, 12, 4);

    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("dealSearch"));
    m_search->setFixedWidth(kSearchWidth);
    m_search->setPlaceholderText(QStringLiteral("Search deal, company, email"));
    m_search->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_clearSearch = addClearAction(m_search);
    // textChanged also fires when sync() calls setText(), so the flag is needed here, as it is for
    // the toggled signal of the chips.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_syncing) m_controller.setSearch(text);
    });
    flow->addWidget(m_search);

    m_status = new QComboBox(this);
    m_status->setObjectName(QStringLiteral("statusFilter"));
    for (const DealStatusFilter f : allDealStatusFilters()) m_status->addItem(label(f), int(f));
    // activated fires only on a user's choice, not on setCurrentIndex(), which is why the three
    // boxes need no m_syncing check.
    connect(m_status, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_status->itemData(index);
        m_controller.setStatus(v.isValid() ? DealStatusFilter(v.toInt()) : DealStatusFilter::open);
    });
    flow->addWidget(m_status);

    m_pipeline = new QComboBox(this);
    m_pipeline->setObjectName(QStringLiteral("pipelineFilter"));
    m_pipeline->setMaximumWidth(220);
    m_pipeline->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_pipeline->setPlaceholderText(QStringLiteral("All pipelines"));
    connect(m_pipeline, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_pipeline->itemData(index);
        // The "All pipelines" entry carries an empty QVariant, which becomes nullopt: no
        // restriction by pipeline.
        m_controller.setPipeline(v.isValid() && !v.isNull() ? std::optional<QString>(v.toString())
                                                            : std::nullopt);
    });
    flow->addWidget(m_pipeline);

    m_sort = new QComboBox(this);
    m_sort->setObjectName(QStringLiteral("sortFilter"));
    for (const DealSort s : allDealSorts()) m_sort->addItem(QStringLiteral("Sort: ") + label(s), int(s));
    connect(m_sort, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_sort->itemData(index);
        m_controller.setSort(v.isValid() ? DealSort(v.toInt()) : DealSort::stageOrder);
    });
    flow->addWidget(m_sort);

    m_attention = new Chip(QStringLiteral("Needs attention"), QStringLiteral("priority_high"), true, this);
    m_attention->setObjectName(QStringLiteral("attentionChip"));
    connect(m_attention, &QPushButton::toggled, this, [this](bool on) {
        if (!m_syncing) m_controller.setAttentionOnly(on);
    });
    flow->addWidget(m_attention);
    m_noNext = new Chip(QStringLiteral("No next step"), QStringLiteral("event_busy"), true, this);
    m_noNext->setObjectName(QStringLiteral("noNextStepChip"));
    connect(m_noNext, &QPushButton::toggled, this, [this](bool on) {
        if (!m_syncing) m_controller.setNoNextStepOnly(on);
    });
    flow->addWidget(m_noNext);
    m_mine = new Chip(QStringLiteral("Mine"), QStringLiteral("person_outline"), true, this);
    m_mine->setObjectName(QStringLiteral("mineChip"));
    connect(m_mine, &QPushButton::toggled, this, [this](bool on) {
        if (!m_syncing) m_controller.setMineOnly(on);
    });
    flow->addWidget(m_mine);

    m_clear = makeButton(QStringLiteral("Clear"), ButtonKind::text, QStringLiteral("filter_alt_off"), this);
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    connect(m_clear, &QPushButton::clicked, this, [this] { m_controller.clearFilters(); });
    flow->addWidget(m_clear);

    m_count = makeLabel(QString(), TextStyle::labelMedium, "onSurfaceVariant", this);
    m_count->setObjectName(QStringLiteral("dealCount"));
    // As tall as the tallest thing that comes and goes on the line ("Clear", a text button, stands
    // a few pixels above the field), so the board does not move when a filter is set.
    m_clear->ensurePolished();
    m_count->setMinimumHeight(qMax(m_search->sizeHint().height(), m_clear->sizeHint().height()));
    flow->addWidget(m_count);

    m_info = new IconLabel(QStringLiteral("info_outline"), 18, ColorRole::onSurfaceVariant, this);
    m_info->setObjectName(QStringLiteral("sortInfo"));
    m_info->setToolTip(plainToolTip(QStringLiteral(
        "Reordering within a column is paused while a sort is applied — the visible order is the sort, not "
        "your manual order. Moving a deal to another stage still works.")));
    flow->addWidget(m_info);
}

void PipelineFilterBar::sync(int shown, int total) {
    m_syncing = true;
    // setText() moves the cursor to the end, so a field that already agrees is left alone while
    // the user types in it.
    if (m_search->text() != m_controller.search()) m_search->setText(m_controller.search());
    selectData(m_status, int(m_controller.status()));
    selectData(m_sort, int(m_controller.sort()));

    const QStringList& pipelines = m_controller.pipelines();
    m_pipeline->setVisible(!pipelines.isEmpty());
    QStringList have;
    // Entry 0 is "All pipelines" and stands for no source pipeline, so the comparison starts at 1.
    // The count() test covers the first call with no pipelines: both lists are empty then, yet the
    // "All pipelines" entry still has to be added.
    for (int i = 1; i < m_pipeline->count(); ++i) have << m_pipeline->itemData(i).toString();
    if (have != pipelines || m_pipeline->count() == 0) {
        m_pipeline->clear();
        m_pipeline->addItem(QStringLiteral("All pipelines"), QVariant());
        for (const QString& p : pipelines)
            m_pipeline->addItem(p == kNoPipeline ? QStringLiteral("Created here") : p, p);
    }
    // Runs after any rebuild, because clear() has dropped the selection.
    if (m_controller.pipeline())
        selectData(m_pipeline, *m_controller.pipeline());
    else
        m_pipeline->setCurrentIndex(0);

    m_attention->setChecked(m_controller.attentionOnly());
    m_noNext->setChecked(m_controller.noNextStepOnly());
    m_mine->setChecked(m_controller.mineOnly());
    m_mine->setVisible(m_controller.isSignedIn());
    m_clear->setVisible(m_controller.filtersActive());
    m_info->setVisible(m_controller.sort() != DealSort::stageOrder);

    // The error tone marks filters that hide everything: 0 shown of 12 gets it, while 0 of 0 is
    // just an empty board and keeps the normal tone.
    m_count->setText(boardCountText(shown, total));
    // Restyled only when the tone changes: a restyle at every keystroke costs more than the
    // keystroke's own work.
    const char* tone = shown == 0 && total > 0 ? "error" : "onSurfaceVariant";
    if (m_count->property("velmoraTone").toString() != QLatin1String(tone)) setTone(m_count, tone);
    m_syncing = false;
    // Controls shown or hidden above can change the number of lines, so the parent layout has to
    // ask for the height again.
    updateGeometry();
}

int PipelineFilterBar::heightForWidth(int width) const {
    return layout()->heightForWidth(width);
}

}  // namespace kelvanto

#include "moc_pipeline_filter_bar.cpp"
