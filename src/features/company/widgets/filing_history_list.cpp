/*
 * Shows a company's filings in a collapsible card with category chips above a list of rows.
 * Filings from the page and the chosen category meet in render(), which fills the model with the
 * matching rows and sets the subtitle and the list's height. The delegate turns clicks into row
 * signals, which start the view() and download() coroutines. Those keep document ids in the busy
 * and downloaded sets, and showMarks() hands both sets to the model for the rows to paint. As the
 * sets go by document id and not by row, the marks survive a change of filter.
 */
#include "features/company/widgets/filing_history_list.h"

#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "features/company/widgets/filing_history_rows.h"
#include "features/documents/data/local_document_repository.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvanto {

using namespace velmora;

namespace {

const QString kFilingHistoryListSource = QStringLiteral("FilingHistoryList");

// A list as tall as its rows: the page scrolls, not the list. Rows are painted by the delegate,
// so hundreds of filings cost no widgets.
class FullHeightList : public QListView {
public:
    explicit FullHeightList(QWidget* parent) : QListView(parent) {
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Rows can share one measured size because the delegate's sizeHint() gives the same height
        // for each of them.
        setUniformItemSizes(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFrameShape(QFrame::NoFrame);
        // Without tracking, move events arrive only while a button is held, and the hand cursor
        // would not follow a plain hover.
        setMouseTracking(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    }
    // Must run after each change in the number of rows, as the height is fixed and does not follow
    // the model. Without a model or rows it is 0.
    void fitRows() {
        const int rows = model() ? model()->rowCount() : 0;
        setFixedHeight(rows * FilingRowDelegate::kRowHeight);
    }

protected:
    // A hand over the buttons of a row that offers them.
    void mouseMoveEvent(QMouseEvent* event) override {
        QListView::mouseMoveEvent(event);
        const QPoint at = event->position().toPoint();
        const QModelIndex index = indexAt(at);
        bool onButton = false;
        // A busy row paints a ring in place of its buttons, so it keeps the arrow.
        if (index.isValid() && index.data(FilingHistoryModel::HasDocumentRole).toBool() &&
            !index.data(FilingHistoryModel::BusyRole).toBool()) {
            const QRect row = visualRect(index);
            onButton = FilingRowDelegate::viewButtonRect(row).contains(at) ||
                       FilingRowDelegate::downloadButtonRect(row).contains(at);
        }
        viewport()->setCursor(onButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    // The page takes the wheel: the list never scrolls on its own.
    void wheelEvent(QWheelEvent* event) override { event->ignore(); }
};

// The chips' row: 44 high, scrolling sideways, with room for its scroll bar only while the chips
// are wider than the card.
class ChipStrip : public QScrollArea {
public:
    explicit ChipStrip(QWidget* parent) : QScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        setWidgetResizable(true);
        setFixedHeight(kHeight);
    }
    // For given chips the result depends on the strip's width alone, so the resize that
    // setFixedHeight() causes from within resizeEvent() gives the same height again and the calls
    // end there. Chips wanting 500 pixels in a strip of 400 make it 44 plus the scroll bar's
    // height; in a strip of 600 it is 44.
    void fit() {
        const bool overflows = widget() && widget()->sizeHint().width() > width();
        setFixedHeight(kHeight + (overflows ? horizontalScrollBar()->sizeHint().height() : 0));
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QScrollArea::resizeEvent(event);
        fit();
    }

private:
    static constexpr int kHeight = 44;
};

// Clicks anywhere on the card's heading open or close it.
class HeadingClicks : public QObject {
public:
    // The heading owns both this filter and the toggle, so neither has to be deleted by hand.
    HeadingClicks(QWidget* heading, QToolButton* toggle) : QObject(heading), m_toggle(toggle) {
        heading->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // A button accepts its own mouse events, so a click on the toggle does not reach the
        // heading as well and switch the card twice.
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            m_toggle->click();
            return true;
        }
        return false;
    }

private:
    QToolButton* m_toggle;
};

}  // namespace

FilingHistoryList::FilingHistoryList(QPointer<LocalDocumentRepository> documents, QString companyNumber,
                                     QList<FilingItem> filings, QWidget* parent)
    : Card(parent),
      m_documents(std::move(documents)),
      m_companyNumber(std::move(companyNumber)),
      m_filings(std::move(filings)) {
    setObjectName(QStringLiteral("filingHistoryList"));
    body()->setContentsMargins(0, 0, 0, 8);
    body()->setSpacing(0);

    auto* heading = new QWidget(this);
    heading->setObjectName(QStringLiteral("filingHistoryHeading"));
    heading->setCursor(Qt::PointingHandCursor);
    auto* head = new QHBoxLayout(heading);
    head->setContentsMargins(16, 12, 8, 12);
    head->setSpacing(16);
    head->addWidget(new IconLabel(QStringLiteral("description"), 24, ColorRole::primary, heading));
    auto* titles = new QVBoxLayout();
    titles->setSpacing(2);
    titles->addWidget(
        makeLabel(QStringLiteral("Filing history"), TextStyle::titleMedium, "onSurface", heading));
    m_subtitle = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", heading);
    m_subtitle->setObjectName(QStringLiteral("filingHistorySubtitle"));
    titles->addWidget(m_subtitle);
    head->addLayout(titles, 1);
    m_toggle = makeIconButton(QStringLiteral("expand_less"), QStringLiteral("Hide filings"), 24, heading);
    m_toggle->setObjectName(QStringLiteral("filingHistoryToggle"));
    head->addWidget(m_toggle);
    new HeadingClicks(heading, m_toggle);
    body()->addWidget(heading);

    m_content = new QWidget(this);
    auto* col = new QVBoxLayout(m_content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_filterBar = new ChipStrip(m_content);
    m_filterBar->setObjectName(QStringLiteral("filingFilterBar"));
    col->addWidget(m_filterBar);

    m_empty = makeLabel(QStringLiteral("No filings to show."), TextStyle::bodyMedium, "onSurfaceVariant",
                        m_content);
    m_empty->setObjectName(QStringLiteral("filingHistoryEmpty"));
    m_empty->setContentsMargins(16, 12, 16, 12);
    col->addWidget(m_empty);

    m_model = new FilingHistoryModel(this);
    m_delegate = new FilingRowDelegate(this);
    auto* list = new FullHeightList(m_content);
    list->setObjectName(QStringLiteral("filingHistoryRows"));
    list->setModel(m_model);
    list->setItemDelegate(m_delegate);
    m_list = list;
    col->addWidget(m_list);
    body()->addWidget(m_content);

    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!isExpanded()); });
    // The row number is swapped for the filing itself before the coroutine starts, because rows
    // shift when the filter or the filings change during the wait.
    connect(m_delegate, &FilingRowDelegate::viewRequested, this,
            [this](int row) { spawn(view(m_model->filing(row)), kFilingHistoryListSource); });
    connect(m_delegate, &FilingRowDelegate::downloadRequested, this,
            [this](int row) { spawn(download(m_model->filing(row)), kFilingHistoryListSource); });
    m_spin.setInterval(50);
    // Each tick turns the ring by 30 degrees, so a full turn takes 12 ticks of 50 ms, or 600 ms,
    // and 330 wraps to 0. showMarks() starts and stops the timer.
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 30) % 360;
        m_delegate->setSpinAngle(m_angle);
        m_list->viewport()->update();
    });

    // These two come last because they use the strip, labels, model and list made above.
    rebuildFilterBar();
    render();
}

void FilingHistoryList::setFilings(QList<FilingItem> filings) {
    m_filings = std::move(filings);
    rebuildFilterBar();
    render();
}

// Keeps the raw values, which selectCategory() compares with; the chips make them readable.
// Filings in officers, accounts and accounts again give accounts, officers.
QStringList FilingHistoryList::categories() const {
    QStringList out;
    for (const FilingItem& f : m_filings)
        if (f.category && !f.category->isEmpty() && !out.contains(*f.category)) out.append(*f.category);
    std::sort(out.begin(), out.end());
    return out;
}

void FilingHistoryList::selectCategory(const QString& category) {
    m_selected = category;
    // Brings the chips in line when the call does not come from a click. An exclusive group
    // ignores unchecking its checked button, so the old chip is released when the new one is
    // checked.
    for (Chip* chip : std::as_const(m_chips))
        chip->setChecked(chip->property("category").toString() == m_selected);
    render();
}

QList<FilingItem> FilingHistoryList::visibleFilings() const {
    // Filings without a category appear only under this choice, since an empty optional equals no
    // category name below.
    if (m_selected == allCategories) return m_filings;
    QList<FilingItem> out;
    for (const FilingItem& f : m_filings)
        if (f.category == m_selected) out.append(f);
    return out;
}

bool FilingHistoryList::isExpanded() const {
    // Asks whether the content was hidden on purpose. isVisible() would also be false while the
    // card itself is not on screen yet.
    return !m_content->isHidden();
}

void FilingHistoryList::setExpanded(bool expanded) {
    m_content->setVisible(expanded);
    m_toggle->setIcon(icon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more")));
    m_toggle->setToolTip(expanded ? QStringLiteral("Hide filings") : QStringLiteral("Show filings"));
}

void FilingHistoryList::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    // A card can be shown many times; the flag keeps the stored documents from being read again
    // each time.
    if (m_loadAsked) return;
    m_loadAsked = true;
    // Read once the card has been drawn, so the page shows before the store is asked.
    QTimer::singleShot(0, this, &FilingHistoryList::loadDownloaded);
}

// Collects the ids of the company's stored documents and puts them in place of the set held so
// far. With the repository gone, the marks stay as they are and no signal is sent.
void FilingHistoryList::loadDownloaded() {
    if (!m_documents) return;
    QSet<QString> ids;
    for (const StoredDocument& d : m_documents->forCompany(m_companyNumber)) ids.insert(d.documentId);
    m_downloaded = ids;
    showMarks();
    emit downloadedLoaded();
}

void FilingHistoryList::rebuildFilterBar() {
    const QStringList cats = categories();
    // The pointers go before the strip that owns the chips is deleted. That deletion also rules
    // out calling this method from a chip's click, which is why selectCategory() calls render()
    // alone. On the first run there is no strip, and deleting null does nothing.
    m_chips.clear();
    delete m_filterBar->takeWidget();
    m_filterBar->setVisible(!cats.isEmpty());
    if (cats.isEmpty()) return;
    auto* strip = new QWidget();
    strip->setAutoFillBackground(false);
    auto* row = new QHBoxLayout(strip);
    row->setContentsMargins(12, 4, 12, 4);
    row->setSpacing(8);
    auto* group = new QButtonGroup(strip);
    group->setExclusive(true);
    const auto addChip = [&](const QString& label, const QString& category) {
        auto* chip = new Chip(label, {}, true, strip);
        chip->setObjectName(QStringLiteral("filingChip"));
        chip->setProperty("category", category);
        chip->setChecked(category == m_selected);
        group->addButton(chip);
        // Tapping the selected chip keeps it selected (the group is exclusive).
        connect(chip, &QPushButton::clicked, this, [this, category] { selectCategory(category); });
        row->addWidget(chip);
        m_chips.append(chip);
    };
    addChip(QStringLiteral("All"), allCategories);
    // The chip shows the readable name but carries the raw category, the value that filings are
    // matched by.
    for (const QString& c : cats) addChip(prettyFilingCategory(c), c);
    row->addStretch(1);
    m_filterBar->setWidget(strip);
    strip->setAutoFillBackground(false);  // setWidget() turns it on: the card shows through
    // New chips change the wanted width without resizing the strip, so no resize event would
    // correct its height.
    static_cast<ChipStrip*>(m_filterBar)->fit();
}

void FilingHistoryList::render() {
    const QList<FilingItem> visible = visibleFilings();
    const int all = int(m_filings.size());
    // With 12 filings of which 3 match the category, the text is "3 of " followed by the count for
    // 12; with all categories it is the count alone.
    m_subtitle->setText(m_selected == allCategories
                            ? countOf(all, u"filing", u"filings")
                            : QString(QString::number(visible.size()) + QStringLiteral(" of ") +
                                      countOf(all, u"filing", u"filings")));
    m_model->setFilings(visible);
    m_model->setMarks(m_busy, m_downloaded);
    // Follows the model's new rows, because fitRows() reads the row count from it.
    static_cast<FullHeightList*>(m_list)->fitRows();
    m_empty->setVisible(visible.isEmpty());
    m_list->setVisible(!visible.isEmpty());
}

// Has to run after each change to either set. The ring's timer runs just while some document is
// busy, and a running one is left alone, as start() would begin its interval anew.
void FilingHistoryList::showMarks() {
    m_model->setMarks(m_busy, m_downloaded);
    if (m_busy.isEmpty())
        m_spin.stop();
    else if (!m_spin.isActive())
        m_spin.start();
}

QCoro::Task<void> FilingHistoryList::download(FilingItem filing) {
    if (!filing.hasDocument()) co_return;
    // The card may be destroyed while the coroutine waits. After the wait, no member is touched
    // until this pointer has been checked.
    QPointer<FilingHistoryList> self(this);
    QPointer<LocalDocumentRepository> documents = m_documents;
    const QString id = *filing.documentId;
    m_busy.insert(id);
    showMarks();
    QString savedPath;
    try {
        // Thrown inside the try, so a missing repository ends in the same clean-up and message as
        // a failed download.
        if (!documents) throw DocumentError(QStringLiteral("The documents are not available."));
        // A copy in the coroutine's frame lasts through the wait even if the card and its member
        // do not.
        const QString number = m_companyNumber;
        const StoredDocument stored = co_await documents->download(number, filing);
        savedPath = stored.localPath;
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (!self) co_return;
        m_busy.remove(id);
        showMarks();
        showSnack(this, QStringLiteral("Download failed: ") + text);
        emit documentActionFinished();
        co_return;
    }
    if (!self) co_return;
    m_busy.remove(id);
    // Gives the row its check at once, without reading the repository again.
    m_downloaded.insert(id);
    showMarks();
    // The message carries where the copy went: it stays until closed, so the path can be read.
    showSnack(this, savedToDeviceText(savedPath), velmora::lastingSnack());
    emit documentActionFinished();
}

// Works like download(), except that success and failure share one clean-up at the end, and the
// downloaded set is left unchanged.
QCoro::Task<void> FilingHistoryList::view(FilingItem filing) {
    if (!filing.hasDocument()) co_return;
    QPointer<FilingHistoryList> self(this);
    QPointer<LocalDocumentRepository> documents = m_documents;
    const QString id = *filing.documentId;
    m_busy.insert(id);
    showMarks();
    try {
        if (!documents) throw DocumentError(QStringLiteral("The documents are not available."));
        co_await documents->view(filing);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        // A failure does not return here: the id must still leave the busy set below, or the row
        // would keep its ring and offer no buttons.
        if (self) showSnack(this, QStringLiteral("Could not open PDF: ") + text, velmora::lastingSnack());
    }
    if (!self) co_return;
    m_busy.remove(id);
    showMarks();
    emit documentActionFinished();
}

}  // namespace kelvanto

#include "moc_filing_history_list.cpp"
