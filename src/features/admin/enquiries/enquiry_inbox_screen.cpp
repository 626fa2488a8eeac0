/*
 * Fetches the mailbox inbox as JSON, draws one card per message and carries out the actions on
 * those cards. Data flows one way: load() or rereadQuietly() stores the array in m_messages, and
 * render() rebuilds the view from it together with m_loading, m_error and m_busy, so a change to
 * these shows only after another render(). Public entry points such as process() start coroutines
 * through spawn(); those send their request through runWrite() and, once it is done, load the
 * inbox again. Two pieces of state keep overlapping work apart: m_generation lets the newest read
 * win, and m_busy holds the ids of messages with a call running. Since the screen can be destroyed
 * during a wait, the coroutines check a QPointer to it before touching members again.
 */
#include "features/admin/enquiries/enquiry_inbox_screen.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/strict_json.h"
#include "core/widgets/chip_flow_layout.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/tool_parts.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/card.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

namespace {
// The label handed to spawn() with the coroutines this screen starts.
const QString kEnquiryInboxScreenSource = QStringLiteral("Enquiry inbox");
// A snack bar with an action stays until the action is taken or the bar is dismissed.
constexpr int kStays = 24 * 60 * 60 * 1000;

// The id as text is the key used in m_busy and m_awaited and in the card's "messageId" property,
// so these must all be derived through this function to match each other.
QString idOf(const QJsonObject& m) {
    return strict::textOf(m.value(QStringLiteral("id")));
}

// Strict about type: the number 1 or the string "true" counts as false, as does a missing key.
bool isTrue(const QJsonObject& m, const QString& key) {
    const QJsonValue v = m.value(key);
    return v.isBool() && v.toBool();
}

// Accepts a JSON number only: 42 gives 42, while "42", null or a missing key gives nullopt. The
// value passes through a double, so whole numbers are exact up to 2^53 and a fraction is cut off,
// 42.9 becoming 42.
std::optional<qint64> idValue(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (!v.isDouble()) return std::nullopt;
    return qint64(v.toDouble());
}

// A small state chip; a tappable one is a button.
QWidget* stateChip(const QString& text, const QString& icon, velmora::ColorRole role, QWidget* parent,
                   bool tappable = false) {
    // The cast gives both branches of the conditional the same type. Callers that pass tappable =
    // true may rely on the result being a QPushButton.
    QWidget* chip = tappable ? static_cast<QWidget*>(new QPushButton(parent)) : new QFrame(parent);
    // The name serves two readers: the style sheet selector below and the lookup in chips(), which
    // then reads the text from the "chipText" property. Renaming it means changing all three.
    chip->setObjectName(QStringLiteral("stateChip"));
    chip->setProperty("chipText", text);
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 2, 8, 2);
    row->setSpacing(4);
    auto* glyph = new velmora::IconLabel(icon, 14, role, chip);
    row->addWidget(glyph);
    QLabel* label = velmora::makeLabel(text, velmora::TextStyle::labelSmall, nullptr, chip);
    // The text takes the colour the icon actually ended up with, so the glyph has to exist first.
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(glyph->effectiveColor().name()));
    // Mouse events must pass through the label and the glyph to the chip beneath them, otherwise a
    // click on the text of a tappable chip would not reach the button.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label);
    // The #stateChip selector keeps the border on the chip itself; a bare rule would be inherited
    // by the label and the glyph inside it.
    chip->setStyleSheet(QStringLiteral("#stateChip { border: 1px solid %1; border-radius: 10px; background: "
                                       "transparent; padding: 0; min-height: 0; }")
                            .arg(velmora::cssColor(glyph->effectiveColor(), 0.55)));
    if (tappable) {
        chip->setCursor(Qt::PointingHandCursor);
        // A button sizes itself by its own text, not by the layout inside it.
        chip->setMinimumSize(row->sizeHint());
    }
    return chip;
}
// The parameters are taken by value because a coroutine keeps its own copies across a suspension,
// whereas references could dangle by then. The task itself yields nothing, so the server's answer
// travels back through the shared `reply`, which is filled only after the post succeeded and
// replyObject() accepted the answer.
QCoro::Task<void> postReprocess(WriteTicket ticket, QPointer<ApiClient> api, QString id, bool force,
                                std::shared_ptr<QJsonObject> reply) {
    // The QPointer turns null when the client is destroyed, so a call started during shutdown ends
    // as an ordinary failure instead of a null dereference.
    if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
    const QString path =
        apiPath({QStringLiteral("mailbox"), QStringLiteral("inbox"), id, QStringLiteral("reprocess")});
    const QJsonObject body{{QStringLiteral("force"), force}};
    const QJsonValue answer = co_await api->post(ticket, path, body);
    *reply = strict::replyObject(answer);
}

// Same shape as postReprocess(), but the request has an empty body and its answer is not handed
// back, since markUnread() needs only the outcome.
QCoro::Task<void> postUnread(WriteTicket ticket, QPointer<ApiClient> api, QString id) {
    if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
    const QString path =
        apiPath({QStringLiteral("mailbox"), QStringLiteral("inbox"), id, QStringLiteral("unread")});
    const QJsonObject noBody;
    co_await api->write(ticket, "POST", path, noBody);
}
}  // namespace

// Trimming is used just for the blank test: "   " becomes "(no subject)", while " Hello" is
// returned with its leading space.
QString EnquiryInboxScreen::cardSubject(const QJsonObject& message) {
    const QString subject = strict::text(message, QStringLiteral("subject"));
    return subject.trimmed().isEmpty() ? QStringLiteral("(no subject)") : subject;
}

// Unlike cardSubject(), a blank subject is kept here, so "   " stays as it is; a missing key or a
// JSON null gives the substitute.
QString EnquiryInboxScreen::fullSubject(const QJsonObject& message) {
    const QJsonValue v = message.value(QStringLiteral("subject"));
    return v.isUndefined() || v.isNull() ? QStringLiteral("(no subject)") : strict::textOf(v);
}

// With an empty name and no address the line is " <unknown>", and trimming removes the blank that
// stood between name and address, giving "<unknown>".
QString EnquiryInboxScreen::senderLine(const QJsonObject& message, bool trimmed) {
    const QString line = strict::text(message, QStringLiteral("fromName")) + QStringLiteral(" <") +
                         strict::text(message, QStringLiteral("fromAddress"), QStringLiteral("unknown")) +
                         QStringLiteral(">");
    return trimmed ? line.trimmed() : line;
}

EnquiryInboxScreen::EnquiryInboxScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("EnquiryInboxScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    // The frame supplies m_refresh and m_view, which have no default value in the class. Both must
    // be assigned before render(), which dereferences them. m_loading starts as true, so this
    // first render() already passes the loading state.
    const AdminLoadFrame frame =
        makeAdminLoadFrame(this, QStringLiteral("Enquiry inbox"), helpContent(), [this] { reload(); });
    m_refresh = frame.refresh;
    m_view = frame.view;
    render();
}

// A widget can be shown many times, for example after being hidden, and m_started limits the
// automatic load to the first. The zero timer lets the show event finish before loading begins,
// and having `this` as its context drops the call if the screen is destroyed first.
void EnquiryInboxScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &EnquiryInboxScreen::reload);
}

// Has no guard against a load already running; overlapping loads are settled by the generation
// check in load().
void EnquiryInboxScreen::reload() {
    spawn(load(), kEnquiryInboxScreenSource);
}

void EnquiryInboxScreen::process(const QJsonObject& message, bool force) {
    // One click never processes a message twice: its own call must end first.
    if (m_busy.contains(idOf(message))) return;
    // reprocess() takes the message by value, so the coroutine keeps its own copy and does not
    // depend on the caller's reference.
    spawn(reprocess(message, force), kEnquiryInboxScreenSource);
}

void EnquiryInboxScreen::handBack(const QJsonObject& message) {
    // Checked here so that a busy message does not even raise the confirmation; markUnread()
    // checks once more after the user has answered it.
    if (m_busy.contains(idOf(message))) return;
    spawn(markUnread(message), kEnquiryInboxScreenSource);
}

void EnquiryInboxScreen::openLead(qint64 leadId) {
    // The lead's page opens at once and loads the lead itself, showing its spinner meanwhile and
    // its own failure face: a slow server must not leave the click without an answer.
    if (Navigator* nav = Navigator::of(this)) {
        // The placeholder carries just the id and a title such as "Lead #42", which is what the
        // page has to show until its own load completes.
        Lead placeholder;
        placeholder.leadId = leadId;
        placeholder.title = QStringLiteral("Lead #") + QString::number(leadId);
        nav->push(new LeadDetailScreen(placeholder));
    }
    emit opened();
}

void EnquiryInboxScreen::openDeal(qint64 dealId) {
    // The deal's page opens at once and loads the deal itself, showing its spinner meanwhile and
    // its own failure face: a slow server must not leave the click without an answer.
    if (Navigator* nav = Navigator::of(this)) {
        Deal placeholder;
        placeholder.dealId = dealId;
        placeholder.title = QStringLiteral("Deal #") + QString::number(dealId);
        // The services are looked up at the moment of the click, so the deal page gets those
        // installed now rather than a set remembered from when this screen was built.
        const AdminServices now = AdminServices::installed();
        nav->push(new DealDetailScreen(placeholder, DealPageDependencies{now.api, now.groups}));
    }
    emit opened();
}

// Finds the card by comparing the "messageId" property that messageCard() sets. m_list is null
// from the start of render() until the list is built, so there is no card to find while another
// face is shown. The pointer must not be kept across a render(), which builds new cards.
QWidget* EnquiryInboxScreen::card(const QString& id) const {
    if (!m_list) return nullptr;
    for (QWidget* w : m_list->findChildren<QWidget*>(QStringLiteral("messageCard")))
        if (w->property("messageId").toString() == id) return w;
    return nullptr;
}

QStringList EnquiryInboxScreen::chips(const QString& id) const {
    QStringList out;
    if (QWidget* c = card(id))
        for (QWidget* chip : c->findChildren<QWidget*>(QStringLiteral("stateChip")))
            out.append(chip->property("chipText").toString());
    return out;
}

// `name` is the object name set in messageCard(): "readButton", "handBackButton" or
// "processButton". The result is null when the message has no card and also when the card lacks
// that button, as "handBackButton" does on an unread message.
QPushButton* EnquiryInboxScreen::button(const QString& id, const QString& name) const {
    QWidget* c = card(id);
    return c ? c->findChild<QPushButton*>(name) : nullptr;
}

QCoro::Task<void> EnquiryInboxScreen::load() {
    QPointer<EnquiryInboxScreen> self(this);
    // Every read takes a new number, and a reply counts only if its number is still the latest.
    // With two quick refreshes numbered 1 and 2, a late reply to 1 finds m_generation at 2 and is
    // dropped without a render() or loadFinished.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    std::optional<QJsonArray> messages;
    std::exception_ptr error;
    // Failures are caught into a local rather than stored directly, because after the wait no
    // member may be touched until `self` has been checked.
    try {
        const QPointer<ApiClient> api = AdminServices::installed().api;
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        const ApiQuery query{{QStringLiteral("top"), QStringLiteral("50")}};
        const QJsonValue reply = co_await api->get(QStringLiteral("/mailbox/inbox"), query);
        if (!reply.isArray()) throw ApiException(0, QStringLiteral("The inbox is not a list."));
        messages = reply.toArray();
    } catch (...) {
        error = std::current_exception();
    }
    // `self` has to be tested first: m_generation is a member, and reading it after the screen is
    // gone would access freed memory.
    if (!self || generation != m_generation) co_return;
    // A failed load leaves the previous messages in place and only sets m_error beside them.
    if (messages) m_messages = messages;
    m_error = error;
    m_loading = false;
    render();
    emit loadFinished();
}

// Fetches the same list as load() but leaves m_loading and m_error alone until a reply is in, so
// the cards stay visible meanwhile. A failure changes nothing on screen and returns false.
// runWrite() receives this function as the reread step of both writes.
QCoro::Task<bool> EnquiryInboxScreen::rereadQuietly() {
    QPointer<EnquiryInboxScreen> self(this);
    const int generation = ++m_generation;
    std::optional<QJsonArray> messages;
    try {
        const QPointer<ApiClient> api = AdminServices::installed().api;
        if (!api) co_return false;
        const ApiQuery query{{QStringLiteral("top"), QStringLiteral("50")}};
        const QJsonValue reply = co_await api->get(QStringLiteral("/mailbox/inbox"), query);
        if (!reply.isArray()) co_return false;
        messages = reply.toArray();
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    if (generation != m_generation) co_return true;
    // The messages whose processing went unanswered show as the server holds them now.
    for (const QString& id : std::as_const(m_awaited)) m_busy.remove(id);
    // A single read of the inbox settles the whole set at once. The ids must have left m_busy
    // before the render() below, since messageCard() takes the enabled state of its buttons from
    // there.
    m_awaited.clear();
    m_messages = messages;
    m_error = nullptr;
    // This read may have overtaken a load() that had set the flag; the overtaken load returns
    // early without clearing it.
    m_loading = false;
    render();
    emit loadFinished();
    co_return true;
}

// Runs the whole life of one "process" click: mark busy, send, reload the inbox, then offer a
// follow-up in a snack bar. The message is taken by value because the caller's object may be gone
// by the first resume, and "Force new" needs it again later.
QCoro::Task<void> EnquiryInboxScreen::reprocess(QJsonObject message, bool force) {
    QPointer<EnquiryInboxScreen> self(this);
    const QString id = idOf(message);
    // Shared between this coroutine and the send step: postReprocess() fills it, and it is read
    // below only when the outcome is `done`.
    auto answer = std::make_shared<QJsonObject>();
    WriteSteps steps;
    // The message stays marked busy until the server's answer, or until the inbox read once it
    // answers again shows what it holds (it may have made a lead or a deal).
    steps.show = [this, id] {
        m_busy.insert(id);
        render();
    };
    // A plain lambda that returns the task of a separate coroutine. Were the lambda a coroutine
    // itself, it would reach its captures through the closure object, which may no longer exist
    // when it resumes.
    steps.send = [api = AdminServices::installed().api, id, force, answer](WriteTicket ticket) {
        return postReprocess(ticket, api, id, force, answer);
    };
    // Only the mark is removed here; the render() at the end of reprocess() brings the buttons
    // back.
    steps.takeBack = [this, id] { m_busy.remove(id); };
    steps.reread = [self]() -> QCoro::Task<bool> {
        // An already destroyed screen yields a task that answers false at once. The inner lambda
        // can be a coroutine because it captures nothing.
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.words.couldnt = QStringLiteral("Couldn’t process the message");
    steps.words.what = QStringLiteral("the message");
    steps.words.done = QStringLiteral("processed");
    SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    // Without an answer the id stays in m_busy too, so the card's buttons remain off until
    // rereadQuietly() has read the inbox and released both entries.
    if (outcome == WriteOutcome::unanswered) m_awaited.insert(id);
    if (outcome == WriteOutcome::done) {
        const QJsonObject reply = *answer;
        const QString status = strict::text(reply, QStringLiteral("status"));
        const std::optional<qint64> leadId = idValue(reply, QStringLiteral("leadId"));
        const std::optional<qint64> dealId = idValue(reply, QStringLiteral("dealId"));
        const QString detail = strict::text(reply, QStringLiteral("detail"));
        // Reloading comes before the snack bar so the cards already reflect the result. The id is
        // still in m_busy, so the card drawn by this load keeps its buttons off until the final
        // render().
        co_await load();
        if (!self) co_return;
        velmora::SnackOptions options;
        // The action can be clicked long after this coroutine has ended, so it holds a guarded
        // pointer and does nothing once the screen is gone.
        const QPointer<EnquiryInboxScreen> screen(this);
        // The order decides which action is offered: a reply with both ids opens the deal, and
        // "Force new" appears only for "already-processed" with neither id present.
        if (dealId) {
            options.actionLabel = QStringLiteral("Open deal");
            options.onAction = [screen, d = *dealId] {
                if (screen) screen->openDeal(d);
            };
        } else if (leadId) {
            options.actionLabel = QStringLiteral("Open lead");
            options.onAction = [screen, l = *leadId] {
                if (screen) screen->openLead(l);
            };
        } else if (status == QLatin1String("already-processed")) {
            options.actionLabel = QStringLiteral("Force new");
            // Repeats the request for the same message with force set to true. It goes through
            // process(), so the busy check applies to it as well.
            options.onAction = [screen, message] {
                if (screen) screen->process(message, true);
            };
        }
        // kStays is one day, 86,400,000 ms, which fits in an int. A snack bar without an action
        // keeps its default duration.
        if (!options.actionLabel.isEmpty()) options.durationMs = kStays;
        velmora::showSnack(this, detail, options);
        m_busy.remove(id);
    }
    // Reached for every outcome while the screen exists, so a refused request also gets its card
    // redrawn.
    render();
    emit actionFinished();
}

QCoro::Task<void> EnquiryInboxScreen::markUnread(QJsonObject message) {
    QPointer<EnquiryInboxScreen> self(this);
    velmora::ConfirmRequest ask(
        QStringLiteral("Hand back to the other system?"),
        QStringLiteral(
            "This marks the email unread again so the other system’s automatic check collects it.\n\n"
            "Switch automatic checking OFF here first — otherwise this system may simply collect it "
            "again on its next check."));
    ask.confirmLabel = QStringLiteral("Mark unread");
    // The dialog is awaited before anything is marked busy, so cancelling needs no cleanup.
    const bool yes = co_await velmora::confirm(this, ask);
    const QString id = idOf(message);
    // The event loop runs while the dialog is open, so the screen may have closed or another call
    // for this message may have started. `self` is tested first because m_busy belongs to the
    // screen. Leaving here emits no actionFinished.
    if (!self || !yes || m_busy.contains(id)) co_return;
    // There is no takeBack step: showing changes only m_busy, and the removal at the end of this
    // function covers refusal and success alike.
    WriteSteps steps;
    steps.show = [this, id] {
        m_busy.insert(id);
        render();
    };
    steps.send = [api = AdminServices::installed().api, id](WriteTicket ticket) {
        return postUnread(ticket, api, id);
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.words.couldnt = QStringLiteral("Couldn’t mark unread");
    steps.words.what = QStringLiteral("the message");
    steps.words.done = QStringLiteral("marked unread");
    SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        // The new read brings the current isRead value, on which messageCard() decides whether the
        // card still offers "Hand back".
        co_await load();
        if (!self) co_return;
        velmora::showSnack(this, QStringLiteral("Marked unread — the other system can collect it."));
    }
    m_busy.remove(id);
    render();
    emit actionFinished();
}

void EnquiryInboxScreen::showFull(const QJsonObject& message) {
    auto* sheet = new velmora::BottomSheet(this);
    sheet->setObjectName(QStringLiteral("fullMessage"));
    sheet->setResizable(0.7, 0.95);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 8, 20, 20);
    col->setSpacing(8);
    // Uses the untrimmed forms of subject and sender, unlike the card, so the user sees the values
    // as they were received.
    QLabel* subject =
        velmora::makeLabel(fullSubject(message), velmora::TextStyle::titleMedium, nullptr, content);
    subject->setObjectName(QStringLiteral("fullSubject"));
    subject->setWordWrap(true);
    col->addWidget(subject);
    QLabel* sender = velmora::makeLabel(senderLine(message, false), velmora::TextStyle::bodyMedium,
                                        "onSurfaceVariant", content);
    sender->setObjectName(QStringLiteral("fullSender"));
    sender->setTextInteractionFlags(Qt::TextSelectableByMouse);
    col->addWidget(sender);
    col->addWidget(velmora::makeDivider(content));
    // A plain-text view: nothing in the message is interpreted, linked or fetched.
    auto* body = new QPlainTextEdit(content);
    body->setObjectName(QStringLiteral("fullBody"));
    body->setReadOnly(true);
    body->setFrameShape(QFrame::NoFrame);
    body->setPlainText(strict::text(message, QStringLiteral("bodyPreview")));
    body->setMinimumHeight(200);
    // The stretch factor gives the body the height left over by the subject and the sender; the
    // minimum height above keeps it readable in a small sheet.
    col->addWidget(body, 1);
    sheet->setContent(content);
    m_sheet = sheet;
    // m_sheet is a raw pointer, so it is cleared when the sheet is destroyed. The comparison
    // matters if a second sheet was opened meanwhile: the end of the first must not clear the
    // pointer to the second.
    connect(sheet, &QObject::destroyed, this, [this, sheet] {
        if (m_sheet == sheet) m_sheet = nullptr;
    });
    sheet->open();
}

// Rebuilds the face from the current members instead of updating widgets in place. Pointers to
// cards, chips or buttons taken before this call must be looked up again.
void EnquiryInboxScreen::render() {
    m_refresh->setEnabled(!m_loading);
    const bool empty = !m_messages || m_messages->isEmpty();
    // Reset before setState() so that card() cannot search a list that is being replaced; the
    // builder below sets it again when there are messages to show.
    m_list = nullptr;
    // Before the first successful load m_messages has no value; an empty array then stands in for
    // it, matching `empty`, which is true in that case.
    m_view->setState<QJsonArray>(
        m_loading, m_error, m_messages ? m_messages : std::optional<QJsonArray>(QJsonArray()), empty,
        [this](const QJsonArray& messages) -> QWidget* {
            QVBoxLayout* col = nullptr;
            QScrollArea* scroll = makeScrollColumn(&col, 6);
            // Set before the loop because the cards are created as children of this widget and
            // card() searches under it.
            m_list = scroll->widget();
            for (const QJsonValue& v : messages)
                if (v.isObject()) col->addWidget(messageCard(v.toObject(), m_list));
            // The trailing stretch takes the spare height, which keeps a short list of cards at
            // the top.
            col->addStretch(1);
            return scroll;
        },
        [] {
            return new EmptyState(
                QStringLiteral("inbox"), QStringLiteral("The mailbox is empty"),
                QStringLiteral("No messages in the enquiry mailbox inbox. Anything already filed "
                               "into a subfolder or deleted will not appear here."));
        },
        [this] { reload(); });
}

// Builds a card purely from the message and m_busy and stores no state of its own, so the busy
// look changes only when render() creates the card anew.
QWidget* EnquiryInboxScreen::messageCard(const QJsonObject& message, QWidget* parent) {
    using velmora::ColorRole;
    const QString id = idOf(message);
    const bool busy = m_busy.contains(id);
    auto* card = new velmora::Card(parent, velmora::CardKind::outlined);
    card->setObjectName(QStringLiteral("messageCard"));
    card->setProperty("messageId", id);

    auto* top = new QHBoxLayout;
    QLabel* subject = velmora::makeLabel(cardSubject(message), velmora::TextStyle::bodyLarge, nullptr, card);
    subject->setObjectName(QStringLiteral("cardSubject"));
    subject->setStyleSheet(QStringLiteral("font-weight: 600;"));
    subject->setWordWrap(true);
    // Limits a wrapped subject to two lines: with a line spacing of 16 px the height is capped at
    // 16 * 2 + 4 = 36 px.
    subject->setMaximumHeight(subject->fontMetrics().lineSpacing() * 2 + 4);
    top->addWidget(subject, 1, Qt::AlignTop);
    // The day as every other screen writes one ("9 Mar 2026"); a stamp that cannot be read is shown
    // as it came.
    const QString stamp = strict::text(message, QStringLiteral("receivedDateTime"));
    const QString readable = formatIsoDate(stamp);
    // When formatIsoDate() returns nothing, the part before the first 'T' is used, so a stamp
    // "abc" is shown as "abc". If that is empty as well, no day label is added.
    const QString received = readable.isEmpty() ? stamp.section(QLatin1Char('T'), 0, 0) : readable;
    if (!received.isEmpty()) {
        QLabel* day = velmora::makeLabel(received, velmora::TextStyle::bodySmall, "onSurfaceVariant", card);
        day->setObjectName(QStringLiteral("cardReceived"));
        top->addWidget(day, 0, Qt::AlignTop);
    }
    card->body()->addLayout(top);
    auto* sender = new velmora::ElidedLabel(senderLine(message, true), card);
    sender->setObjectName(QStringLiteral("cardSender"));
    sender->setStyleSheet(QStringLiteral("font-size: 11px;"));
    card->body()->addWidget(sender);

    auto* chips = new QWidget(card);
    auto* chipRow = new ChipFlowLayout(chips, 6, 4);
    chipRow->setContentsMargins(0, 0, 0, 0);
    // A missing flag or one of the wrong type counts as false in these tests, so a message without
    // processedHere, isRead and looksLikeEnquiry shows "Not collected here", "Unread" and "Would
    // be skipped".
    if (isTrue(message, QStringLiteral("processedHere")))
        chipRow->addWidget(stateChip(QStringLiteral("Collected here"), QStringLiteral("check_circle"),
                                     ColorRole::success, card));
    else
        chipRow->addWidget(stateChip(QStringLiteral("Not collected here"),
                                     QStringLiteral("radio_button_unchecked"), ColorRole::onSurfaceVariant,
                                     card));
    const bool read = isTrue(message, QStringLiteral("isRead"));
    if (read)
        chipRow->addWidget(
            stateChip(QStringLiteral("Read"), QStringLiteral("drafts"), ColorRole::onSurfaceVariant, card));
    else
        chipRow->addWidget(
            stateChip(QStringLiteral("Unread"), QStringLiteral("mail"), ColorRole::primary, card));
    if (!isTrue(message, QStringLiteral("looksLikeEnquiry")))
        chipRow->addWidget(
            stateChip(QStringLiteral("Would be skipped"), QStringLiteral("block"), ColorRole::error, card));
    if (const std::optional<qint64> leadId = idValue(message, QStringLiteral("leadId"))) {
        // The cast succeeds because tappable = true makes stateChip() create a QPushButton. The
        // chip appears only when leadId is a JSON number.
        auto* chip = qobject_cast<QPushButton*>(stateChip(QStringLiteral("Lead #") + QString::number(*leadId),
                                                          QStringLiteral("open_in_new"), ColorRole::primary,
                                                          card, true));
        chip->setObjectName(QStringLiteral("stateChip"));
        connect(chip, &QPushButton::clicked, this, [this, l = *leadId] { openLead(l); });
        chipRow->addWidget(chip);
    }
    card->body()->addWidget(chips);

    // The actions wrap on a narrow window rather than widen the card.
    auto* actionRow = new QWidget(card);
    auto* actions = new ChipFlowLayout(actionRow, 8, 4);
    actions->setContentsMargins(0, 0, 0, 0);
    QPushButton* readButton = velmora::makeButton(QStringLiteral("Read"), velmora::ButtonKind::text,
                                                  QStringLiteral("subject"), card);
    readButton->setObjectName(QStringLiteral("readButton"));
    readButton->setEnabled(!busy);
    // The handlers capture the message by value, since the reference ends with this function.
    // QJsonObject is implicitly shared, so the copies are cheap.
    connect(readButton, &QPushButton::clicked, this, [this, message] { showFull(message); });
    actions->addWidget(readButton);
    // Handing back means marking unread, so the button is offered just for messages that are read.
    if (read) {
        QPushButton* back = velmora::makeButton(QStringLiteral("Hand back"), velmora::ButtonKind::text,
                                                QStringLiteral("undo"), card);
        back->setObjectName(QStringLiteral("handBackButton"));
        back->setEnabled(!busy);
        connect(back, &QPushButton::clicked, this, [this, message] { handBack(message); });
        actions->addWidget(back);
    }
    // This changes the caption only. "Process again" still sends force = false, and the forced
    // request is reached through the "Force new" action in reprocess().
    const bool processed = isTrue(message, QStringLiteral("processedHere"));
    QPushButton* processButton =
        velmora::makeButton(processed ? QStringLiteral("Process again") : QStringLiteral("Process now"),
                            velmora::ButtonKind::tonal, QStringLiteral("play_arrow"), card);
    processButton->setObjectName(QStringLiteral("processButton"));
    processButton->setEnabled(!busy);
    velmora::setButtonBusy(processButton, busy);
    connect(processButton, &QPushButton::clicked, this, [this, message] { process(message, false); });
    actions->addWidget(processButton);
    card->body()->addWidget(actionRow);
    return card;
}

}  // namespace kelvanto

#include "moc_enquiry_inbox_screen.cpp"
