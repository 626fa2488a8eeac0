/*
 * Shows the state of the enquiry mailbox check and lets an administrator switch the automatic
 * check, run one at once or open the inbox. load() stores the server's status object in m_status,
 * and render() has body() build the page from it. The two writes, switchCheck() and poll(), go
 * through runWrite() and share the single flag m_busy, so one cannot start while the other runs;
 * both load the status again when done. m_generation lets the newest read win, and a QPointer to
 * the screen is checked after waits. Widgets are replaced on each render, so the accessors look
 * them up by object name under m_content.
 */
#include "features/admin/enquiries/enquiry_mailbox_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/util/strict_json.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/admin/admin_services.h"
#include "features/admin/enquiries/enquiry_inbox_screen.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/admin_panel_widgets.h"
#include "features/admin/widgets/tool_parts.h"
#include "velmora_design/card.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/toggle_switch.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

namespace {
// The label handed to spawn() with this screen's coroutines.
const QString kEnquiryMailboxScreenSource = QStringLiteral("Enquiry mailbox");

// Gives a dash for a missing key or a JSON null, so "no value" stays distinct from a real 0 or an
// empty text.
QString shown(const QJsonValue& v) {
    return v.isUndefined() || v.isNull() ? QStringLiteral("—") : strict::textOf(v);
}
// A stamp as a date and time; any other text as received.
QString mailboxStampText(const QJsonValue& v) {
    // Goes through shown() first, so a missing value has become a dash by now. Whatever
    // formatIsoDateTime() yields nothing for is returned unchanged, which lets the same function
    // handle rows that are not dates.
    const QString text = shown(v);
    const QString stamp = formatIsoDateTime(text);
    return stamp.isEmpty() ? text : stamp;
}
// Parameters are taken by value because the coroutine outlives the call that created it; the
// QPointer reveals a client destroyed in the meantime.
QCoro::Task<void> postPollEnabled(WriteTicket ticket, QPointer<ApiClient> api, bool enabled) {
    if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
    // The note is an explicit null when switching on and a fixed sentence when switching off. Both
    // branches are wrapped in QJsonValue because a conditional expression needs one common type.
    const QJsonObject body{
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("note"), enabled ? QJsonValue(QJsonValue::Null)
                                         : QJsonValue(QStringLiteral("Switched off from the Admin Panel."))}};
    const QString path = QStringLiteral("/mailbox/poll-enabled");
    co_await api->write(ticket, "POST", path, body);
}

// The answer is stored as it came, with no check that it is an object; poll() does the conversion.
// It travels through the shared pointer because the task itself yields nothing.
QCoro::Task<void> postPoll(WriteTicket ticket, QPointer<ApiClient> api, std::shared_ptr<QJsonValue> reply) {
    if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
    const QString path = QStringLiteral("/mailbox/poll");
    const QJsonObject noBody;
    *reply = co_await api->post(ticket, path, noBody);
}
}  // namespace

// Translates the server's health word into a title, an icon and a colour role. The match is exact
// and case-sensitive, so "OK", a number or a missing value ends at "Unknown". An empty last member
// means the role's colour applies; body() tests it with isValid().
EnquiryMailboxScreen::HealthLook EnquiryMailboxScreen::healthLook(const QJsonValue& health) {
    using velmora::ColorRole;
    const QString word = health.isString() ? health.toString() : QString();
    if (word == QLatin1String("ok"))
        return {QStringLiteral("Working"), QStringLiteral("check_circle"), ColorRole::success, {}};
    // The one state with a fixed colour, which body() then uses in place of the role's.
    if (word == QLatin1String("idle"))
        return {QStringLiteral("No check yet"), QStringLiteral("hourglass_empty"), ColorRole::warning,
                velmora::fixedColor(velmora::FixedColor::warningAmber)};
    if (word == QLatin1String("paused"))
        return {
            QStringLiteral("Paused here"), QStringLiteral("pause_circle"), ColorRole::onSurfaceVariant, {}};
    if (word == QLatin1String("error"))
        return {QStringLiteral("Not working"), QStringLiteral("error"), ColorRole::error, {}};
    if (word == QLatin1String("off"))
        return {QStringLiteral("Not set up"), QStringLiteral("cancel"), ColorRole::onSurfaceVariant, {}};
    return {QStringLiteral("Unknown"), QStringLiteral("help_outline"), ColorRole::onSurfaceVariant, {}};
}

// The top bar has no refresh button here; it sits on the health card and so exists only once
// body() has run. m_view must be created before render(), which uses it at once.
EnquiryMailboxScreen::EnquiryMailboxScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EnquiryMailboxScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeAdminTopBar(this, QStringLiteral("Enquiry mailbox"), helpContent()));
    m_view = new StateView(this);
    col->addWidget(m_view, 1);
    render();
}

void EnquiryMailboxScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The first show starts the load and later ones do not. The timer postpones it until the show
    // event is over and is dropped if the screen is destroyed before it fires.
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &EnquiryMailboxScreen::reload);
}

void EnquiryMailboxScreen::reload() {
    spawn(load(), kEnquiryMailboxScreenSource);
}

// Ignored while a switch or a check is running, since both use m_busy. body() disables the switch
// in that state too; this guard also covers direct callers.
void EnquiryMailboxScreen::setEnabledHere(bool enabled) {
    if (m_busy) return;
    spawn(switchCheck(enabled), kEnquiryMailboxScreenSource);
}

// Shares its guard with setEnabledHere(), so a second click during a check does not send a second
// request.
void EnquiryMailboxScreen::pollNow() {
    if (m_busy) return;
    spawn(poll(), kEnquiryMailboxScreenSource);
}

// Like the accessors below, returns null while no status page is built. The result belongs to the
// current page and is replaced at the next render(), so look it up again instead of keeping it.
velmora::ToggleSwitch* EnquiryMailboxScreen::switchBox() const {
    return m_content ? m_content->findChild<velmora::ToggleSwitch*>(QStringLiteral("pollSwitch")) : nullptr;
}

AdminEntry* EnquiryMailboxScreen::checkNowTile() const {
    return m_content ? m_content->findChild<AdminEntry*>(QStringLiteral("checkNowTile")) : nullptr;
}

AdminEntry* EnquiryMailboxScreen::inboxTile() const {
    return m_content ? m_content->findChild<AdminEntry*>(QStringLiteral("inboxTile")) : nullptr;
}

QToolButton* EnquiryMailboxScreen::refreshButton() const {
    return m_content ? m_content->findChild<QToolButton*>(QStringLiteral("refreshButton")) : nullptr;
}

// Finds a row by its label, for example "Schedule", among the value labels that carry it in their
// "detailLabel" property. An empty result can mean a missing row or a row with empty text.
QString EnquiryMailboxScreen::detail(const QString& label) const {
    if (!m_content) return {};
    for (QLabel* l : m_content->findChildren<QLabel*>(QStringLiteral("detailValue")))
        if (l->property("detailLabel").toString() == label) return l->text();
    return {};
}

QCoro::Task<void> EnquiryMailboxScreen::load() {
    QPointer<EnquiryMailboxScreen> self(this);
    // Numbers the reads so that a late reply cannot overwrite a newer one: if reads 4 and 5 are
    // both running, reply 4 finds m_generation at 5 and is dropped without emitting loadFinished.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    std::optional<QJsonObject> status;
    std::exception_ptr error;
    try {
        const QPointer<ApiClient> api = AdminServices::installed().api;
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        const QJsonValue reply = co_await api->get(QStringLiteral("/mailbox/status"));
        // A reply of another JSON type is raised as an error, so it takes the same path as a
        // failed request and ends up in m_error.
        if (!reply.isObject()) throw ApiException(0, QStringLiteral("The mailbox status is not an object."));
        status = reply.toObject();
    } catch (...) {
        error = std::current_exception();
    }
    // The order of the two tests matters: m_generation may be read only once `self` has shown that
    // the screen still exists.
    if (!self || generation != m_generation) co_return;
    // After a failure the last known status is kept, with the error stored beside it.
    if (status) m_status = status;
    m_error = error;
    m_loading = false;
    render();
    emit loadFinished();
}

// The quiet counterpart of load(), passed to runWrite() as the reread step. It does not set
// m_loading, so the page stays visible, and on failure it returns false and leaves the shown
// status as it was.
QCoro::Task<bool> EnquiryMailboxScreen::rereadQuietly() {
    QPointer<EnquiryMailboxScreen> self(this);
    const int generation = ++m_generation;
    std::optional<QJsonObject> status;
    try {
        const QPointer<ApiClient> api = AdminServices::installed().api;
        if (!api) co_return false;
        const QJsonValue reply = co_await api->get(QStringLiteral("/mailbox/status"));
        if (!reply.isObject()) co_return false;
        status = reply.toObject();
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    // The server did answer, so the result is true; the newer read that overtook this one is left
    // to update the page.
    if (generation != m_generation) co_return true;
    m_status = status;
    m_error = nullptr;
    m_loading = false;
    render();
    emit loadFinished();
    co_return true;
}

// Flips the switch on screen before the server has agreed, then confirms it by loading the status
// or restores the earlier one. The steps hand over through `before` and m_status.
QCoro::Task<void> EnquiryMailboxScreen::switchCheck(bool enabled) {
    QPointer<EnquiryMailboxScreen> self(this);
    // Shared because two separate lambdas need it: the show step stores the status there and
    // takeBack reads it. The copy is made when the step runs, not when the steps are built.
    auto before = std::make_shared<std::optional<QJsonObject>>();
    WriteSteps steps;
    // The switch shows as set at once; refused, it goes back.
    steps.show = [this, before, enabled] {
        m_busy = true;
        *before = m_status;
        // Changes the one field from which body() derives the switch, its subtitle and the pause
        // wording. The health card keeps its old word until the next read. Without a loaded status
        // there is nothing to flip.
        if (m_status) m_status->insert(QStringLiteral("pollEnabled"), enabled);
        render();
    };
    // A plain lambda that passes its captures to a separate coroutine as arguments. A coroutine
    // lambda would reach them through its closure, which may be gone when it resumes.
    steps.send = [api = AdminServices::installed().api, enabled](WriteTicket ticket) {
        return postPollEnabled(ticket, api, enabled);
    };
    // Restores the whole status object rather than just the flag. It does not draw; the render()
    // at the end of this function shows the restored switch.
    steps.takeBack = [this, before] { m_status = *before; };
    steps.reread = [self]() -> QCoro::Task<bool> {
        // If the screen is gone, the answer is a finished task holding false. Its lambda has no
        // captures and can therefore safely be a coroutine.
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.words.couldnt = enabled ? QStringLiteral("Couldn’t switch automatic checking on")
                                  : QStringLiteral("Couldn’t switch automatic checking off");
    steps.words.what = QStringLiteral("the change");
    steps.words.done = QStringLiteral("saved");
    SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        // Replaces the flipped copy with what the server now reports, including health and "Last
        // changed". m_busy stays true during this read, so the controls remain off until it ends.
        co_await load();
        if (!self) co_return;
        velmora::showSnack(
            this, enabled ? QStringLiteral("Automatic checking is ON for this system.")
                          : QStringLiteral("Automatic checking is OFF here. \"Check now\" still works."));
    }
    // Cleared for every outcome, and before render(), because body() reads the flag when it
    // creates the switch, the refresh button and the "Check now" tile.
    m_busy = false;
    render();
    emit actionFinished();
}

// Asks the server to check the mailbox now, then reports the counts it returned. No takeBack step
// is needed, as showing changes only m_busy, which is reset at the end.
QCoro::Task<void> EnquiryMailboxScreen::poll() {
    QPointer<EnquiryMailboxScreen> self(this);
    auto answer = std::make_shared<QJsonValue>();
    WriteSteps steps;
    steps.show = [this] {
        m_busy = true;
        render();
    };
    steps.send = [api = AdminServices::installed().api, answer](WriteTicket ticket) {
        return postPoll(ticket, api, answer);
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.words.couldnt = QStringLiteral("Check failed");
    steps.words.what = QStringLiteral("the check");
    steps.words.done = QStringLiteral("done");
    SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        // The reply is kept aside because the counts in the message come from this check's own
        // answer, not from the status loaded next.
        const QJsonValue reply = *answer;
        // Loading first puts the fresh "Last check" rows on the page before the snack bar appears.
        co_await load();
        if (!self) co_return;
        const QJsonObject counts = reply.toObject();
        const qint64 scanned = qint64(counts.value(QStringLiteral("scanned")).toDouble());
        const qint64 created = qint64(counts.value(QStringLiteral("created")).toDouble());
        // Chosen by `scanned` alone: 3 scanned and 0 created still uses the "Checked" sentence,
        // with countOf() wording both numbers.
        velmora::showSnack(
            this,
            scanned == 0
                ? QStringLiteral("Nothing unread in the mailbox. (An email already opened in Outlook is "
                                 "skipped — mark it unread to collect it.)")
                : QStringLiteral("Checked ") + countOf(scanned, u"message", u"messages") +
                      QStringLiteral(", created ") + countOf(created, u"lead", u"leads") + QLatin1Char('.'));
    }
    m_busy = false;
    render();
    emit actionFinished();
}

// m_content is cleared first so that the accessors cannot reach into a page being replaced; body()
// sets it again. The empty flag is a constant false and no empty face is supplied, because a
// status object counts as content even when it has no fields.
void EnquiryMailboxScreen::render() {
    m_content = nullptr;
    m_view->setState<QJsonObject>(
        m_loading, m_error, m_status, false, [this](const QJsonObject& s) { return body(s); }, {},
        [this] { reload(); });
}

// Builds the whole page from the status and m_busy. It keeps no widget pointers apart from
// m_content, so the object names set below are what the accessors depend on.
QWidget* EnquiryMailboxScreen::body(const QJsonObject& status) {
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = makeScrollColumn(&col);
    QWidget* page = scroll->widget();
    m_content = scroll;

    // 1. Health.
    const HealthLook look = healthLook(status.value(QStringLiteral("health")));
    auto* healthCard = new velmora::Card(page, velmora::CardKind::outlined);
    healthCard->setObjectName(QStringLiteral("healthCard"));
    auto* healthRow = new QHBoxLayout;
    healthRow->setSpacing(14);
    auto* icon = new velmora::IconLabel(look.icon, 40, look.role, healthCard);
    // Must come before the title's style sheet below, which copies the icon's effective colour; in
    // the other order an "idle" title would have the role's colour beside an icon in the fixed
    // one.
    if (look.fixed.isValid()) icon->setColor(look.fixed);
    healthRow->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    QLabel* title = velmora::makeLabel(look.title, velmora::TextStyle::titleMedium, nullptr, healthCard);
    title->setObjectName(QStringLiteral("healthTitle"));
    title->setStyleSheet(QStringLiteral("color: %1; font-weight: 600;").arg(icon->effectiveColor().name()));
    texts->addWidget(title);
    QLabel* sentence = velmora::makeLabel(strict::text(status, QStringLiteral("detail")),
                                          velmora::TextStyle::bodyMedium, "onSurfaceVariant", healthCard);
    sentence->setObjectName(QStringLiteral("healthDetail"));
    sentence->setWordWrap(true);
    texts->addWidget(sentence);
    healthRow->addLayout(texts, 1);
    QToolButton* refresh =
        velmora::makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 22, healthCard);
    refresh->setObjectName(QStringLiteral("refreshButton"));
    refresh->setEnabled(!m_busy);
    connect(refresh, &QToolButton::clicked, this, &EnquiryMailboxScreen::reload);
    healthRow->addWidget(refresh, 0, Qt::AlignTop);
    healthCard->body()->addLayout(healthRow);
    col->addWidget(healthCard);

    // 2. The switch and its note.
    const bool on = status.value(QStringLiteral("pollEnabled")).toBool(false) &&
                    status.value(QStringLiteral("pollEnabled")).isBool();
    auto* switchCard = new velmora::Card(page, velmora::CardKind::outlined);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(14);
    switchRow->addWidget(
        new velmora::IconLabel(QStringLiteral("schedule"), 24, velmora::ColorRole::primary, switchCard));
    auto* switchTexts = new QVBoxLayout;
    switchTexts->addWidget(velmora::makeLabel(QStringLiteral("Check for new enquiries automatically"),
                                              velmora::TextStyle::bodyLarge, nullptr, switchCard));
    // Follows the same `on` value as the switch, so both change together as soon as switchCheck()
    // has altered m_status. A pollEnabled that is missing or not a boolean reads as off.
    QLabel* sub =
        velmora::makeLabel(on ? QStringLiteral("Checking every 5 minutes on this system.")
                              : QStringLiteral("Paused on this system — “Check now” below still works."),
                           velmora::TextStyle::bodySmall, "onSurfaceVariant", switchCard);
    sub->setObjectName(QStringLiteral("switchSubtitle"));
    sub->setWordWrap(true);
    switchTexts->addWidget(sub);
    switchRow->addLayout(switchTexts, 1);
    auto* box = new velmora::ToggleSwitch(switchCard);
    box->setObjectName(QStringLiteral("pollSwitch"));
    box->setAccessibleName(QStringLiteral("Check for new enquiries automatically"));
    box->setChecked(on);
    box->setEnabled(!m_busy);
    // Connected to clicked, which setChecked() does not emit, so building the page with the switch
    // on sends no request to the server.
    connect(box, &QAbstractButton::clicked, this, [this](bool checked) { setEnabledHere(checked); });
    switchRow->addWidget(box);
    switchCard->body()->addLayout(switchRow);
    col->addWidget(switchCard);
    QLabel* note = velmora::makeLabel(
        QStringLiteral(
            "The test and live systems read the same mailbox, and whichever checks first marks the "
            "email read — so the other never sees it. Switch this off on the system you are not "
            "using. It applies only to the system you are on."),
        velmora::TextStyle::bodySmall, "onSurfaceVariant", page);
    note->setWordWrap(true);
    col->addWidget(note);

    // 3. The two tiles.
    auto* tiles = new velmora::Card(page, velmora::CardKind::outlined);
    auto* check = new AdminEntry(QStringLiteral("download"), QStringLiteral("Check now"),
                                 QStringLiteral("Collect any unread enquiries immediately."), false, tiles);
    check->setObjectName(QStringLiteral("checkNowTile"));
    // The tile shows as busy for either write, since the flag does not tell a running check from a
    // switch being saved.
    check->setBusy(m_busy);
    connect(check, &AdminEntry::clicked, this, &EnquiryMailboxScreen::pollNow);
    tiles->body()->addWidget(check);
    auto* inbox = new AdminEntry(
        QStringLiteral("inbox"), QStringLiteral("View the inbox"),
        QStringLiteral("See every message including ones already collected, and process or hand one back"),
        false, tiles);
    inbox->setObjectName(QStringLiteral("inboxTile"));
    // Not tied to m_busy: opening the inbox starts no write here. Without a Navigator above this
    // widget the click has no effect.
    connect(inbox, &AdminEntry::clicked, this, [this] {
        if (Navigator* nav = Navigator::of(this)) nav->push(new EnquiryInboxScreen());
    });
    tiles->body()->addWidget(inbox);
    col->addWidget(tiles);

    // 4. Details.
    auto* details = new velmora::Card(page, velmora::CardKind::outlined);
    details->body()->addWidget(makeHeading(QStringLiteral("Details"), details));
    const QString mailbox = strict::text(status, QStringLiteral("mailbox"));
    const QJsonValue mailboxValue = status.value(QStringLiteral("mailbox"));
    // Tests the raw value, so a missing or null mailbox reads "not configured", whereas an empty
    // string is shown as an empty value.
    details->body()->addWidget(detailLine(
        QStringLiteral("Mailbox"),
        mailboxValue.isUndefined() || mailboxValue.isNull() ? QStringLiteral("not configured") : mailbox,
        details));
    details->body()->addWidget(
        detailLine(QStringLiteral("Schedule"), shown(status.value(QStringLiteral("schedule"))), details));
    // The schedule keeps running while this system is paused, but checks nothing here: a bare
    // "yes" beside "Paused here" reads as a contradiction.
    const bool scheduled = status.value(QStringLiteral("scheduled")).isBool() &&
                           status.value(QStringLiteral("scheduled")).toBool();
    // Either sign is enough. Right after switching off, the flipped copy of the status may still
    // say health "ok", but pollEnabled is already false, so the row changes together with the
    // switch.
    const bool pausedHere = status.value(QStringLiteral("health")).toString() == QLatin1String("paused") ||
                            (status.value(QStringLiteral("pollEnabled")).isBool() &&
                             !status.value(QStringLiteral("pollEnabled")).toBool());
    // `scheduled` is tested first: without a schedule the row says "no" even when the system is
    // paused as well.
    details->body()->addWidget(detailLine(QStringLiteral("Scheduled"),
                                          !scheduled   ? QStringLiteral("no")
                                          : pausedHere ? QStringLiteral("yes, but paused on this system")
                                                       : QStringLiteral("yes"),
                                          details));
    const QJsonObject setting = strict::objectOrNone(status, QStringLiteral("pollSetting"));
    for (const auto& [key, label] :
         {std::pair{QStringLiteral("updatedBy"), QStringLiteral("Last changed by")},
          std::pair{QStringLiteral("updatedAt"), QStringLiteral("Last changed")}}) {
        // Rows without a value are left out here instead of showing a dash. Both values pass
        // through mailboxStampText(), which returns a name as received and formats a readable
        // stamp.
        const QJsonValue v = setting.value(key);
        if (!v.isUndefined() && !v.isNull())
            details->body()->addWidget(detailLine(label, mailboxStampText(v), details));
    }
    const QJsonValue lastPoll = status.value(QStringLiteral("lastPoll"));
    // Without a lastPoll object the divider, the heading and all the rows below are omitted.
    if (lastPoll.isObject()) {
        details->body()->addWidget(velmora::makeDivider(details));
        QLabel* heading = makeHeading(QStringLiteral("Last check"), details);
        heading->setObjectName(QStringLiteral("lastCheckHeading"));
        details->body()->addWidget(heading);
        const QJsonObject last = lastPoll.toObject();
        details->body()->addWidget(detailLine(QStringLiteral("Checked at"),
                                              mailboxStampText(last.value(QStringLiteral("at"))), details));
        // The counts go through shown(), so one the server did not send appears as a dash here,
        // unlike in the message from poll(), where it reads as 0.
        for (const auto& [key, label] :
             {std::pair{QStringLiteral("scanned"), QStringLiteral("Messages read")},
              std::pair{QStringLiteral("created"), QStringLiteral("Leads created")},
              std::pair{QStringLiteral("duplicates"), QStringLiteral("Duplicates")},
              std::pair{QStringLiteral("skipped"), QStringLiteral("Skipped")}})
            details->body()->addWidget(detailLine(label, shown(last.value(key)), details));
    }
    col->addWidget(details);
    // Takes up the spare height so that the cards keep their natural size at the top of the page.
    col->addStretch(1);
    return scroll;
}

}  // namespace kelvanto

#include "moc_enquiry_mailbox_screen.cpp"
