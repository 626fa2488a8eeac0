/*
 * Lets an administrator edit the rule that decides when a contact becomes a lead, see its effect
 * and bring existing leads into line with it. The first show loads the stored rule into two
 * copies, m_rule as edited and m_saved as the server holds it, and the difference between them
 * decides whether saving or applying is offered. A control in the form copies m_rule, changes one
 * field and passes it to edit(), which redraws through refreshForm() and starts the preview timer.
 * Requests run as coroutines on the widget, so they check a QPointer after waiting before they
 * touch members again.
 */
#include "features/admin/qualification/lead_qualification_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/nav/top_bar.h"
#include "core/util/clock.h"
#include "core/util/plural.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "core/widgets/write_sends.h"
#include "features/admin/admin_services.h"
#include "features/admin/qualification/qualification_parts.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/tool_parts.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

namespace {
const QString kLeadQualificationScreenSource = QStringLiteral("Lead qualification");
const QString kCampaignWarning = QStringLiteral(
    "Campaign names are only recorded for engagement after 13 August 2026; earlier interactions count as "
    "zero.");

// The first of each pair is the value kept in the rule's strangerMode, the second is the radio
// button's label, and the list order is the order on screen. refreshForm() compares the value
// exactly, so it must match the rule's text character for character.
const QList<std::pair<QString, QString>>& strangerModes() {
    static const QList<std::pair<QString, QString>> modes{
        {QStringLiteral("holding-area"), QStringLiteral("Hold for review (recommended)")},
        {QStringLiteral("stricter"), QStringLiteral("Create a lead, but at a higher bar")},
        {QStringLiteral("same-rule"), QStringLiteral("Create a lead using the same bar as contacts")}};
    return modes;
}

// Throws when the API client is already gone. The reads call this inside their try block, so a
// closing program takes the same path as a failed request.
std::shared_ptr<QualificationRepository> repository() {
    const QPointer<ApiClient> api = AdminServices::installed().api;
    if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
    return std::make_shared<QualificationRepository>(*api);
}

// Compact JSON lets isDirty() compare two rules as strings. Only fields that toJson() writes take
// part, so a new field must be written there to count as a change.
QString jsonText(const QualificationRule& r) {
    return QString::fromUtf8(QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact));
}
}  // namespace

// The verb must agree with the count, so the same number goes to both helpers. refreshForm() asks
// for this line only when the count is above zero.
QString LeadQualificationScreen::withoutLeadText(qint64 contacts) {
    return countOf(contacts, u"contact", u"contacts") +
           pluralWord(contacts, u" meets it but has no lead yet.", u" meet it but have no lead yet.");
}

QString LeadQualificationScreen::uncheckedText(qint64 contacts) {
    return countOf(contacts, u"contact", u"contacts") +
           pluralWord(contacts, u" has not been checked", u" have not been checked") +
           QStringLiteral(" for scanner traffic yet — recompute engagement scores for an accurate figure.");
}

// Stands in for the server's own description until a preview brings one. A threshold of zero or
// less counts as not set and is left out of the sentence.
QString LeadQualificationScreen::describeLocally(const QualificationRule& r) {
    // This return also guarantees that takeLast() below has something to take: past it, at least
    // one threshold is 1 or more and adds a part.
    if (r.minHumanClicks < 1 && r.minHumanOpens < 1 && r.minCampaigns < 1 && r.minRawScore < 1)
        return QStringLiteral("Every contact who opens or clicks becomes a lead — no bar is set.");
    QStringList parts;
    if (r.minHumanClicks > 0)
        parts.append(QString::number(r.minHumanClicks) + QStringLiteral(" or more ") +
                     pluralWord(r.minHumanClicks, u"click", u"clicks"));
    if (r.minHumanOpens > 0)
        parts.append(QString::number(r.minHumanOpens) + QStringLiteral(" or more ") +
                     pluralWord(r.minHumanOpens, u"open", u"opens"));
    if (r.minCampaigns > 0)
        parts.append(QStringLiteral("engagement with ") + QString::number(r.minCampaigns) +
                     QStringLiteral(" or more campaigns"));
    if (r.minRawScore > 0)
        parts.append(QStringLiteral("an engagement score of ") + QString::number(r.minRawScore) +
                     QStringLiteral(" or more"));
    // The last part is held back so that it can be joined by a word instead of a comma. With 2
    // clicks, 3 opens and a score of 10 under “any”, the sentence lists “2 or more clicks, 3 or
    // more opens or an engagement score of 10 or more”. A single part gets no joining word.
    QString joined = parts.takeLast();
    if (!parts.isEmpty())
        joined = parts.join(QStringLiteral(", ")) +
                 (r.match == QLatin1String("all") ? QStringLiteral(" and ") : QStringLiteral(" or ")) +
                 joined;
    return QStringLiteral("A contact becomes a lead when they have ") + joined + QStringLiteral(".");
}

LeadQualificationScreen::LeadQualificationScreen(std::chrono::milliseconds previewDelay, QWidget* parent)
    : QWidget(parent), m_debounce(new QTimer(this)) {
    setObjectName(QStringLiteral("LeadQualificationScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; this attribute makes
    // it do so.
    setAttribute(Qt::WA_StyledBackground, true);
    // Starting a running timer resets its countdown, so a burst of edits gives one preview. With
    // the default delay of 500 ms, edits at 0, 200 and 400 ms lead to one request at about 900 ms.
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(previewDelay);
    connect(m_debounce, &QTimer::timeout, this,
            [this] { spawn(runPreview(), kLeadQualificationScreenSource); });
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeAdminTopBar(this, QStringLiteral("Lead qualification"), helpContent()));
    m_view = new StateView(this);
    col->addWidget(m_view, 1);
    // m_loading starts as true, so the view is given the loading state before a request has been
    // made. It has to come after m_view is created.
    render();
}

void LeadQualificationScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Later shows do not load again, so edits survive the screen being hidden and shown.
    if (m_started) return;
    m_started = true;
    // The load renders at once, so it is put off until the show event has returned. With this as
    // the context object, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, &LeadQualificationScreen::reload);
}

// With no saved rule the form counts as dirty, which keeps checkAndApply() from running before a
// rule has come from the server.
bool LeadQualificationScreen::isDirty() const {
    return !m_saved || jsonText(m_rule) != jsonText(*m_saved);
}

// Steppers are found by their label, so the texts in buildForm() and refreshForm() must stay the
// same. An unknown label gives null.
QualificationStepper* LeadQualificationScreen::stepper(const QString& label) const {
    if (!m_form) return nullptr;
    for (QualificationStepper* s : m_form->findChildren<QualificationStepper*>())
        if (s->property("stepperLabel").toString() == label) return s;
    return nullptr;
}

QString LeadQualificationScreen::ruleInWords() const {
    return m_words ? m_words->text() : QString();
}

// Hidden lines are included with their empty text, so a built form gives four entries and an
// entry's position tells which line it is.
QStringList LeadQualificationScreen::previewLines() const {
    QStringList out;
    if (!m_previewCard) return out;
    for (QLabel* l : m_previewCard->findChildren<QLabel*>(QStringLiteral("previewLine")))
        out.append(l->text());
    return out;
}

// isHidden() tells whether the label itself was hidden by refreshForm(). isVisible() would also be
// false whenever the screen is not on display.
QString LeadQualificationScreen::lastChangedLine() const {
    return m_lastChanged && !m_lastChanged->isHidden() ? m_lastChanged->text() : QString();
}

void LeadQualificationScreen::reload() {
    spawn(load(), kLeadQualificationScreenSource);
}

// The form is redrawn at once, so Save and Discard react before the delayed preview is asked for.
void LeadQualificationScreen::edit(const QualificationRule& rule) {
    m_rule = rule;
    refreshForm();
    schedulePreview();
}

// A call that is turned away here sends no saveFinished, so a caller should not wait for the
// signal without checking first.
void LeadQualificationScreen::saveRule() {
    if (m_saving || !isDirty()) return;
    spawn(save(), kLeadQualificationScreenSource);
}

// Before a rule has been loaded there is nothing to go back to, and a default-built rule is used.
void LeadQualificationScreen::discard() {
    m_rule = m_saved.value_or(QualificationRule());
    refreshForm();
    schedulePreview();
}

// Unsaved edits block this because the dry run and the apply request carry no rule from here: the
// bar on screen must first be the one the server holds.
void LeadQualificationScreen::checkAndApply() {
    if (m_applying || isDirty()) return;
    spawn(apply(), kLeadQualificationScreenSource);
}

void LeadQualificationScreen::schedulePreview() {
    m_debounce->start();
}

// On success both copies are replaced together, so a reload drops unsaved edits. On failure they
// keep their values and the error goes to the view together with the retry action. loadFinished is
// sent in both cases, unless the screen has been deleted.
QCoro::Task<void> LeadQualificationScreen::load() {
    QPointer<LeadQualificationScreen> self(this);
    m_loading = true;
    m_error = nullptr;
    render();
    std::optional<QualificationRuleInfo> info;
    std::exception_ptr error;
    try {
        // Holding the repository in a local keeps it alive in the coroutine's frame until the
        // reply has arrived.
        const std::shared_ptr<QualificationRepository> repo = repository();
        info = co_await repo->get();
    } catch (...) {
        error = std::current_exception();
    }
    // The screen may have been deleted during the wait. From then on no member may be touched, and
    // no signal sent.
    if (!self) co_return;
    if (info) {
        m_rule = info->rule;
        m_saved = info->rule;
        m_updatedBy = info->updatedBy;
        m_updatedAt = info->updatedAt;
    }
    m_error = error;
    m_loading = false;
    render();
    if (info) schedulePreview();
    emit loadFinished();
}

QCoro::Task<void> LeadQualificationScreen::runPreview() {
    QPointer<LeadQualificationScreen> self(this);
    const int number = ++m_previewNumber;
    // A copy, so that edits made while waiting cannot change the rule this request asks about.
    const QualificationRule asked = m_rule;
    m_previewing = true;
    refreshForm();
    std::optional<QualificationPreview> reply;
    try {
        const std::shared_ptr<QualificationRepository> repo = repository();
        reply = co_await repo->preview(asked);
    } catch (...) {
        // A failed preview is not reported: the last one stays.
    }
    // If request 2 starts while request 1 is still out, m_previewNumber is 2 and reply 1 leaves
    // here. It must not clear m_previewing either, because request 2 is still running and will do
    // that itself.
    if (!self || number != m_previewNumber) co_return;
    if (reply) m_preview = reply;
    m_previewing = false;
    refreshForm();
    emit previewFinished();
}

QCoro::Task<void> LeadQualificationScreen::save() {
    QPointer<LeadQualificationScreen> self(this);
    // Carries the server's reply from send to onDone. onDone reads it without a check, so it may
    // run only after send has filled it.
    auto stored = std::make_shared<std::optional<QualificationRule>>();
    WriteSteps steps;
    // The bar as typed stays in the form whatever comes of it.
    steps.show = [this] {
        m_saving = true;
        refreshForm();
    };
    // The rule is copied when the save starts, so what is typed while it runs is not sent.
    steps.send = [rule = m_rule, stored](WriteTicket ticket) {
        return sentInto(repository()->save(ticket, rule), stored);
    };
    // The lambda is not a coroutine itself; it only returns a task. Its captures are therefore not
    // needed while that task waits, and the inner lambda captures nothing for the same reason.
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    // The form takes the rule as the server returned it. Setting both copies to the same value is
    // what makes isDirty() false.
    steps.onDone = [this, stored] {
        m_rule = **stored;
        m_saved = **stored;
    };
    steps.words.couldnt = QStringLiteral("Couldn’t save");
    steps.words.what = QStringLiteral("the bar");
    steps.words.done = QStringLiteral("saved");
    steps.words.doneText =
        QStringLiteral("Saved. New engagement is judged by this bar; existing leads are unchanged.");
    SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        // "Last changed" names this save: who and when as the backend recorded it, else today.
        m_updatedAt = Clock::now().toString(Qt::ISODate);
        // The old name belongs to the change before this one, so it goes before the server is
        // asked again.
        m_updatedBy.reset();
        try {
            const std::shared_ptr<QualificationRepository> again = repository();
            const QualificationRuleInfo info = co_await again->get();
            if (!self) co_return;
            if (info.updatedAt) {
                m_updatedAt = info.updatedAt;
                m_updatedBy = info.updatedBy;
            }
        } catch (...) {
            // A failed read does not undo the save: the local time stays, without a name.
            if (!self) co_return;
        }
    }
    // Reached after the extra read and for whatever outcome the write had, so the Save button
    // stays busy until the “Last changed” line is settled.
    m_saving = false;
    refreshForm();
    emit saveFinished();
}

// Unlike load(), this leaves m_rule alone and shows neither a loading face nor an error. If the
// unanswered write did reach the server, m_saved now matches the form and it stops being dirty; if
// not, the edits are still there to be saved again.
QCoro::Task<bool> LeadQualificationScreen::rereadQuietly() {
    QPointer<LeadQualificationScreen> self(this);
    std::optional<QualificationRuleInfo> info;
    try {
        const std::shared_ptr<QualificationRepository> repo = repository();
        info = co_await repo->get();
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    // What was typed stays in the form; it reads as saved when the server holds it.
    m_saved = info->rule;
    m_updatedAt = info->updatedAt;
    m_updatedBy = info->updatedBy;
    refreshForm();
    schedulePreview();
    co_return true;
}

// Runs a dry run, then a question, then the real write. m_applying is set for the first and again
// for the last, but not while the question is open. The ways out send applyFinished as long as the
// screen still exists.
QCoro::Task<void> LeadQualificationScreen::apply() {
    QPointer<LeadQualificationScreen> self(this);
    m_applying = true;
    refreshForm();
    // The confirmation opens at once and shows the check running: a slow server must not leave
    // the click without an answer.
    QPointer<QualificationApplyDialog> dialog = new QualificationApplyDialog(this);
    dialog->open();
    std::optional<QualificationApplyResult> dry;
    std::exception_ptr error;
    try {
        const std::shared_ptr<QualificationRepository> repo = repository();
        dry = co_await repo->previewApply();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    m_applying = false;
    refreshForm();
    // The dialog can be closed while the check is still running. The result is then dropped and
    // nothing is written.
    if (!dialog || !dialog->isVisible()) {
        // Cancelled while checking: nothing more to say.
        if (dialog) dialog->deleteLater();
        emit applyFinished();
        co_return;
    }
    if (!dry) {
        dialog->showFailure(QStringLiteral("Couldn’t check: ") + plainFailureReason(error) +
                            QStringLiteral("."));
        QDialog* shown = dialog.data();
        // The screen and the dialog can both go away while the failure is being read, so each is
        // checked through its own pointer afterwards.
        co_await velmora::dialogResult(shown);
        if (dialog) dialog->deleteLater();
        if (self) emit applyFinished();
        co_return;
    }
    // With nothing to remove, archive or add there is no question to ask. One of these counts
    // above zero is enough to go on to the confirmation.
    if (dry->demoted == 0 && dry->archived == 0 && dry->created == 0) {
        dialog->reject();
        dialog->deleteLater();
        velmora::showSnack(this, QStringLiteral("Nothing to change — your leads already match the bar."));
        emit applyFinished();
        co_return;
    }
    const QualificationApplyResult found = *dry;
    const bool yes = co_await QualificationApplyAsk::askIn(dialog, found);
    if (!self) co_return;
    if (!yes) {
        emit applyFinished();
        co_return;
    }
    auto done = std::make_shared<std::optional<QualificationApplyResult>>();
    WriteSteps steps;
    steps.show = [this] {
        m_applying = true;
        refreshForm();
    };
    steps.send = [done](WriteTicket ticket) { return sentInto(repository()->apply(ticket, false), done); };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    // The figures come from the real run and not from the dry run, since leads can change while
    // the question is open. The preview is asked for again because its figures on existing leads
    // may be out of date, although the rule is the same.
    steps.onDone = [this, done] {
        const QualificationApplyResult& r = **done;
        velmora::showSnack(this, QStringLiteral("Removed %1, held %2 for review, archived %3, added %4.")
                                     .arg(r.demoted)
                                     .arg(r.heldBack)
                                     .arg(r.archived)
                                     .arg(r.created));
        schedulePreview();
    };
    steps.words.couldnt = QStringLiteral("Couldn’t apply");
    steps.words.what = QStringLiteral("the bar");
    steps.words.done = QStringLiteral("applied");
    SayText say = sayOn(this);
    co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    m_applying = false;
    refreshForm();
    emit applyFinished();
}

void LeadQualificationScreen::render() {
    const std::optional<QualificationRule> shown = m_rule;
    m_view->setState<QualificationRule>(
        m_loading, m_error, shown, false,
        [this](const QualificationRule&) -> QWidget* {
            // m_form must be set before refreshForm(), which does nothing without it. A form that
            // already exists is used again.
            if (!m_form) m_form = buildForm();
            refreshForm();
            return m_form;
        },
        {}, [this] { reload(); });
    if (m_view->face() != StateFace::content) {
        // The form was deleted with the face it stood on.
        m_form = nullptr;
        // Cleared so that the public getters answer with null or empty text and a request that
        // ends late finds nothing to update. m_match and m_stranger need no clearing, as
        // refreshForm() reads them only after checking m_form.
        m_words = nullptr;
        m_previewCard = nullptr;
        m_previewBusy = nullptr;
        m_save = m_discard = m_applyButton = nullptr;
        m_lastChanged = nullptr;
    }
}

// Creates the controls without values; refreshForm() has to run afterwards to fill them.
QWidget* LeadQualificationScreen::buildForm() {
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = makeScrollColumn(&col, 10);
    QWidget* page = scroll->widget();

    auto* wordsCard = new velmora::Card(page, velmora::CardKind::tonal);
    auto* wordsRow = new QHBoxLayout;
    wordsRow->addWidget(
        new velmora::IconLabel(QStringLiteral("rule"), 28, velmora::ColorRole::primary, wordsCard), 0,
        Qt::AlignTop);
    m_words = velmora::makeLabel(QString(), velmora::TextStyle::bodyLarge, nullptr, wordsCard);
    m_words->setObjectName(QStringLiteral("ruleInWords"));
    m_words->setWordWrap(true);
    wordsRow->addWidget(m_words, 1);
    wordsCard->body()->addLayout(wordsRow);
    col->addWidget(wordsCard);

    col->addWidget(makeHeading(QStringLiteral("When does a contact become a lead?"), page));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    m_match = new QButtonGroup(page);
    for (const auto& [value, label] : {std::pair{QStringLiteral("any"), QStringLiteral("Any of these")},
                                       std::pair{QStringLiteral("all"), QStringLiteral("All of these")}}) {
        QPushButton* b = velmora::makeButton(label, velmora::ButtonKind::outlined, {}, page);
        b->setCheckable(true);
        b->setProperty("matchValue", value);
        b->setObjectName(QStringLiteral("matchSegment"));
        m_match->addButton(b);
        segments->addWidget(b);
        // clicked comes from the user alone, while toggled would also fire when refreshForm()
        // calls setChecked() and would lead back into edit(). The value is copied because the list
        // in the loop header is gone once the loop ends.
        connect(b, &QPushButton::clicked, this, [this, v = value] {
            QualificationRule r = m_rule;
            r.match = v;
            edit(r);
        });
    }
    segments->addStretch(1);
    col->addLayout(segments);

    // The pointer to member names the threshold a stepper edits, so one handler serves all four.
    // The Clicks stepper moving to 3 sets minHumanClicks to 3 in the copy and leaves the rest
    // alone.
    struct StepSpec {
        QString label, hint;
        int step;
        qint64 QualificationRule::*field;
    };
    const QList<StepSpec> specs{
        {QStringLiteral("Clicks"), QStringLiteral("A click is real intent — the strongest single signal."), 1,
         &QualificationRule::minHumanClicks},
        {QStringLiteral("Opens"), QStringLiteral("Weak on its own — an open can be a preview pane."), 1,
         &QualificationRule::minHumanOpens},
        {QStringLiteral("Campaigns engaged"),
         QStringLiteral("Coming back across separate campaigns shows sustained interest."), 1,
         &QualificationRule::minCampaigns},
        {QStringLiteral("Engagement score"), QStringLiteral("The combined score behind the league table."), 5,
         &QualificationRule::minRawScore}};
    for (const StepSpec& spec : specs) {
        auto* s = new QualificationStepper(spec.label, spec.hint, spec.step, page);
        connect(s, &QualificationStepper::changed, this, [this, field = spec.field](qint64 v) {
            QualificationRule r = m_rule;
            r.*field = v;
            edit(r);
        });
        col->addWidget(s);
    }

    col->addWidget(makeHeading(QStringLiteral("Unknown senders"), page));
    QLabel* strangerNote = velmora::makeLabel(
        QStringLiteral(
            "Opens and clicks from addresses we hold no contact for are NOT filtered for automated scanner "
            "traffic, so those counts are inflated. Holding them for review is strongly recommended."),
        velmora::TextStyle::bodySmall, "onSurfaceVariant", page);
    strangerNote->setWordWrap(true);
    col->addWidget(strangerNote);
    m_stranger = new QButtonGroup(page);
    for (const auto& [value, label] : strangerModes()) {
        auto* radio = new QRadioButton(label, page);
        radio->setProperty("modeValue", value);
        m_stranger->addButton(radio);
        col->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, [this, v = value] {
            QualificationRule r = m_rule;
            r.strangerMode = v;
            edit(r);
        });
    }

    auto* preview = new velmora::Card(page, velmora::CardKind::outlined);
    preview->setObjectName(QStringLiteral("previewCard"));
    m_previewCard = preview;
    auto* head = new QHBoxLayout;
    head->addWidget(
        new velmora::IconLabel(QStringLiteral("insights"), 22, velmora::ColorRole::primary, preview));
    head->addWidget(makeHeading(QStringLiteral("What this rule would do"), preview), 1);
    m_previewBusy = new velmora::BusyIndicator(preview, 16);
    head->addWidget(m_previewBusy);
    preview->body()->addLayout(head);
    // refreshForm() addresses these labels by position, 0 to 3, so their number and order must
    // match it. The last one is amber from the start and keeps that colour.
    for (int i = 0; i < 4; ++i) {
        QLabel* l = i == 3 ? makeTintedLabel(QString(), warningAmber(), true, preview)
                           : velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, nullptr, preview);
        l->setObjectName(QStringLiteral("previewLine"));
        l->setWordWrap(true);
        preview->body()->addWidget(l);
    }
    col->addWidget(preview);

    auto* saveRow = new QHBoxLayout;
    m_save = velmora::makeButton(QStringLiteral("Save rule"), velmora::ButtonKind::filled,
                                 QStringLiteral("save"), page);
    m_save->setObjectName(QStringLiteral("saveButton"));
    connect(m_save, &QPushButton::clicked, this, &LeadQualificationScreen::saveRule);
    saveRow->addWidget(m_save);
    m_discard = velmora::makeButton(QStringLiteral("Discard changes"), velmora::ButtonKind::text, {}, page);
    m_discard->setObjectName(QStringLiteral("discardButton"));
    connect(m_discard, &QPushButton::clicked, this, &LeadQualificationScreen::discard);
    saveRow->addWidget(m_discard);
    saveRow->addStretch(1);
    col->addLayout(saveRow);
    m_lastChanged = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "onSurfaceVariant", page);
    m_lastChanged->setObjectName(QStringLiteral("lastChanged"));
    col->addWidget(m_lastChanged);

    col->addWidget(velmora::makeDivider(page));
    col->addWidget(makeHeading(QStringLiteral("Apply to existing leads"), page));
    QLabel* applyNote = velmora::makeLabel(
        QStringLiteral(
            "Saving only affects new engagement. This brings the leads you already have into line with the "
            "bar: those below it are removed and their engagement kept in “To Process”, and anyone who "
            "now meets it is added. It always checks first and tells you exactly what would change."),
        velmora::TextStyle::bodySmall, "onSurfaceVariant", page);
    applyNote->setWordWrap(true);
    col->addWidget(applyNote);
    auto* applyRow = new QHBoxLayout;
    m_applyButton = velmora::makeButton(QStringLiteral("Check and apply…"), velmora::ButtonKind::outlined,
                                        QStringLiteral("rule_folder"), page);
    m_applyButton->setObjectName(QStringLiteral("applyButton"));
    connect(m_applyButton, &QPushButton::clicked, this, &LeadQualificationScreen::checkAndApply);
    applyRow->addWidget(m_applyButton);
    applyRow->addStretch(1);
    col->addLayout(applyRow);
    col->addStretch(1);
    return scroll;
}

// Redraws the whole form from the members, so code that changes the state calls this instead of
// touching single controls. It does nothing while there is no form.
void LeadQualificationScreen::refreshForm() {
    if (!m_form) return;
    const bool dirty = isDirty();
    m_words->setText(m_preview && !m_preview->description.isEmpty() ? m_preview->description
                                                                    : describeLocally(m_rule));
    // Button groups are exclusive by default, so checking the chosen button unchecks the one
    // before it.
    for (QAbstractButton* b : m_match->buttons()) {
        const bool chosen = b->property("matchValue").toString() == m_rule.match;
        b->setChecked(chosen);
        b->setIcon(chosen ? velmora::icon(QStringLiteral("check"), velmora::ColorRole::primary) : QIcon());
    }
    for (QAbstractButton* b : m_stranger->buttons())
        b->setChecked(b->property("modeValue").toString() == m_rule.strangerMode);
    const std::pair<QString, qint64> values[] = {{QStringLiteral("Clicks"), m_rule.minHumanClicks},
                                                 {QStringLiteral("Opens"), m_rule.minHumanOpens},
                                                 {QStringLiteral("Campaigns engaged"), m_rule.minCampaigns},
                                                 {QStringLiteral("Engagement score"), m_rule.minRawScore}};
    for (const auto& [label, value] : values)
        if (QualificationStepper* s = stepper(label)) s->setValue(value);
    // The warning belongs to a campaign threshold in use: at 1 or more it is shown, and at 0 the
    // empty text takes it away.
    if (QualificationStepper* s = stepper(QStringLiteral("Campaigns engaged")))
        s->setWarning(m_rule.minCampaigns >= 1 ? kCampaignWarning : QString());

    // The preview card: its lines are made once and only change text and visibility.
    QList<QLabel*> lines = m_previewCard->findChildren<QLabel*>(QStringLiteral("previewLine"));
    m_previewBusy->setVisible(m_previewing);
    const auto show = [&lines](int i, const QString& text, const char* tone) {
        QLabel* l = lines[i];
        l->setText(text);
        l->setVisible(!text.isEmpty());
        if (tone) {
            l->setProperty("velmoraTone", QString::fromLatin1(tone));
            velmora::VelmoraThemeService::repolish(l);
        }
    };
    // Seen only until a first preview succeeds. After that the last figures stay up during a new
    // request, and the busy ring alone shows that one is running.
    if (!m_preview) {
        show(0, QStringLiteral("Working it out…"), "onSurfaceVariant");
        for (int i = 1; i < 4; ++i) show(i, QString(), nullptr);
    } else {
        const QualificationPreview& p = *m_preview;
        show(0,
             QStringLiteral("Qualifies %1 of your ").arg(p.qualifyingContacts) +
                 countOf(p.totalContacts, u"contact", u"contacts") + QLatin1Char('.'),
             "onSurface");
        // With 12 open leads of which 3 would fail, the line ends in “3 would no longer qualify.”
        // in the error tone. With none failing it stays muted, and with no open leads it is
        // hidden.
        show(1,
             p.openMailshotLeads > 0
                 ? QStringLiteral("Of your ") +
                       countOf(p.openMailshotLeads, u"open mailshot lead", u"open mailshot leads") +
                       QStringLiteral(", %1 would no longer qualify.").arg(p.wouldFail)
                 : QString(),
             p.wouldFail >= 1 ? "error" : "onSurfaceVariant");
        show(2, p.wouldBeCreated > 0 ? withoutLeadText(p.wouldBeCreated) : QString(), "onSurfaceVariant");
        show(3, p.unclassified > 0 ? uncheckedText(p.unclassified) : QString(), nullptr);
    }

    // While saving or applying, the kit's spinner takes the button's label.
    velmora::setButtonBusy(m_save, false);
    m_save->setText(dirty ? QStringLiteral("Save rule") : QStringLiteral("Saved"));
    m_save->setIcon(velmora::icon(QStringLiteral("save"), velmora::ColorRole::onPrimary));
    m_save->setEnabled(dirty && !m_saving);
    velmora::setButtonBusy(m_save, m_saving);
    m_discard->setVisible(dirty);
    if (m_updatedAt) {
        // When the time cannot be formatted as a day, the part before the “T” is shown as it came.
        const QString day = formatIsoDate(*m_updatedAt);
        m_lastChanged->setText(QStringLiteral("Last changed ") +
                               (day.isEmpty() ? m_updatedAt->section(QLatin1Char('T'), 0, 0) : day) +
                               (m_updatedBy ? QStringLiteral(" by ") + *m_updatedBy : QString()));
        m_lastChanged->show();
    } else {
        m_lastChanged->hide();
    }
    velmora::setButtonBusy(m_applyButton, false);
    m_applyButton->setText(dirty ? QStringLiteral("Save the rule first")
                                 : QStringLiteral("Check and apply…"));
    // An invalid QVariant removes the property, so the button loses its error tone while it only
    // asks for the rule to be saved first.
    m_applyButton->setProperty("velmoraTone", dirty ? QVariant() : QVariant(QStringLiteral("error")));
    velmora::VelmoraThemeService::repolish(m_applyButton);
    m_applyButton->setIcon(velmora::icon(QStringLiteral("rule_folder"), velmora::ColorRole::error));
    // The button is off during the dry run and the write as well as while there are unsaved edits,
    // the same conditions that checkAndApply() tests.
    m_applyButton->setEnabled(!m_applying && !dirty);
    velmora::setButtonBusy(m_applyButton, m_applying);
}

}  // namespace kelvanto

#include "moc_lead_qualification_screen.cpp"
