/*
 * Shows the unsubscribe groups, lets the user sync them from SendGrid and counts contacts who were
 * blocked after leaving a single group. The coroutines fetch through ContactListsRepository, store
 * the outcome in members and call render(), which rebuilds the page from those members.
 * m_generation lets a newer read of the list overrule an older one, and m_busy keeps the sync and
 * the check from being started on top of each other. After each co_await the screen may be gone,
 * so a QPointer is tested before members are touched. The text getters read the labels of the
 * current page by object name.
 */
#include "features/admin/unsubscribe_groups/unsubscribe_groups_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "core/widgets/write_sends.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/tool_parts.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

namespace {
// Passed to spawn() to name this screen as the source of the tasks it starts.
const QString kUnsubscribeGroupsScreenSource = QStringLiteral("Unsubscribe groups");
// Upper limit on the example contacts listed in the report box.
constexpr int kSamplesShown = 8;
}  // namespace

// Joins the parts with a middle dot and leaves out a missing or empty description. With 12
// opt-outs, 3 lists and the description "News" it gives "12 opted out · 3 lists use it · News".
QString UnsubscribeGroupsScreen::groupLine(const UnsubGroup& g) {
    QStringList parts{QString::number(g.unsubCount) + QStringLiteral(" opted out"),
                      countOf(g.listCount, u"list uses", u"lists use") + QStringLiteral(" it")};
    if (g.description && !g.description->isEmpty()) parts.append(*g.description);
    return parts.join(QStringLiteral(" · "));
}

// The second part appears from one deactivated group on. With 5 updated and 2 deactivated: "Synced
// 5 groups · 2 no longer in SendGrid (kept, marked inactive)".
QString UnsubscribeGroupsScreen::syncMessage(const UnsubGroupSync& s) {
    QString text = QStringLiteral("Synced ") + countOf(s.updated, u"group", u"groups");
    if (s.deactivated >= 1)
        text += QStringLiteral(" · ") + QString::number(s.deactivated) +
                QStringLiteral(" no longer in SendGrid (kept, marked inactive)");
    return text;
}

// Zero has its own sentence, so that a good result reads as an answer and not as a bare count.
QString UnsubscribeGroupsScreen::reportSentence(qint64 n) {
    if (n == 0)
        return QStringLiteral("Nobody — no one is suppressed purely because they left a single group.");
    return countOf(n, u"contact is", u"contacts are") +
           QStringLiteral(" blocked from everything having only left one group.");
}

UnsubscribeGroupsScreen::UnsubscribeGroupsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("UnsubscribeGroupsScreen"));
    // A QWidget subclass needs this attribute to paint a background given by a style sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    TopBar* bar = makeAdminTopBar(this, QStringLiteral("Unsubscribe groups"));
    m_sync = velmora::makeIconButton(QStringLiteral("sync"), QStringLiteral("Sync from SendGrid"), 22, bar);
    m_sync->setObjectName(QStringLiteral("syncButton"));
    connect(m_sync, &QToolButton::clicked, this, &UnsubscribeGroupsScreen::sync);
    bar->addAction(m_sync);
    m_refresh = velmora::makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 22, bar);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refresh, &QToolButton::clicked, this, &UnsubscribeGroupsScreen::reload);
    bar->addAction(m_refresh);
    bar->addAction(new HelpButton(helpContent(), bar));
    col->addWidget(bar);
    m_view = new StateView(this);
    col->addWidget(m_view, 1);
    // Has to come last, because render() uses both m_sync and m_view.
    render();
}

// Loads on the first show only; hiding and showing the screen again keeps the list it has.
void UnsubscribeGroupsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    // Runs from the event loop, after the show event is finished. With this as context object, the
    // call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, &UnsubscribeGroupsScreen::reload);
}

// Not held back by m_busy. Overlapping reads are allowed, and m_generation decides which one
// counts.
void UnsubscribeGroupsScreen::reload() {
    spawn(load(), kUnsubscribeGroupsScreenSource);
}

// Reached from the top bar and from the button of the empty page. The guard holds even if a button
// has not been disabled yet.
void UnsubscribeGroupsScreen::sync() {
    if (m_busy) return;
    spawn(runSync(), kUnsubscribeGroupsScreenSource);
}

void UnsubscribeGroupsScreen::check() {
    if (m_busy) return;
    spawn(runCheck(), kUnsubscribeGroupsScreenSource);
}

// Returns an empty list while m_content is null, which is the case whenever render() did not build
// the list page.
QStringList UnsubscribeGroupsScreen::reportLines() const {
    QStringList out;
    if (!m_content) return out;
    for (QLabel* l : m_content->findChildren<QLabel*>(QStringLiteral("reportLine"))) out.append(l->text());
    return out;
}

// Reads the property set in reportPanel(). False also means that there is no report yet.
bool UnsubscribeGroupsScreen::reportIsFinding() const {
    QWidget* box = m_content ? m_content->findChild<QWidget*>(QStringLiteral("reportBox")) : nullptr;
    return box && box->property("finding").toBool();
}

// "Check" and "Check again" share one object name and the panel holds just one of them at a time,
// so this finds whichever is shown.
QPushButton* UnsubscribeGroupsScreen::checkButton() const {
    return m_content ? m_content->findChild<QPushButton*>(QStringLiteral("checkButton")) : nullptr;
}

QStringList UnsubscribeGroupsScreen::groupLines() const {
    QStringList out;
    if (!m_content) return out;
    for (QLabel* l : m_content->findChildren<QLabel*>(QStringLiteral("groupLine"))) out.append(l->text());
    return out;
}

// Reads the list with the loading state shown and ends in either new groups or a stored error. A
// failure leaves m_groups as it was, so the last good list is not lost.
QCoro::Task<void> UnsubscribeGroupsScreen::load() {
    QPointer<UnsubscribeGroupsScreen> self(this);
    // Each read takes the next number. If read 4 is still waiting when read 5 starts, the late
    // answer of 4 no longer matches m_generation and is dropped.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    std::optional<QList<UnsubGroup>> groups;
    std::exception_ptr error;
    try {
        const QPointer<ApiClient> api = AdminServices::installed().api;
        // Thrown inside the try block, so a missing client takes the same path as a failed request
        // and ends up in m_error.
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        // Lives in the coroutine frame, so it stays valid while the request is under way.
        ContactListsRepository repo(*api);
        groups = co_await repo.unsubGroups();
    } catch (...) {
        error = std::current_exception();
    }
    // self is tested first, since m_generation is a member and must not be read on a destroyed
    // screen. An overtaken read leaves quietly, without loadFinished().
    if (!self || generation != m_generation) co_return;
    if (groups) m_groups = groups;
    m_error = error;
    m_loading = false;
    render();
    emit loadFinished();
}

namespace {

// A free function with parameters held by value, so the request does not depend on the screen
// staying alive. The task returns nothing; the result travels through the shared `done`, which
// stays empty if this throws.
QCoro::Task<void> sendSync(WriteTicket ticket, QPointer<ApiClient> api,
                           std::shared_ptr<std::optional<UnsubGroupSync>> done) {
    if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
    ContactListsRepository repo(*api);
    *done = co_await repo.syncUnsubGroups(ticket);
}

}  // namespace

// Reads the list again after a write without showing a loading state or an error. The result says
// whether the read worked: false for a missing client, a failed request or a destroyed screen.
QCoro::Task<bool> UnsubscribeGroupsScreen::rereadQuietly() {
    QPointer<UnsubscribeGroupsScreen> self(this);
    // Also overtakes a load() that is still waiting, whose answer may date from before the write.
    const int generation = ++m_generation;
    std::optional<QList<UnsubGroup>> groups;
    try {
        const QPointer<ApiClient> api = AdminServices::installed().api;
        if (!api) co_return false;
        ContactListsRepository repo(*api);
        groups = co_await repo.unsubGroups();
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    // The request itself succeeded, so this counts as a success, but a newer read has started and
    // its list is the one to show.
    if (generation != m_generation) co_return true;
    m_groups = groups;
    m_error = nullptr;
    // A load() overtaken by this read returns without clearing the flag, so it is cleared here.
    m_loading = false;
    render();
    emit loadFinished();
    co_return true;
}

// Hands the sync to runWrite() as separate steps for showing, sending and rereading, then reports
// the outcome. m_busy is set in the show step and cleared here once runWrite() returns.
QCoro::Task<void> UnsubscribeGroupsScreen::runSync() {
    QPointer<UnsubscribeGroupsScreen> self(this);
    // Shared between this coroutine and the send step, so the counts are still at hand for the
    // message after the write.
    auto done = std::make_shared<std::optional<UnsubGroupSync>>();
    WriteSteps steps;
    steps.show = [this] {
        m_busy = true;
        render();
    };
    // Captures the client and the result holder but not the screen, so sending touches no member.
    steps.send = [api = AdminServices::installed().api, done](WriteTicket ticket) {
        return sendSync(ticket, api, done);
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        // The step must return a task in either case, so a destroyed screen gets a small coroutine
        // that yields false. It captures nothing, so the temporary lambda may vanish before its
        // task does.
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.words.couldnt = QStringLiteral("Couldn’t sync");
    steps.words.what = QStringLiteral("the sync");
    steps.words.done = QStringLiteral("done");
    SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    // Cleared before either branch draws, otherwise the page would be rebuilt with its buttons
    // still disabled.
    m_busy = false;
    if (outcome == WriteOutcome::done) {
        // Unwraps the shared pointer, then the optional, so it relies on the send step having
        // stored a result.
        velmora::showSnack(this, syncMessage(**done));
        // load() draws the page itself, so this branch has no render() of its own. It suspends
        // again, which is why self is tested once more.
        co_await load();
        if (!self) co_return;
    } else {
        // Without a reload, this is what removes the progress bar and enables the buttons again.
        render();
    }
    emit actionFinished();
}

// Fetches the report and shares m_busy with the sync, so neither starts while the other runs. It
// changes neither the groups nor m_generation.
QCoro::Task<void> UnsubscribeGroupsScreen::runCheck() {
    QPointer<UnsubscribeGroupsScreen> self(this);
    m_busy = true;
    render();
    std::optional<WronglySuppressedReport> report;
    std::exception_ptr error;
    try {
        const QPointer<ApiClient> api = AdminServices::installed().api;
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        ContactListsRepository repo(*api);
        report = co_await repo.wronglySuppressed();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    m_busy = false;
    // Either report or error is set by now. A failed check shows a message and keeps an earlier
    // m_report, so the last result stays on the page.
    if (report)
        m_report = report;
    else
        velmora::showSnack(
            this, QStringLiteral("Couldn’t check: ") + plainFailureReason(error) + QStringLiteral("."));
    render();
    emit actionFinished();
}

// Rebuilds the view from the members, so it has to be called after a change to any of them that
// should be seen. The top bar's sync button outlives the rebuild and is updated by hand; buttons
// inside the page are created anew with the right state.
void UnsubscribeGroupsScreen::render() {
    m_sync->setEnabled(!m_busy);
    // Forgets the old page before it is replaced. The list builder below sets the pointer again;
    // in the other states it stays null and the getters return nothing.
    m_content = nullptr;
    const bool empty = !m_groups || m_groups->isEmpty();
    // Groups that were never read are passed as an empty list with `empty` true, next to the
    // loading flag and the error, so the view gets a value in each case.
    m_view->setState<QList<UnsubGroup>>(
        m_loading, m_error, m_groups ? m_groups : std::optional<QList<UnsubGroup>>(QList<UnsubGroup>()),
        empty,
        [this](const QList<UnsubGroup>& groups) -> QWidget* {
            auto* page = new QWidget;
            auto* outer = new QVBoxLayout(page);
            outer->setContentsMargins(0, 0, 0, 0);
            outer->setSpacing(0);
            if (m_busy) {
                auto* bar = new velmora::LinearProgress(page);
                outer->addWidget(bar);
            }
            QVBoxLayout* col = nullptr;
            // Creates the scroll area and sets col to its inner layout, which the rest of this
            // builder fills.
            QScrollArea* scroll = makeScrollColumn(&col, 8);
            outer->addWidget(scroll, 1);
            m_content = page;
            QWidget* inner = scroll->widget();
            QLabel* note = velmora::makeLabel(
                QStringLiteral(
                    "Leaving one group only closes that group. Only the global unsubscribe link, a spam "
                    "report or a hard bounce stops all email."),
                velmora::TextStyle::bodySmall, "onSurfaceVariant", inner);
            note->setWordWrap(true);
            col->addWidget(note);
            for (const UnsubGroup& g : groups) {
                auto* card = new velmora::Card(inner, velmora::CardKind::outlined);
                card->setObjectName(QStringLiteral("groupCard"));
                auto* row = new QHBoxLayout;
                row->setSpacing(14);
                // An inactive group stays in the list, marked by another icon, a muted colour and
                // the note after its name.
                row->addWidget(
                    new velmora::IconLabel(
                        g.active ? QStringLiteral("unsubscribe") : QStringLiteral("history"), 24,
                        g.active ? velmora::ColorRole::primary : velmora::ColorRole::outline, card),
                    0, Qt::AlignTop);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                auto* first = new QHBoxLayout;
                auto* name = new velmora::ElidedLabel(g.name, card);
                QFont f = name->font();
                f.setWeight(QFont::DemiBold);
                name->setFont(f);
                // The name as wide as it needs (cut short only when the card is narrow), and what
                // qualifies it right after it.
                name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
                first->setSpacing(8);
                first->addWidget(name);
                if (!g.active) {
                    QLabel* gone =
                        velmora::makeLabel(QStringLiteral("not in SendGrid"), velmora::TextStyle::bodySmall,
                                           "onSurfaceVariant", card);
                    gone->setObjectName(QStringLiteral("notInSendGrid"));
                    first->addWidget(gone, 0, Qt::AlignBaseline);
                }
                // Takes up the spare width, so the note stays right behind the name instead of
                // drifting to the edge.
                first->addStretch(1);
                texts->addLayout(first);
                QLabel* second =
                    velmora::makeLabel(groupLine(g), velmora::TextStyle::bodySmall, "onSurfaceVariant", card);
                second->setObjectName(QStringLiteral("groupLine"));
                second->setWordWrap(true);
                // Caps the text at two lines plus a little slack: a line spacing of 16 gives 16 *
                // 2 + 4 = 36 pixels. A longer description is cut off, which keeps the cards at a
                // similar height.
                second->setMaximumHeight(second->fontMetrics().lineSpacing() * 2 + 4);
                texts->addWidget(second);
                row->addLayout(texts, 1);
                card->body()->addLayout(row);
                col->addWidget(card);
            }
            col->addWidget(velmora::makeDivider(inner));
            col->addWidget(reportPanel(inner));
            col->addSpacing(24);
            // Pushes the content to the top when it is shorter than the window.
            col->addStretch(1);
            return page;
        },
        [this] {
            auto* empty = new QWidget;
            auto* col = new QVBoxLayout(empty);
            // One part of the free height goes above and two parts below, so the block sits a
            // little over the middle: 300 spare pixels split into 100 and 200.
            col->addStretch(1);
            QLabel* text = velmora::makeLabel(
                QStringLiteral(
                    "No unsubscribe groups yet.\n\nCreate them in SendGrid, then Sync to bring them in."),
                velmora::TextStyle::bodyLarge, "onSurfaceVariant", empty);
            text->setObjectName(QStringLiteral("emptyText"));
            text->setAlignment(Qt::AlignCenter);
            text->setWordWrap(true);
            col->addWidget(text);
            QPushButton* sync =
                velmora::makeButton(QStringLiteral("Sync from SendGrid"), velmora::ButtonKind::filled,
                                    QStringLiteral("sync"), empty);
            sync->setObjectName(QStringLiteral("emptySyncButton"));
            // This page has no progress bar, so the disabled button is its sign that a sync is
            // running.
            sync->setEnabled(!m_busy);
            connect(sync, &QPushButton::clicked, this, &UnsubscribeGroupsScreen::sync);
            col->addWidget(sync, 0, Qt::AlignHCenter);
            col->addStretch(2);
            return empty;
        },
        [this] { reload(); });
}

// Has two forms: a "Check" button while m_report is unset, otherwise the result box with "Check
// again". As m_report is a member, the result survives each rebuild of the page and a reload of
// the groups.
QWidget* UnsubscribeGroupsScreen::reportPanel(QWidget* parent) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(QStringLiteral("reportPanel"));
    auto* col = new QVBoxLayout(panel);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);
    col->addWidget(makeHeading(QStringLiteral("Wrongly suppressed"), panel));
    QLabel* note = velmora::makeLabel(
        QStringLiteral(
            "Before this change, leaving one group blocked a person from every campaign. This counts who "
            "that happened to. It only reports — nothing is changed."),
        velmora::TextStyle::bodySmall, "onSurfaceVariant", panel);
    note->setWordWrap(true);
    col->addWidget(note);
    if (!m_report) {
        QPushButton* check = velmora::makeButton(QStringLiteral("Check"), velmora::ButtonKind::outlined,
                                                 QStringLiteral("checklist"), panel);
        check->setObjectName(QStringLiteral("checkButton"));
        check->setEnabled(!m_busy);
        connect(check, &QPushButton::clicked, this, &UnsubscribeGroupsScreen::check);
        col->addWidget(check, 0, Qt::AlignLeft);
        return panel;
    }
    // Picks the box colour and is what reportIsFinding() returns, so a count of zero appears in a
    // neutral tone.
    const bool finding = m_report->affected != 0;
    const velmora::VelmoraColorScheme& scheme = velmora::VelmoraThemes::current().scheme;
    auto* box = new QFrame(panel);
    box->setObjectName(QStringLiteral("reportBox"));
    box->setProperty("finding", finding);
    // The selector ties the style to the box itself, so the labels inside do not inherit the
    // background and rounding. It depends on the object name set above.
    box->setStyleSheet(
        QStringLiteral("#reportBox { background: %1; border-radius: 10px; }")
            .arg(velmora::cssColor(finding ? scheme.errorContainer : scheme.surfaceContainerHighest, 0.45)));
    auto* inner = new QVBoxLayout(box);
    inner->setContentsMargins(14, 12, 14, 12);
    inner->setSpacing(4);
    // Adds one line to the box. The object name is what reportLines() searches for, and the text
    // can be selected so that a contact can be copied.
    const auto line = [box, inner](const QString& text, bool strong) {
        QLabel* l = velmora::makeLabel(text, velmora::TextStyle::bodyMedium, nullptr, box);
        l->setObjectName(QStringLiteral("reportLine"));
        l->setWordWrap(true);
        if (strong) l->setStyleSheet(QStringLiteral("font-weight: 600;"));
        l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        inner->addWidget(l);
    };
    line(reportSentence(m_report->affected), true);
    if (!m_report->samples.isEmpty()) {
        line(QStringLiteral("For example:"), false);
        // mid() tolerates a short list: 20 samples give 8 lines, 3 samples give 3.
        for (const QString& s : m_report->samples.mid(0, kSamplesShown))
            line(QStringLiteral("   ") + s, false);
    }
    col->addWidget(box);
    QPushButton* again = velmora::makeButton(QStringLiteral("Check again"), velmora::ButtonKind::text,
                                             QStringLiteral("refresh"), panel);
    // Same name as the first "Check" button, so that checkButton() works before and after a
    // report.
    again->setObjectName(QStringLiteral("checkButton"));
    again->setEnabled(!m_busy);
    connect(again, &QPushButton::clicked, this, &UnsubscribeGroupsScreen::check);
    col->addWidget(again, 0, Qt::AlignLeft);
    return panel;
}

}  // namespace kelvanto

#include "moc_unsubscribe_groups_screen.cpp"
