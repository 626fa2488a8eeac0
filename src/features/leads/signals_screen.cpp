/*
 * Shows the captured mailshot interactions waiting for triage and lets the user turn one into a
 * lead or dismiss it. The first show schedules a load, which fills m_signals; render() then hands
 * the loading flag, error and list to the state view, which gets buildList() as the builder for
 * its rows. A row button goes through process() to runProcess(), which sends the choice, drops the
 * entry on success and renders again. m_busy lets one processing run at a time, while m_generation
 * decides which load may change the screen. Both coroutines check that the screen still exists
 * after they resume.
 */
#include "features/leads/signals_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/failure_text.h"
#include "features/leads/lead_detail_screen.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

namespace {
const QString kSource = u"To Process"_s;
// Name of the dynamic property that ties a row widget to its signal. buildList() writes it and
// rowOf() reads it back, so both must use this one constant.
const char* kSignalId = "signalId";
}  // namespace

HelpContent SignalsScreen::helpContent() {
    return HelpContent{
        u"To Process"_s,
        {{u"What lands here"_s,
          u"When someone we don't hold as a contact opens or clicks a mailshot, the interaction is "
          "captured here instead of being lost. When their e-mail domain matches a company held in the "
          "system, that company is shown and carried onto the lead."_s},
         {u"Triage"_s,
          u"Add lead brings the person into the leads pipeline with the interaction and its score. "
          "Dismiss drops them, and a later open does not bring a dismissed entry back."_s}}};
}

// Only the id belongs to the real lead; the other fields are fixed. For id 42 the result has stage
// 0, title "Lead" and status "open".
Lead SignalsScreen::placeholderLead(qint64 leadId) {
    Lead l;
    l.leadId = leadId;
    l.stageId = 0;
    l.title = u"Lead"_s;
    l.status = u"open"_s;
    return l;
}

// The refresh button and the state view must exist before the closing render(), because it uses
// both without a null check.
SignalsScreen::SignalsScreen(AuthService& auth, ApiClient& api, QWidget* parent)
    : AppScaffold(AppDestination::leadSignals, auth, new TopBar(u"To Process"_s), new QWidget, nullptr,
                  parent),
      m_api(&api) {
    setObjectName(u"signalsScreen"_s);
    TopBar* bar = topBar();
    m_refresh = makeIconButton(u"refresh"_s, u"Refresh"_s, 22, bar);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &SignalsScreen::reload);
    bar->addAction(m_refresh);
    bar->addAction(new SuggestButton(bar));
    bar->addAction(new HelpButton(helpContent(), bar));
    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    m_view = new StateView(body());
    m_view->setObjectName(u"signalsState"_s);
    col->addWidget(m_view);
    // QKeySequence::Refresh stands for the platform's own refresh keys, so the shortcut follows
    // the system and ends in the same reload() as the button.
    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &SignalsScreen::reload);
    render();
}

void SignalsScreen::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    // A widget gets a show event each time it becomes visible again, for instance on coming back
    // from another page. The flag keeps the automatic load to the first one; later reloads come
    // from the user.
    if (m_started) return;
    m_started = true;
    // A zero timer runs once control is back in the event loop, so the load starts after the show
    // event has been handled. With this as context, the call is dropped if the screen is destroyed
    // first.
    QTimer::singleShot(0, this, &SignalsScreen::reload);
}

void SignalsScreen::reload() {
    spawn(load(), kSource);
}

// Runs in the GUI thread and suspends at the request, so the user can start another reload or
// close the screen meanwhile. Whatever follows the co_await has to allow for both.
QCoro::Task<void> SignalsScreen::load() {
    QPointer<SignalsScreen> self(this);
    // Marks this load as the newest. If loads 5 and 6 overlap, the answer to 5 finds m_generation
    // at 6 and changes nothing, whichever arrives first.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    try {
        // Thrown inside the try, so a client that has gone ends in m_error and is shown like a
        // failed request.
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository repo(*api);
        QList<LeadSignal> list = co_await repo.leadSignals();
        // Members may not be touched before this check: the screen can have been destroyed while
        // the request was pending.
        if (!self) co_return;
        if (generation == m_generation) {
            m_signals = std::move(list);
            m_loading = false;
            render();
        }
    } catch (...) {
        if (!self) co_return;
        // An outdated failure is ignored too, otherwise it would cover the result of the newer
        // load or end its loading state early.
        if (generation == m_generation) {
            // The exception itself is kept, not a text, and m_signals keeps its earlier entries.
            m_error = std::current_exception();
            m_loading = false;
            render();
        }
    }
    // Sent after success and failure alike, and also by a load that has been overtaken, so it does
    // not prove that the newest load is done.
    emit loadFinished();
}

void SignalsScreen::render() {
    m_refresh->setEnabled(!m_loading);
    // The optional always holds a list, even before the first answer. Emptiness is therefore
    // passed separately, and the loading flag and error tell an unanswered load from an empty
    // result.
    const std::optional<QList<LeadSignal>> data = m_signals;
    m_view->setState<QList<LeadSignal>>(
        m_loading, m_error, data, m_signals.isEmpty(),
        [this](const QList<LeadSignal>&) { return buildList(); },
        [] {
            auto* label = makeLabel(
                u"Nothing to process.\nWhen someone we don’t hold as a contact opens or clicks "
                "a mailshot, they’ll appear here to triage into leads."_s,
                TextStyle::bodyMedium, "onSurfaceVariant");
            label->setObjectName(u"signalsEmpty"_s);
            label->setAlignment(Qt::AlignCenter);
            label->setWordWrap(true);
            return static_cast<QWidget*>(label);
        },
        [this] { reload(); });
}

// Builds the rows anew from m_signals and returns the scroll area without a parent, so the caller
// has to take it over. The object names set here are what the lookup methods below search for.
QWidget* SignalsScreen::buildList() {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"signalsList"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* host = new QWidget;
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(0);
    for (const LeadSignal& s : m_signals) {
        auto* row = new QWidget(host);
        row->setProperty(kSignalId, s.signalId);
        row->setObjectName(u"signalRow"_s);
        auto* rc = new QVBoxLayout(row);
        rc->setContentsMargins(16, 10, 16, 10);
        rc->setSpacing(4);
        auto* top = new QHBoxLayout;
        auto* email = new ElidedLabel(s.email, row);
        email->setObjectName(u"signalEmail"_s);
        QFont bf = email->font();
        bf.setBold(true);
        email->setFont(bf);
        top->addWidget(email, 1);
        // One test decides the icon, its colour, the source of the name and the label of the add
        // button, so a row cannot show a mixture of matched and unmatched.
        const bool matched = s.hasCompany();
        auto* mark = new IconLabel(matched ? u"link"_s : u"question_mark"_s, 16,
                                   matched ? ColorRole::primary : ColorRole::onSurfaceVariant, row);
        mark->setObjectName(u"signalMark"_s);
        top->addWidget(mark);
        top->addStretch(0);
        rc->addLayout(top);
        // A match shows the company name, otherwise the e-mail domain is used; a missing and an
        // empty value both fall back to fixed words. An unmatched signal from example.com with 3
        // opens and 2 clicks reads "example.com  ·  3 opens · 2 clicks".
        QString who;
        if (matched)
            who = s.companyName && !s.companyName->isEmpty() ? *s.companyName : u"Matched company"_s;
        else
            who = s.emailDomain && !s.emailDomain->isEmpty() ? *s.emailDomain : u"unknown domain"_s;
        auto* counts = makeLabel(who + u"  ·  "_s + QString::number(s.openCount) + u" opens · "_s +
                                     QString::number(s.clickCount) + u" clicks"_s,
                                 TextStyle::bodyMedium, "onSurfaceVariant", row);
        counts->setObjectName(u"signalCounts"_s);
        counts->setWordWrap(true);
        rc->addWidget(counts);
        if (s.lastCampaign && !s.lastCampaign->isEmpty()) {
            auto* campaign = new ElidedLabel(u"Campaign: "_s + *s.lastCampaign, row);
            campaign->setObjectName(u"signalCampaign"_s);
            setTextStyle(campaign, TextStyle::bodySmall);
            rc->addWidget(campaign);
        }
        auto* buttons = new QHBoxLayout;
        auto* add = makeButton(matched ? u"Add lead (matched)"_s : u"Add lead"_s, ButtonKind::filled,
                               u"person_add"_s, row);
        add->setObjectName(u"addLeadButton"_s);
        // The handlers capture the id by value. The loop variable refers into m_signals, which a
        // reload may replace before the button is clicked.
        const qint64 id = s.signalId;
        connect(add, &QPushButton::clicked, this, [this, id] { process(id, u"create"_s); });
        auto* dismiss = makeButton(u"Dismiss"_s, ButtonKind::text, QString(), row);
        dismiss->setObjectName(u"dismissButton"_s);
        connect(dismiss, &QPushButton::clicked, this, [this, id] { process(id, u"dismiss"_s); });
        buttons->addWidget(add);
        buttons->addWidget(dismiss);
        buttons->addStretch(1);
        rc->addLayout(buttons);
        col->addWidget(row);
        col->addWidget(makeDivider(host));
    }
    col->addStretch(1);
    scroll->setWidget(host);
    // Set before updateBusy(), which looks for the buttons under this widget. Rows rebuilt during
    // a processing thus come up disabled.
    m_list = host;
    updateBusy();
    return scroll;
}

void SignalsScreen::updateBusy() {
    if (!m_list) return;
    // findChildren searches the whole tree below the list, so the buttons inside the rows are
    // reached without keeping a list of them.
    for (QPushButton* b : m_list->findChildren<QPushButton*>()) b->setEnabled(!m_busy);
}

// Finds the row by its stored id, not by position, so the result stays right after other entries
// are removed. Returns null when there is no list or no such row.
static QWidget* rowOf(QWidget* list, qint64 signalId) {
    if (!list) return nullptr;
    for (QWidget* w : list->findChildren<QWidget*>(u"signalRow"_s))
        if (w->property(kSignalId).toLongLong() == signalId) return w;
    return nullptr;
}

QPushButton* SignalsScreen::addButton(qint64 signalId) const {
    QWidget* row = rowOf(m_list, signalId);
    return row ? row->findChild<QPushButton*>(u"addLeadButton"_s) : nullptr;
}

QPushButton* SignalsScreen::dismissButton(qint64 signalId) const {
    QWidget* row = rowOf(m_list, signalId);
    return row ? row->findChild<QPushButton*>(u"dismissButton"_s) : nullptr;
}

// Texts come in the order address, counts, campaign, add label. The campaign is left out when the
// row has none, so the label is the third or the fourth entry.
QStringList SignalsScreen::rowTexts(qint64 signalId) const {
    QStringList texts;
    QWidget* row = rowOf(m_list, signalId);
    if (!row) return texts;
    // The elided labels are asked for their full text, so the result does not depend on the width
    // of the window.
    if (auto* e = row->findChild<ElidedLabel*>(u"signalEmail"_s)) texts << e->fullText();
    if (auto* c = row->findChild<QLabel*>(u"signalCounts"_s)) texts << c->text();
    if (auto* c = row->findChild<ElidedLabel*>(u"signalCampaign"_s)) texts << c->fullText();
    if (auto* b = row->findChild<QPushButton*>(u"addLeadButton"_s)) texts << b->text();
    return texts;
}

QString SignalsScreen::rowIcon(qint64 signalId) const {
    QWidget* row = rowOf(m_list, signalId);
    auto* mark = row ? row->findChild<IconLabel*>(u"signalMark"_s) : nullptr;
    return mark ? mark->iconName() : QString();
}

void SignalsScreen::process(qint64 signalId, const QString& action) {
    // A second click during a processing is dropped, not queued.
    if (m_busy) return;
    for (const LeadSignal& s : m_signals) {
        if (s.signalId != signalId) continue;
        // Set before the coroutine starts, so the buttons are already disabled when the request
        // goes out. An id no longer in the list never gets here and leaves the screen idle.
        m_busy = true;
        updateBusy();
        spawn(runProcess(s, action), kSource);
        return;
    }
}

// Both parameters are taken by value and live in the coroutine frame. A reference to the list
// entry could dangle once a reload replaces m_signals during the request.
QCoro::Task<void> SignalsScreen::runProcess(LeadSignal signal, QString action) {
    QPointer<SignalsScreen> self(this);
    QPointer<ApiClient> api = m_api;
    // The company number goes along only for a matched signal; otherwise the optional stays empty.
    const std::optional<QString> company =
        signal.hasCompany() ? signal.companyNumber : std::optional<QString>();
    try {
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository repo(*api);
        const std::optional<qint64> leadId = co_await repo.processSignal(signal.signalId, action, company);
        if (!self) co_return;
        // Compares with the frame's own copy of the signal, which stays valid while entries are
        // being removed.
        m_signals.removeIf([&](const LeadSignal& s) { return s.signalId == signal.signalId; });
        // Cleared before render(), so that the rebuilt buttons come up enabled.
        m_busy = false;
        render();
        if (action == u"dismiss"_s) {
            showSnack(this, u"Dismissed "_s + signal.email);
        } else if (leadId) {
            const qint64 id = *leadId;
            // Stays until used or dismissed: the only way to the lead just made.
            SnackOptions options{std::numeric_limits<int>::max() / 4, u"Open"_s, [self, id] {
                                     if (self) self->openLead(id);
                                 }};
            showSnack(this, u"Added "_s + signal.email + u" to leads"_s, options);
        } else {
            showSnack(this, u"Added "_s + signal.email + u" to leads"_s);
        }
    } catch (...) {
        // Needs no member, so it may run before the check that the screen still exists. The entry
        // stays in m_signals and can be tried again.
        const QString text = leadFailureText(std::current_exception());
        if (!self) co_return;
        showSnack(this, u"Couldn’t process: "_s + text);
    }
    if (!self) co_return;
    // The failure path arrives here with m_busy still set; without this the buttons would stay
    // disabled. After a success it repeats what was already done.
    m_busy = false;
    updateBusy();
    emit processFinished();
}

void SignalsScreen::openLead(qint64 leadId) {
    // Without a navigator around the screen the call does nothing, and no detail screen is
    // created.
    if (Navigator* nav = Navigator::of(this)) nav->push(new LeadDetailScreen(placeholderLead(leadId)));
}

}  // namespace kelvanto

#include "moc_signals_screen.cpp"
