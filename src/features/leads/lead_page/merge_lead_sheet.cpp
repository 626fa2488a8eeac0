/*
 * Merges a lead into another lead or a deal that the user picks from a searchable list and checks
 * in a preview first. load() fetches both boards into MergeCandidates, which turns the search text
 * into headed rows for a flat list model. A tapped row starts runPreview(), and its answer opens
 * the panel whose Merge button leads to runCommit(). The coroutines change the loading, error,
 * preview and busy fields, and render() works out from them which pages show. Because of the busy
 * flag a preview and a merge do not overlap.
 */
#include "features/leads/lead_page/merge_lead_sheet.h"

#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "core/widgets/write_runner.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/data/leads_write.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

namespace {

const QString kMergeLeadSheetSource = u"Merge lead"_s;

// Headings in small bold capitals; rows with an icon, the title and a line under it.
class CandidateDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Heights follow the font. With a line height of 16 a heading is 30 high and an entry 46: 7
    // above, two lines of 16, and 7 below. paint() starts its text from the same 7, so the two
    // must change together. An entry without a subtitle is given the full 46 as well.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int line = QFontMetrics(option.font).height();
        if (index.data(MergeCandidateModel::KindRole).toInt() == int(MergeCandidateRow::Kind::heading))
            return {option.rect.width(), line + 14};
        return {option.rect.width(), line * 2 + 14};
    }
    // Draws the whole row without calling the base class, so no selection or focus mark appears.
    // The painter is shared with the other rows, hence save() and restore(); the heading branch
    // returns early and needs a restore() of its own.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        p->save();
        const QRect r = option.rect;
        const auto kind = MergeCandidateRow::Kind(index.data(MergeCandidateModel::KindRole).toInt());
        const QColor onSurface = VelmoraThemes::color(ColorRole::onSurface);
        const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
        const QString title = index.data(Qt::DisplayRole).toString();
        if (kind == MergeCandidateRow::Kind::heading) {
            QFont f = velmora::scaledFont(option.font, 0.85);
            f.setBold(true);
            p->setFont(f);
            p->setPen(muted);
            // Aligned to the bottom edge, which leaves the spare height above the heading and sets
            // it close to the entries it introduces.
            p->drawText(r.adjusted(8, 0, -8, -2), Qt::AlignLeft | Qt::AlignBottom, title.toUpper());
            p->restore();
            return;
        }
        if (option.state & QStyle::State_MouseOver) {
            QColor hover = onSurface;
            hover.setAlphaF(0.05);
            p->fillRect(r, hover);
        }
        const int line = QFontMetrics(option.font).height();
        paintIcon(*p, QRectF(r.left() + 8, r.top() + (r.height() - 22) / 2.0, 22, 22),
                  kind == MergeCandidateRow::Kind::deal ? u"handshake"_s : u"person_search"_s, muted);
        // The 44 is a margin of 8, the icon's 22 and a gap of 14. In a row 300 wide starting at 0,
        // right() is 299, so the text gets 299 - 8 - 44 = 247 pixels and is elided beyond that.
        const int left = r.left() + 44;
        const int width = r.right() - 8 - left;
        const QFontMetrics fm(option.font);
        const QString subtitle = index.data(MergeCandidateModel::SubtitleRole).toString();
        // A title on its own is centred: in a row 46 high with a line height of 16 it starts 15
        // down instead of 7.
        const int top = subtitle.isEmpty() ? r.top() + (r.height() - line) / 2 : r.top() + 7;
        p->setPen(onSurface);
        p->drawText(QRect(left, top, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(title, Qt::ElideRight, width));
        if (!subtitle.isEmpty()) {
            p->setPen(muted);
            p->drawText(QRect(left, top + line, width, line), Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(subtitle, Qt::ElideRight, width));
        }
        p->restore();
    }
};

// Makes a wrapping label that starts empty, for text set later, and gives it an object name by
// which it can be found.
QLabel* line(QWidget* parent, const char* name, TextStyle style = TextStyle::bodyMedium,
             const char* tone = nullptr) {
    auto* l = makeLabel(QString(), style, tone, parent);
    l->setObjectName(QLatin1String(name));
    l->setWordWrap(true);
    return l;
}

}  // namespace

// ---- Candidates ----

void MergeCandidates::setCandidates(const QList<Deal>& deals, const QList<Lead>& leads, qint64 sourceLeadId) {
    // Starts from empty lists, so a reload replaces the entries instead of adding them twice.
    // Subtitles and search text are worked out once here and not again for each keystroke.
    m_deals.clear();
    m_leads.clear();
    for (const Deal& d : deals) {
        // A merged deal is a dead record and a view-only one cannot take the history.
        if (d.status == u"merged"_s || !d.canEdit()) continue;
        const QString company = d.companyDisplay();
        // Title and company are joined into one lower-case string. A deal "Van lease" for
        // "Northgate" becomes "van lease northgate", so a search for "lease north" finds it across
        // the two.
        m_deals << Entry{{MergeCandidateRow::Kind::deal, d.title, company, d.dealId},
                         (d.title + u" "_s + company).toLower()};
    }
    for (const Lead& l : leads) {
        // The lead being merged cannot be its own target.
        if (l.leadId == sourceLeadId) continue;
        const QString subtitle = l.subtitle();
        m_leads << Entry{{MergeCandidateRow::Kind::lead, l.title, subtitle, l.leadId},
                         (l.title + u" "_s + subtitle).toLower()};
    }
}

// Expects the search text in lower case, as the stored strings are, and looks for it as one piece,
// not word by word. An empty search keeps every entry. Deals come before leads, each group in the
// order setCandidates() received it.
QList<MergeCandidateRow> MergeCandidates::rowsFor(const QString& search) const {
    QList<MergeCandidateRow> rows;
    const auto section = [&](const QList<Entry>& entries, const QString& heading) {
        bool headed = false;
        for (const Entry& e : entries) {
            if (!search.isEmpty() && !e.haystack.contains(search)) continue;
            // The heading waits for the section's first match. Two matching deals and no matching
            // lead give three rows, with no "Leads" heading, and no match at all gives an empty
            // list, which render() uses to detect that case.
            if (!headed) {
                rows << MergeCandidateRow{MergeCandidateRow::Kind::heading, heading, {}, 0};
                headed = true;
            }
            rows << e.row;
        }
    };
    section(m_deals, u"Deals"_s);
    section(m_leads, u"Leads"_s);
    return rows;
}

// The rows are swapped inside a model reset, so the view drops its old indexes; an index kept from
// before must not be used afterwards.
void MergeCandidateModel::setRows(QList<MergeCandidateRow> rows) {
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

// The list is flat: only the invalid root parent has rows, and a row has no children.
int MergeCandidateModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant MergeCandidateModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const MergeCandidateRow& r = m_rows.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return r.title;
        case KindRole:
            // Passed as a plain int, which CandidateDelegate casts back to the enum.
            return int(r.kind);
        case SubtitleRole:
            return r.subtitle;
        case IdRole:
            return r.id;
        default:
            return {};
    }
}

// Headings stay enabled but cannot be selected. A click on one therefore still reaches tapRow(),
// which has to ignore it.
Qt::ItemFlags MergeCandidateModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return {};
    if (m_rows.at(index.row()).kind == MergeCandidateRow::Kind::heading) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- Sheet ----

MergeLeadSheet::MergeLeadSheet(QWidget* context, QPointer<ApiClient> api, Lead source)
    : BottomSheet(context), m_api(std::move(api)), m_source(std::move(source)) {
    setObjectName(u"mergeLeadSheet"_s);
    setMaxHeightFraction(0.85);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(8);
    auto* heading = makeLabel(u"Merge this lead into…"_s, TextStyle::titleMedium, nullptr, content);
    QFont hf = heading->font();
    hf.setBold(true);
    heading->setFont(hf);
    col->addWidget(heading);
    auto* intro = makeLabel(u"“"_s + m_source.title +
                                u"” will become a record of the merge and stop appearing on the board. Its "
                                "timeline moves to whichever record you pick."_s,
                            TextStyle::bodySmall, "onSurfaceVariant", content);
    intro->setWordWrap(true);
    col->addWidget(intro);

    // Two stacked layouts are nested. The outer one swaps the picking page for the preview; the
    // inner one swaps the list for the spinner, the error or the empty notice while the search
    // field stays in place above them.
    auto* facesHost = new QWidget(content);
    m_faces = new QStackedLayout(facesHost);
    m_pickPage = new QWidget(facesHost);
    auto* pickCol = new QVBoxLayout(m_pickPage);
    pickCol->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(m_pickPage);
    m_search->setObjectName(u"mergeSearch"_s);
    m_search->setPlaceholderText(u"Search leads and deals"_s);
    m_search->addAction(icon(u"search"_s), QLineEdit::LeadingPosition);
    // Trimmed and lowered here because rowsFor() compares the text as it comes: " Van " is
    // searched as "van". Filtering works on candidates already loaded, so typing sends no request.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_searchText = text.trimmed().toLower();
        refilter();
    });
    pickCol->addWidget(m_search);
    auto* listHost = new QWidget(m_pickPage);
    m_listFaces = new QStackedLayout(listHost);
    m_spinner = new QWidget(listHost);
    auto* spinCol = new QVBoxLayout(m_spinner);
    spinCol->addWidget(new BusyIndicator(m_spinner, 28), 0, Qt::AlignCenter);
    m_listFaces->addWidget(m_spinner);
    m_errorView = new QWidget(listHost);
    auto* errCol = new QVBoxLayout(m_errorView);
    m_errorText = line(m_errorView, "mergeLoadError");
    errCol->addWidget(m_errorText);
    auto* retry = makeButton(u"Retry"_s, ButtonKind::outlined, QString(), m_errorView);
    retry->setObjectName(u"mergeRetry"_s);
    connect(retry, &QPushButton::clicked, this, &MergeLeadSheet::reload);
    errCol->addWidget(retry, 0, Qt::AlignLeft);
    errCol->addStretch(1);
    m_listFaces->addWidget(m_errorView);
    m_none =
        makeLabel(u"Nothing matches that search."_s, TextStyle::bodyMedium, "onSurfaceVariant", listHost);
    m_none->setObjectName(u"mergeNone"_s);
    m_none->setAlignment(Qt::AlignCenter);
    m_listFaces->addWidget(m_none);
    m_list = new QListView(listHost);
    m_list->setObjectName(u"mergeCandidates"_s);
    m_model = new MergeCandidateModel(m_list);
    m_list->setModel(m_model);
    // A view does not take ownership of its delegate, so the list is also made its parent and
    // deletes it in the end.
    m_list->setItemDelegate(new CandidateDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Nothing stays selected: a tap goes straight to tapRow() through clicked, and the only
    // highlight is the hover tint.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setMouseTracking(true);
    // Hover events on the viewport are what give paint() its State_MouseOver.
    m_list->viewport()->setAttribute(Qt::WA_Hover, true);
    m_list->setMinimumHeight(280);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { tapRow(index.row()); });
    m_listFaces->addWidget(m_list);
    pickCol->addWidget(listHost, 1);
    m_faces->addWidget(m_pickPage);

    m_previewPanel = new QWidget(facesHost);
    m_previewPanel->setObjectName(u"mergePreview"_s);
    auto* prevCol = new QVBoxLayout(m_previewPanel);
    prevCol->setContentsMargins(0, 0, 0, 0);
    auto* box = new QFrame(m_previewPanel);
    box->setObjectName(u"mergePreviewBox"_s);
    QColor tint = VelmoraThemes::color(ColorRole::surfaceContainerHighest);
    tint.setAlphaF(0.5);
    // The rule names this one frame because QLabel is a QFrame too, and a plain QFrame rule would
    // also give the labels inside the box a background. HexArgb keeps the half transparency, which
    // the default colour name would drop.
    box->setStyleSheet(
        u"QFrame#mergePreviewBox { border-radius: 10px; background: %1; }"_s.arg(tint.name(QColor::HexArgb)));
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(14, 12, 14, 12);
    auto* intoRow = new QHBoxLayout;
    intoRow->addWidget(new IconLabel(u"merge"_s, 20, ColorRole::primary, box));
    m_into = line(box, "mergeInto");
    QFont bf = m_into->font();
    bf.setBold(true);
    m_into->setFont(bf);
    intoRow->addWidget(m_into, 1);
    boxCol->addLayout(intoRow);
    m_moved = line(box, "mergeMoved");
    boxCol->addWidget(m_moved);
    m_companyMoved = line(box, "mergeCompanyMoved");
    boxCol->addWidget(m_companyMoved);
    m_filled = line(box, "mergeFilled");
    boxCol->addWidget(m_filled);
    m_noneFilled = line(box, "mergeNoneFilled", TextStyle::bodySmall, "onSurfaceVariant");
    // The text is fixed here; fillPreview() only shows or hides the line.
    m_noneFilled->setText(u"•  no contact details need filling in — nothing of theirs is overwritten"_s);
    boxCol->addWidget(m_noneFilled);
    auto* kept = line(box, "mergeKept", TextStyle::bodySmall, "onSurfaceVariant");
    kept->setText(
        u"The merged lead is kept as a record saying where it went, so you can check the result. "
        "Delete it afterwards if you are happy."_s);
    boxCol->addWidget(kept);
    prevCol->addWidget(box);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_pickAnother = makeButton(u"Pick another"_s, ButtonKind::text, QString(), m_previewPanel);
    m_pickAnother->setObjectName(u"pickAnotherButton"_s);
    connect(m_pickAnother, &QPushButton::clicked, this, &MergeLeadSheet::pickAnother);
    buttons->addWidget(m_pickAnother);
    m_merge = makeButton(u"Merge"_s, ButtonKind::filled, u"merge"_s, m_previewPanel);
    m_merge->setObjectName(u"mergeButton"_s);
    connect(m_merge, &QPushButton::clicked, this, &MergeLeadSheet::commit);
    buttons->addWidget(m_merge);
    prevCol->addLayout(buttons);
    prevCol->addStretch(1);
    m_faces->addWidget(m_previewPanel);
    col->addWidget(facesHost, 1);
    setContent(content);
    // Has to come after all pages exist, since render() switches between them and reads the model.
    render();
    // Queued, so the first load starts from the event loop after the constructor has returned.
    QMetaObject::invokeMethod(this, &MergeLeadSheet::reload, Qt::QueuedConnection);
}

// May be called while a load is still running: load() numbers its runs, and only the newest may
// store its result.
void MergeLeadSheet::reload() {
    spawn(load(), kMergeLeadSheetSource);
}

QCoro::Task<void> MergeLeadSheet::load() {
    QPointer<MergeLeadSheet> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    // Cleared together with raising m_loading, so a retry replaces the error by the spinner at
    // once.
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    try {
        // Thrown inside the try, so a closed connection ends on the error page with its Retry
        // button, as a failed request does.
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository leads(*api);
        PipelineRepository deals(*api);
        // A QCoro task starts running when it is created, so both requests are under way before
        // the first wait, and the total time is about that of the slower one instead of the sum.
        QCoro::Task<LeadBoard> leadsTask = leads.board();
        QCoro::Task<BoardData> dealsTask = deals.board();
        std::exception_ptr firstError;
        std::optional<LeadBoard> leadBoard;
        std::optional<BoardData> dealBoard;
        // Each wait has its own try so that both tasks have ended before an error is passed on.
        // The repositories are locals of this block, and leaving at the first failure would
        // destroy them while the other request still ran. If both fail, the error from the leads
        // is the one reported.
        try {
            leadBoard = co_await std::move(leadsTask);
        } catch (...) {
            firstError = std::current_exception();
        }
        try {
            dealBoard = co_await std::move(dealsTask);
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
        if (firstError) std::rethrow_exception(firstError);
        if (!self) co_return;
        // A run overtaken by a newer one stores nothing and leaves m_loading as it is, so the
        // newer run's spinner or result stays on show.
        if (generation == m_generation) {
            m_candidates.setCandidates(dealBoard->deals, leadBoard->leads, m_source.leadId);
            m_loading = false;
        }
    } catch (...) {
        if (!self) co_return;
        if (generation == m_generation) {
            m_error = std::current_exception();
            m_loading = false;
        }
    }
    refilter();
    emit loadFinished();
}

// While a load runs or after it failed, the model keeps its rows and only the page is chosen anew.
// Text typed in the meantime is already in m_searchText and takes effect when load() calls this at
// its end.
void MergeLeadSheet::refilter() {
    if (!m_loading && !m_error) m_model->setRows(m_candidates.rowsFor(m_searchText));
    render();
}

// Derives the pages from the fields alone, so it can be called after any change and as often as
// needed. Loading goes before an error, and an error before the empty notice, so rows left over
// from an earlier load do not cover either.
void MergeLeadSheet::render() {
    m_faces->setCurrentWidget(m_preview ? m_previewPanel : m_pickPage);
    if (m_loading) {
        m_listFaces->setCurrentWidget(m_spinner);
    } else if (m_error) {
        m_errorText->setText(u"Couldn’t load records: "_s + failureDetail(m_error) + u'.');
        m_listFaces->setCurrentWidget(m_errorView);
    } else if (m_model->rowCount() == 0) {
        m_listFaces->setCurrentWidget(m_none);
    } else {
        m_listFaces->setCurrentWidget(m_list);
    }
    setBusy(m_busy);
}

void MergeLeadSheet::tapRow(int row) {
    // A dry run under way owns the target: the preview shown must be the one "Merge" sends.
    if (m_busy || m_preview || row < 0 || row >= m_model->rows().size()) return;
    // This reference points into the model's own rows, but the coroutine takes the id and title by
    // value, so a later reset of the rows does not affect it.
    const MergeCandidateRow& r = m_model->rows().at(row);
    if (r.kind == MergeCandidateRow::Kind::heading) return;
    spawn(runPreview(r.kind == MergeCandidateRow::Kind::deal ? u"deal"_s : u"lead"_s, r.id, r.title),
          kMergeLeadSheetSource);
}

// Sets the target and raises m_busy before the first wait, which closes the guard in tapRow() to a
// second tap. On success the target is kept for runCommit(), so the merge goes to the very record
// that was checked.
QCoro::Task<void> MergeLeadSheet::runPreview(QString type, qint64 id, QString title) {
    QPointer<MergeLeadSheet> self(this);
    m_targetType = type;
    m_targetId = id;
    m_targetTitle = title;
    m_busy = true;
    m_preview.reset();
    render();
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository repo(*api);
        MergePreview preview = co_await repo.previewMergeLead(m_source.leadId, type, id);
        if (!self) co_return;
        m_preview = std::move(preview);
        m_busy = false;
        // The labels are filled before render() brings their panel to the front, so the previous
        // target's text is not shown.
        fillPreview();
        render();
    } catch (...) {
        const QString text = failureDetail(std::current_exception());
        if (!self) co_return;
        m_busy = false;
        // A target must not outlast a failed check, because commit() tests the target and not the
        // preview.
        m_targetType.reset();
        m_targetId.reset();
        render();
        showSnack(this, u"Couldn’t check that merge: "_s + text + u'.');
    }
    emit previewFinished();
}

void MergeLeadSheet::fillPreview() {
    if (!m_preview) return;
    m_into->setText(u"Into “"_s + m_targetTitle + u"”"_s);
    m_moved->setText(u"•  "_s + countOf(m_preview->activitiesMoved, u"timeline entry", u"timeline entries") +
                     u" will be there afterwards"_s);
    // With a count of 0 the line is hidden, though its text is still set.
    m_companyMoved->setVisible(m_preview->companyActivitiesMoved > 0);
    m_companyMoved->setText(
        u"•  "_s +
        countOf(m_preview->companyActivitiesMoved, u"company history entry", u"company history entries") +
        u" re-pointed"_s);
    // Labels "phone" and "email" give "fills in the missing phone, email". With no labels the
    // fixed m_noneFilled line takes this one's place, so exactly one of the two is shown.
    const QStringList labels = m_preview->filledLabels();
    m_filled->setVisible(!labels.isEmpty());
    m_filled->setText(u"•  fills in the missing "_s + labels.join(u", "_s));
    m_noneFilled->setVisible(labels.isEmpty());
}

// Gives the preview's visible lines from top to bottom, or none without a preview. isHidden()
// looks at each label's own setting, whereas isVisible() would also be false whenever the sheet or
// the panel around it is not on screen.
QStringList MergeLeadSheet::previewLines() const {
    QStringList lines;
    if (!m_preview) return lines;
    for (QLabel* l : {m_into, m_moved, m_companyMoved, m_filled, m_noneFilled})
        if (!l->isHidden()) lines << l->text();
    return lines;
}

// Drops the target along with the preview, so commit() has nothing left to send. The search text
// and rows are not touched, and the list comes back as the user left it.
void MergeLeadSheet::pickAnother() {
    if (m_busy) return;
    m_preview.reset();
    m_targetType.reset();
    m_targetId.reset();
    render();
}

// When no check is running, a target exists only together with a preview, so testing the target
// also makes sure that the merge was previewed.
void MergeLeadSheet::commit() {
    if (m_busy || !m_targetType || !m_targetId) return;
    spawn(runCommit(), kMergeLeadSheetSource);
}

QCoro::Task<void> MergeLeadSheet::runCommit() {
    QPointer<MergeLeadSheet> self(this);
    // Copied out of the members before the write begins, so the change holds its own values and
    // does not need the sheet while it is being sent.
    const QString type = *m_targetType;
    const qint64 id = *m_targetId;
    const qint64 leadId = m_source.leadId;
    const LeadsChange change = [leadId, type, id](LeadsRepository& repo, WriteTicket ticket) {
        return answerDropped(repo.mergeLead(ticket, leadId, type, id, false));
    };
    QPointer<MergeLeadSheet> sheet(this);
    WriteSteps steps;
    // The steps can run after the sheet has been deleted, so those that use it test the QPointer
    // first.
    steps.show = [sheet] {
        if (!sheet) return;
        sheet->m_busy = true;
        sheet->render();
    };
    steps.send = [api = m_api, change](WriteTicket ticket) { return sendLeadsChange(ticket, api, change); };
    steps.reread = m_pageReread;
    // The busy state is lifted directly instead of through render(), as the sheet is about to
    // close and its pages need no update.
    steps.onDone = [sheet] {
        if (!sheet) return;
        sheet->m_busy = false;
        sheet->setBusy(false);
        sheet->accept();
    };
    steps.words = WriteWords{u"Couldn’t merge"_s, u"the merge"_s, u"made"_s};
    // The page behind reads itself again once the server answers, when it said how.
    QObject* owner = m_pageReread && parentWidget() ? static_cast<QObject*>(parentWidget()) : this;
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(owner, sayHere, std::move(steps));
    // After any outcome but done, the preview and target stay as they were, so the same merge can
    // be tried again from the panel.
    if (!self || outcome == WriteOutcome::done) co_return;
    m_busy = false;
    render();
    emit mergeFailed();
}

// Gives true after a merge and an empty optional after a dismissal; false is not used.
QCoro::Task<std::optional<bool>> showMergeLeadSheet(QWidget* context, QPointer<ApiClient> api, Lead lead,
                                                    PageReread reread) {
    auto* sheet = new MergeLeadSheet(context, std::move(api), std::move(lead));
    sheet->setPageReread(std::move(reread));
    sheet->open();
    // The answer is taken from the result code alone. The sheet may be deleted once it has closed,
    // so the plain pointer must not be used after this wait.
    const int result = co_await dialogResult(sheet);
    if (result == QDialog::Accepted) co_return true;
    co_return std::nullopt;
}

}  // namespace kelvanto

#include "moc_merge_lead_sheet.cpp"
