/*
 * Merges one deal into another in two stages: the user picks a target from a searchable list, sees
 * what a trial run says would move, and then confirms. load() reads the board and keeps the deals
 * that isMergeCandidate() accepts, a click on a row runs runPreview(), and Merge runs runCommit().
 * refresh() derives the whole display from shared state: m_preview decides whether the list or the
 * preview panel shows, m_busy locks the buttons and keeps the sheet open, and m_loading and
 * m_error decide what stands in for the list. m_targetId has to be set before a commit can start.
 * Work that waits on the server checks that the sheet still exists before touching it again.
 */
#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/util/plural.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/sheet_form.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {
const QString kMergeDealSheetSource = QStringLiteral("Merge deal");

// Used for both the row text and the search. A name that is missing or only spaces falls back to
// the number, so company number 01234567 without a name shows as "No. 01234567" and can be found
// by typing it.
QString companyOf(const Deal& d) {
    const QString name = d.companyName.value_or(QString()).trimmed();
    return name.isEmpty() ? QStringLiteral("No. ") + d.companyNumber : name;
}

}  // namespace

// A deal can't be merged into itself or into one that was already merged away. A deal that carries
// no permission is accepted; one that does must say "manage", so "view" and "edit" are refused.
bool isMergeCandidate(const Deal& loser, const Deal& candidate) {
    if (candidate.dealId == loser.dealId || candidate.status == QLatin1String("merged")) return false;
    return !candidate.myPermission || *candidate.myPermission == QLatin1String("manage");
}

// The timeline line is there even for a count of zero, while the other two appear only above zero:
// 2 activities, 0 company entries and 1 grant give two lines. The noun and the verb of the first
// line are chosen from the same count, so that they agree.
QStringList mergePreviewLines(const DealMergePreview& p) {
    QStringList lines;
    lines << QStringLiteral("•  ") + countOf(p.activitiesMoved, u"timeline entry", u"timeline entries") +
                 pluralWord(p.activitiesMoved, u" moves across", u" move across");
    if (p.companyActivitiesMoved > 0)
        lines << QStringLiteral("•  ") +
                     countOf(p.companyActivitiesMoved, u"company history entry", u"company history entries") +
                     QStringLiteral(" re-pointed");
    if (p.grantsMoved > 0)
        lines << QStringLiteral("•  ") +
                     countOf(p.grantsMoved, u"sharing permission", u"sharing permissions") +
                     QStringLiteral(" carried over");
    return lines;
}

MergeDealSheet::MergeDealSheet(const Deal& loser, QPointer<ApiClient> api, QWidget* context)
    : BottomSheet(context), m_loser(loser), m_api(std::move(api)) {
    setObjectName(QStringLiteral("mergeDealSheet"));
    setMaxHeightFraction(0.85);
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(8);
    col->addWidget(makeSheetTitle(QStringLiteral("Merge this deal into…"), body));
    QLabel* intro =
        makeLabel(QStringLiteral("“") + loser.title +
                      QStringLiteral("” will become a record of the merge and leave the board. Its "
                                     "timeline, sharing and any lead that became it move to the deal "
                                     "you pick."),
                  TextStyle::bodySmall, "onSurfaceVariant", body);
    intro->setWordWrap(true);
    col->addWidget(intro);

    m_pickBox = new QWidget(body);
    auto* pick = new QVBoxLayout(m_pickBox);
    pick->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(m_pickBox);
    m_search->setObjectName(QStringLiteral("mergeSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search deals"));
    m_search->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    // The text is trimmed and lowered once here, and fillList() compares it with lowered deal
    // text; both sides must stay in lower case or nothing with a capital would match. Only the
    // list is refilled, as typing changes nothing else.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_searchText = t.trimmed().toLower();
        fillList();
    });
    pick->addWidget(m_search);
    m_list = new QListWidget(m_pickBox);
    m_list->setObjectName(QStringLiteral("mergeList"));
    m_list->setMinimumHeight(240);
    m_list->setIconSize(QSize(20, 20));
    // A row carries just the deal's id, so the deal is looked up among the candidates as they are
    // at the time of the click.
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const qint64 id = item->data(Qt::UserRole).toLongLong();
        for (const Deal& d : m_candidates)
            if (d.dealId == id) previewMerge(d);
    });
    pick->addWidget(m_list);
    m_message = makeLabel(QString(), TextStyle::bodyMedium, "onSurfaceVariant", m_pickBox);
    m_message->setObjectName(QStringLiteral("mergeMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setWordWrap(true);
    pick->addWidget(m_message);
    m_retry = makeButton(QStringLiteral("Retry"), ButtonKind::outlined, {}, m_pickBox);
    m_retry->setObjectName(QStringLiteral("mergeRetry"));
    connect(m_retry, &QPushButton::clicked, this, &MergeDealSheet::reload);
    pick->addWidget(m_retry, 0, Qt::AlignCenter);
    col->addWidget(m_pickBox);

    m_panelBox = new QWidget(body);
    auto* panelCol = new QVBoxLayout(m_panelBox);
    panelCol->setContentsMargins(0, 0, 0, 0);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    m_pickAnother = makeButton(QStringLiteral("Pick another"), ButtonKind::text, {}, m_panelBox);
    m_pickAnother->setObjectName(QStringLiteral("mergePickAnother"));
    m_merge = makeSheetAction(QStringLiteral("Merge"), QStringLiteral("mergeCommit"), m_panelBox,
                              QStringLiteral("merge_type"));
    for (QPushButton* b : {m_pickAnother, m_merge}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    panelCol->addLayout(buttons);
    // The target is dropped along with the preview. Were it kept, commit() would still accept it
    // although the panel describing it is gone.
    connect(m_pickAnother, &QPushButton::clicked, this, [this] {
        if (m_busy) return;
        m_preview.reset();
        m_targetId.reset();
        refresh();
    });
    connect(m_merge, &QPushButton::clicked, this, &MergeDealSheet::commit);
    col->addWidget(m_panelBox);
    auto* progress = new LinearProgress(body);
    progress->setObjectName(QStringLiteral("mergeProgress"));
    m_progress = progress;
    col->addWidget(m_progress);
    setContent(body);
    // Comes last because refresh() uses the list, message, buttons and progress bar without null
    // checks.
    refresh();
}

// The constructor only lays the sheet out; the first request to the server starts here.
void MergeDealSheet::firstShown() {
    reload();
}

void MergeDealSheet::reload() {
    spawn(load(), kMergeDealSheetSource);
}

QCoro::Task<void> MergeDealSheet::load() {
    QPointer<MergeDealSheet> self(this);
    // The old error is cleared and the display refreshed before the request, so a press on Retry
    // replaces the error text and its button with "Loading…" straight away.
    m_loading = true;
    m_error = nullptr;
    refresh();
    QPointer<ApiClient> api = m_api;
    try {
        // A missing client is thrown like a failed request, so both end in the handler below and
        // show the same message with a Retry button.
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        const BoardData board = co_await repo.board();
        // The sheet may have been destroyed while the board was being read. This test must precede
        // any use of a member, and the handler below repeats it because the wait can also end by
        // throwing.
        if (!self) co_return;
        // The old candidates are replaced only once a board has arrived. After a failed reload
        // they are still held, but fillList() shows the error in their place.
        m_candidates.clear();
        for (const Deal& d : board.deals)
            if (isMergeCandidate(m_loser, d)) m_candidates.append(d);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        m_error = failure;
    }
    m_loading = false;
    refresh();
    emit loadFinished();
}

// Safe to call after any change of state, as it works from the members alone. While a preview is
// held the panel is built anew on each call, and the list is refilled even when hidden, so it is
// up to date when "Pick another" brings it back.
void MergeDealSheet::refresh() {
    const bool previewing = m_preview.has_value();
    m_pickBox->setVisible(!previewing);
    m_panelBox->setVisible(previewing);
    if (previewing) buildPanel();
    m_pickAnother->setEnabled(!m_busy);
    m_merge->setEnabled(!m_busy);
    // One bar while it works, the one at the foot; the sheet is only held open meanwhile (the
    // kit's busy state would add its own strip at the top as well).
    m_progress->setVisible(m_busy);
    setDismissible(!m_busy);
    fillList();
}

void MergeDealSheet::fillList() {
    m_list->clear();
    // An error left from an earlier attempt must not offer Retry while a new load is running.
    m_retry->setVisible(!m_loading && m_error);
    // The order of the cases matters: loading wins over an error, and an error over the list, so
    // candidates from an earlier load don't show beneath either.
    if (m_loading) {
        m_list->hide();
        m_message->setText(QStringLiteral("Loading…"));
        m_message->show();
        return;
    }
    if (m_error) {
        m_list->hide();
        m_message->setText(QStringLiteral("Couldn’t load deals: ") + failureDetail(m_error) + u'.');
        m_message->show();
        return;
    }
    for (const Deal& d : m_candidates) {
        const QString company = companyOf(d);
        // Title and company are joined with a space and searched as one text, so "roof" finds the
        // title "Roof repair" and a search may run from the end of the title into the company. The
        // money shown on the row isn't searched.
        if (!m_searchText.isEmpty() &&
            !(d.title + QLatin1Char(' ') + company).toLower().contains(m_searchText))
            continue;
        QString second = company;
        if (d.value) second += QStringLiteral(" · ") + formatMoney(d.value);
        auto* item =
            new QListWidgetItem(icon(QStringLiteral("handshake")), d.title + QLatin1Char('\n') + second);
        item->setData(Qt::UserRole, d.dealId);
        m_list->addItem(item);
    }
    // Counts the rows that passed the search, not the candidates, so the message also appears when
    // deals exist but the search hides them.
    const bool empty = m_list->count() == 0;
    m_list->setVisible(!empty);
    m_message->setVisible(empty);
    // Tells the two kinds of empty list apart: no deal that could be a target at all, or targets
    // that the search text rules out.
    m_message->setText(m_candidates.isEmpty()
                           ? QStringLiteral("There is no other deal you can manage to merge into.")
                           : QStringLiteral("Nothing matches that search."));
}

// Needs m_preview to be set, which refresh() checks before calling.
void MergeDealSheet::buildPanel() {
    // deleteLater() leaves the old panel alive until control returns to the event loop, so for a
    // moment m_panelBox holds two. m_panel is pointed at the new one below, so the next rebuild
    // removes the right one.
    if (m_panel) m_panel->deleteLater();
    auto* panel = new QFrame(m_panelBox);
    panel->setObjectName(QStringLiteral("mergePreview"));
    panel->setProperty("velmoraCard", QStringLiteral("tonal"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(6);
    auto* head = new QHBoxLayout();
    head->addWidget(new IconLabel(QStringLiteral("merge_type"), 18, ColorRole::primary, panel));
    QLabel* into = makeLabel(QStringLiteral("Into “") + m_targetTitle + QStringLiteral("”"),
                             TextStyle::titleSmall, nullptr, panel);
    into->setObjectName(QStringLiteral("mergeInto"));
    head->addWidget(into, 1);
    col->addLayout(head);
    for (const QString& line : mergePreviewLines(*m_preview)) {
        QLabel* l = makeLabel(line, TextStyle::bodyMedium, nullptr, panel);
        l->setObjectName(QStringLiteral("mergeLine"));
        col->addWidget(l);
    }
    // The test is for a value being present, not for its size, so a value of zero also brings up
    // the warning.
    if (m_preview->valueMoved) {
        auto* warn = new QFrame(panel);
        warn->setObjectName(QStringLiteral("mergeValueWarning"));
        // The rule names the frame by its object name. Without that selector the border would be
        // passed on to the label inside as well.
        warn->setStyleSheet(QStringLiteral("#mergeValueWarning { border: 1px solid %1; border-radius: 8px; }")
                                .arg(cssColor(VelmoraThemes::color(ColorRole::error))));
        auto* wl = new QVBoxLayout(warn);
        QLabel* text =
            makeLabel(QStringLiteral("Its value of ") + formatMoney(m_preview->valueMoved) +
                          QStringLiteral(" will NOT be added to the other deal — two deals for the same "
                                         "work are a duplicate, not twice the money. Check the "
                                         "surviving deal’s value afterwards."),
                      TextStyle::bodySmall, "error", warn);
        text->setWordWrap(true);
        wl->addWidget(text);
        col->addWidget(warn);
    }
    QLabel* note =
        makeLabel(QStringLiteral("The merged deal is kept as a record of where it went, so you can check "
                                 "the result. Delete it afterwards if you are happy."),
                  TextStyle::bodySmall, "onSurfaceVariant", panel);
    note->setWordWrap(true);
    col->addWidget(note);
    m_panel = panel;
    // The constructor gave m_panelBox a QVBoxLayout, which makes the cast valid; it is needed
    // because QLayout itself has no insertWidget(). Position 0 keeps the panel above the button
    // row.
    static_cast<QVBoxLayout*>(m_panelBox->layout())->insertWidget(0, panel);
}

void MergeDealSheet::previewMerge(const Deal& candidate) {
    // A tap while a dry run or the merge runs is ignored, so the panel always shows what "Merge"
    // will do.
    if (m_busy) return;
    // A QCoro task runs at once up to its first real wait, so m_busy is already set when this
    // returns and a second click is turned away by the test above.
    spawn(runPreview(candidate), kMergeDealSheetSource);
}

// Takes the deal by value: the caller passes a reference into m_candidates, and load() may replace
// that list while this coroutine waits.
QCoro::Task<void> MergeDealSheet::runPreview(Deal candidate) {
    QPointer<MergeDealSheet> self(this);
    m_targetId = candidate.dealId;
    m_targetTitle = candidate.title;
    m_busy = true;
    // Dropping the last preview before refresh() keeps the pick list on screen during the trial
    // run, so the panel never shows the figures of one deal under the title of another.
    m_preview.reset();
    refresh();
    QPointer<ApiClient> api = m_api;
    std::optional<DealMergePreview> result;
    QString failure;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        result = co_await repo.previewMergeDeal(m_loser.dealId, candidate.dealId);
    } catch (...) {
        // Kept as text and shown after the handler, once it is known that the sheet still exists.
        failure = failureDetail(std::current_exception());
    }
    if (!self) co_return;
    // A reply for a target other than the current one is dropped.
    if (m_targetId != candidate.dealId) co_return;
    m_busy = false;
    if (result) {
        m_preview = result;
    } else {
        // Without a preview there must be no target either, so that commit() refuses. The list is
        // showing again and another deal can be picked.
        m_targetId.reset();
        showSnack(this, QStringLiteral("Couldn’t check that merge: ") + failure + u'.');
    }
    refresh();
    emit previewFinished();
}

// The test for a target is what lets runCommit() dereference m_targetId without looking.
void MergeDealSheet::commit() {
    if (m_busy || !m_targetId) return;
    spawn(runCommit(), kMergeDealSheetSource);
}

QCoro::Task<void> MergeDealSheet::runCommit() {
    QPointer<MergeDealSheet> self(this);
    // Both ids are copied before the write starts, so the change sends the pair that was
    // confirmed, whatever happens to the sheet later.
    const qint64 target = *m_targetId;
    const qint64 loser = m_loser.dealId;
    const PipelineChange change = [loser, target](PipelineRepository& repo, WriteTicket ticket) {
        return answerDropped(repo.mergeDeal(ticket, loser, target, false));
    };
    QPointer<MergeDealSheet> sheet(this);
    WriteSteps steps;
    // Each step tests the guarded pointer, since the write may have the parent widget as its owner
    // and go on after the sheet is gone.
    steps.show = [sheet] {
        if (!sheet) return;
        sheet->m_busy = true;
        sheet->refresh();
    };
    steps.send = [api = m_api, change](WriteTicket ticket) {
        return sendPipelineChange(ticket, api, change);
    };
    steps.reread = m_pageReread;
    steps.onDone = [sheet] {
        if (!sheet) return;
        // m_merged is set before accept(), so wasMerged() answers true by the time the wait for
        // the sheet ends. commitFinished goes out here, ahead of closing, and not at the end of
        // runCommit().
        sheet->m_merged = true;
        sheet->m_busy = false;
        sheet->setBusy(false);
        emit sheet->commitFinished();
        sheet->accept();
    };
    steps.words =
        WriteWords{QStringLiteral("Couldn’t merge"), QStringLiteral("the merge"), QStringLiteral("made")};
    // The page behind reads itself again once the server answers, when it said how.
    QObject* owner = m_pageReread && parentWidget() ? static_cast<QObject*>(parentWidget()) : this;
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(owner, sayHere, std::move(steps));
    // On success onDone has already sent commitFinished and closed the sheet, so going on would
    // send the signal twice.
    if (!self || outcome == WriteOutcome::done) co_return;
    // After a failure the preview and target stay as they were, so the panel comes back with its
    // buttons enabled and Merge can be pressed again.
    m_busy = false;
    refresh();
    emit commitFinished();
}

QCoro::Task<bool> showMergeDealSheet(QWidget* context, Deal deal, QPointer<ApiClient> api,
                                     PageReread reread) {
    // The deal passed in is the one that gets merged away. The reread must be set before opening,
    // because runCommit() copies it when Merge is pressed.
    QPointer<MergeDealSheet> sheet = new MergeDealSheet(deal, std::move(api), context);
    sheet->setPageReread(std::move(reread));
    return openForOutcome(sheet, &MergeDealSheet::wasMerged);
}

}  // namespace kelvanto
