/*
 * Shows how many Hunter credits are left and starts a paid run that spends the surplus, after
 * checking the cap and asking for confirmation. What is on show follows from a few fields: the
 * usage, the result, the error and the loading and running flags. The coroutines change these and
 * call render(), which brings the widgets in line. The first showing loads the credit position,
 * and the end of a run loads it again. After each wait the coroutines check that the screen still
 * exists before they touch it.
 */
#include "features/admin/hunter_surplus/hunter_surplus_screen.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/help/help_button.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/widgets/write_runner.h"
#include "core/widgets/write_sends.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "features/company/data/backend_company_repository.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/text_weight.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

namespace {
// The allowance's reset day as every date is shown; text that is no date as received.
QString surplusResetText(const QString& reset) {
    const QString day = formatIsoDate(reset);
    return day.isEmpty() ? reset : day;
}

const QString kHunterSurplusScreenSource = QStringLiteral("Surplus credits");

// The label takes all the stretch, which pushes the numbers of rows placed under one another to
// the same right edge.
QWidget* figureRow(const QString& label, qint64 value, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->addWidget(velmora::makeLabel(label, velmora::TextStyle::bodyMedium, nullptr, row), 1);
    auto* number = velmora::makeLabel(QString::number(value), velmora::TextStyle::bodyMedium, nullptr, row);
    number->setObjectName(QStringLiteral("figure"));
    velmora::setTextWeight(number, 700);
    line->addWidget(number);
    return row;
}
}  // namespace

HelpContent HunterSurplusScreen::helpContent() {
    return {QStringLiteral("Spend surplus Hunter credits"),
            {{QStringLiteral("What this does"),
              QStringLiteral(
                  "The email finder’s allowance resets each month and credits left over are lost. This "
                  "spends the surplus before the reset, in this order: people in deals and leads who have "
                  "no email address; watched companies with a website but no contacts yet; companies last "
                  "looked at over a month ago that still have none; new contacts at companies on the leads "
                  "list.")},
             {QStringLiteral("Cap"),
              QStringLiteral(
                  "“Max credits” limits how many credits the run may spend. Left blank, the run spends down "
                  "to the safety floor. It also stops when the monthly budget is used up or there is no "
                  "more work.")},
             {QStringLiteral("Safe by design"),
              QStringLiteral(
                  "Email addresses added by hand are never overwritten. Each company records when it was "
                  "last looked at, so the run does not spend on it again and again. Cached lookups cost "
                  "nothing and do not count against the cap.")},
             {QStringLiteral("Automatic"),
              QStringLiteral(
                  "The backend can also run this by itself in the day or days before the reset. That is "
                  "off until switched on with the backend setting \"HUNTER_SURPLUS_AUTO\", ideally on the "
                  "always-on server.")}}};
}

// The value and *ok together tell three cases apart: blank text gives no cap with *ok true, a
// whole number above 0 gives that number, and anything else gives no cap with *ok false. So " 25 "
// reads as 25, "0" is turned down, and so is "99999999999", which is all digits but does not fit
// an int. A caller must look at *ok first, or a bad entry would pass for a run without a limit.
std::optional<int> HunterSurplusScreen::readCap(const QString& text, bool* ok) {
    const QString trimmed = text.trimmed();
    *ok = true;
    if (trimmed.isEmpty()) return std::nullopt;
    bool read = false;
    const int cap = trimmed.toInt(&read);
    if (!read || cap <= 0) {
        *ok = false;
        return std::nullopt;
    }
    return cap;
}

// A cap of 25 with 120 credits left gives "Up to 25 credits (about 120 remaining) may be spent.
// Continue?". With neither known it reads "Up to all remaining credits may be spent. Continue?",
// so a balance that could not be loaded is left out and does not appear as 0.
QString HunterSurplusScreen::confirmText(std::optional<int> cap, std::optional<qint64> remaining) {
    QString text = QStringLiteral(
        "This will use Hunter credits to look up missing contacts across your deals, leads and watched "
        "companies.\n\n");
    text += cap ? QStringLiteral("Up to ") + countOf(*cap, u"credit", u"credits")
                : QStringLiteral("Up to all remaining credits");
    if (remaining) text += QStringLiteral(" (about %1 remaining)").arg(*remaining);
    return text + QStringLiteral(" may be spent. Continue?");
}

// Builds the fixed parts once and ends with render(), which gives the labels their first text and
// hides the running note and the error card. The result card is not among them: render() makes one
// when there is a result.
HunterSurplusScreen::HunterSurplusScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("HunterSurplusScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeAdminTopBar(this, QStringLiteral("Spend surplus credits"), helpContent()));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(12);

    auto* credit = new velmora::Card(body);
    auto* creditRow = new QHBoxLayout;
    creditRow->setSpacing(14);
    creditRow->addWidget(
        new velmora::IconLabel(QStringLiteral("savings"), 28, velmora::ColorRole::primary, credit));
    auto* creditTexts = new QVBoxLayout;
    m_credit = velmora::makeLabel(QString(), velmora::TextStyle::titleMedium, nullptr, credit);
    m_credit->setObjectName(QStringLiteral("creditText"));
    m_renews = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "onSurfaceVariant", credit);
    creditTexts->addWidget(m_credit);
    creditTexts->addWidget(m_renews);
    creditRow->addLayout(creditTexts, 1);
    m_refresh = velmora::makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 22, credit);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    creditRow->addWidget(m_refresh);
    credit->body()->addLayout(creditRow);
    m_column->addWidget(credit);

    auto* runCard = new velmora::Card(body);
    runCard->body()->addWidget(
        velmora::makeLabel(QStringLiteral("Run now"), velmora::TextStyle::titleMedium, nullptr, runCard));
    auto* about = velmora::makeLabel(
        QStringLiteral(
            "Spends surplus credits on missing contacts across deals, leads and watched companies."),
        velmora::TextStyle::bodySmall, "onSurfaceVariant", runCard);
    about->setWordWrap(true);
    runCard->body()->addWidget(about);
    runCard->body()->addWidget(velmora::makeLabel(QStringLiteral("Max credits (optional)"),
                                                  velmora::TextStyle::labelMedium, "onSurfaceVariant",
                                                  runCard));
    m_cap = new QLineEdit(runCard);
    m_cap->setObjectName(QStringLiteral("capField"));
    m_cap->setPlaceholderText(QStringLiteral("Max credits (optional)"));
    // Keeps everything but digits out of the field and allows it to be empty. Zero and numbers too
    // large for an int still get through and are left to readCap.
    m_cap->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_cap));
    runCard->body()->addWidget(m_cap);
    runCard->body()->addWidget(velmora::makeLabel(QStringLiteral("Blank = spend down to the safety floor"),
                                                  velmora::TextStyle::bodySmall, "onSurfaceVariant",
                                                  runCard));
    m_run = velmora::makeButton(QStringLiteral("Spend surplus now"), velmora::ButtonKind::filled,
                                QStringLiteral("play_arrow"), runCard);
    m_run->setObjectName(QStringLiteral("runButton"));
    runCard->body()->addWidget(m_run);
    m_runningNote = velmora::makeLabel(QStringLiteral("This can take a few minutes — it makes many lookups."),
                                       velmora::TextStyle::bodySmall, "onSurfaceVariant", runCard);
    runCard->body()->addWidget(m_runningNote);
    m_column->addWidget(runCard);

    m_errorCard = new QFrame(body);
    m_errorCard->setObjectName(QStringLiteral("surplusError"));
    // The rule names this one object, so the background and the rounded corners do not pass on to
    // the label inside it.
    m_errorCard->setStyleSheet(
        QStringLiteral("#surplusError { background: %1; border-radius: 12px; }")
            .arg(velmora::VelmoraThemes::color(velmora::ColorRole::errorContainer).name()));
    auto* errorLayout = new QVBoxLayout(m_errorCard);
    errorLayout->setContentsMargins(16, 12, 16, 12);
    m_errorLabel =
        velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, "onErrorContainer", m_errorCard);
    m_errorLabel->setWordWrap(true);
    errorLayout->addWidget(m_errorLabel);
    m_column->addWidget(m_errorCard);
    // Has to stay the last item of the column: render() counts back from the end to put the result
    // card just above it.
    m_column->addStretch(1);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);

    connect(m_refresh, &QToolButton::clicked, this,
            [this] { spawn(loadUsage(), kHunterSurplusScreenSource); });
    connect(m_run, &QPushButton::clicked, this, &HunterSurplusScreen::run);
    render();
}

QString HunterSurplusScreen::creditText() const {
    return m_credit->text();
}

// isVisibleTo asks whether the label would show if the screen did, so the answer also holds while
// the screen itself is hidden. The text alone would not do, since render() hides the label without
// clearing an old date.
QString HunterSurplusScreen::renewsText() const {
    return m_renews->isVisibleTo(this) ? m_renews->text() : QString();
}

void HunterSurplusScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing loads by itself. Later ones keep the last figure until a refresh or a
    // run brings a new one.
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, [this] { spawn(loadUsage(), kHunterSurplusScreenSource); });
}

void HunterSurplusScreen::run() {
    spawn(confirmAndRun(), kHunterSurplusScreenSource);
}

QCoro::Task<void> HunterSurplusScreen::loadUsage() {
    QPointer<HunterSurplusScreen> self(this);
    // Set and drawn before the request goes out, so the label says that the credits are being
    // checked and the refresh button is off in the meantime.
    m_loading = true;
    render();
    const QPointer<BackendCompanyRepository> companies = AdminServices::installed().companies;
    std::optional<HunterUsage> usage;
    try {
        if (companies) usage = co_await companies->hunterUsage();
    } catch (...) {
        // The last figure stays.
    }
    if (!self) co_return;
    // A failed request and an absent repository both leave `usage` empty, and the last figure then
    // stays. If there has been none so far, render() says that the position could not be read.
    if (usage) m_usage = usage;
    m_loading = false;
    render();
    // Tells that the load has ended, not that it brought a figure: it is emitted after a failed
    // one as well.
    emit usageLoaded();
}

QCoro::Task<void> HunterSurplusScreen::confirmAndRun() {
    if (m_running) co_return;
    QPointer<HunterSurplusScreen> self(this);
    bool ok = true;
    // Read once, before the question, so the run is sent with the limit the user confirmed even if
    // the field changes while the dialog is open.
    const std::optional<int> cap = readCap(m_cap->text(), &ok);
    if (!ok) {
        velmora::showSnack(this, QStringLiteral("Enter a whole number of credits, or leave the cap blank."));
        co_return;
    }
    velmora::ConfirmRequest ask(
        QStringLiteral("Spend surplus credits?"),
        confirmText(cap, m_usage ? std::optional<qint64>(m_usage->remaining) : std::nullopt));
    ask.confirmLabel = QStringLiteral("Spend now");
    const bool yes = co_await velmora::confirm(this, ask);
    if (!self || !yes) co_return;
    const QPointer<BackendCompanyRepository> companies = AdminServices::installed().companies;
    // Shared between two stored functions that run at different times: the send has the answer put
    // here and onDone picks it up. The inner optional is empty until there is an answer.
    auto result = std::make_shared<std::optional<SurplusResult>>();
    WriteSteps steps;
    // The message and the result of the run before are cleared at the start, so an old card cannot
    // be taken for the outcome of this run.
    steps.show = [this] {
        m_running = true;
        m_error.reset();
        m_result.reset();
        render();
    };
    // The repository is looked at when the send is called. If it has gone, the throw comes before
    // any request, so nothing is spent. An empty cap is passed on as empty and not as 0, which
    // keeps "no limit" apart from a number.
    steps.send = [companies, cap, result](WriteTicket ticket) {
        if (!companies) throw ApiException(0, QStringLiteral("The program is closing"));
        return sentInto(companies->spendSurplusCredits(ticket, cap), result);
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        // The outer function is no coroutine, so it cannot co_return and has to hand back a task.
        // This small coroutine gives one that ends with false; it captures nothing, so it does not
        // matter that the lambda object is gone after the call.
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadUsage();
    };
    // Only stores the answer. The card appears with the next render(), at the latest the one that
    // follows runWrite.
    steps.onDone = [this, result] { m_result = *result; };
    steps.words.couldnt = QStringLiteral("Couldn’t run");
    // A run takes minutes: one left without an answer may have spent credits all the same, so it
    // is not called failed, which would invite a second paid run.
    steps.words.what = QStringLiteral("credits");
    steps.words.done = QStringLiteral("spent");
    // What came of a run is said on the screen's own card.
    SayText say = [self](const QString& text) {
        // Goes through the weak pointer because the runner may still have something to say after
        // the screen has closed.
        if (!self) return;
        self->m_error = text;
        self->render();
    };
    co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    // Stays set until the runner has returned, which keeps the cap field and the run button off
    // through all of its waiting.
    m_running = false;
    render();
    // The position after every run, answered or not: an unanswered one may have spent credits.
    spawn(loadUsage(), kHunterSurplusScreenSource);
    // Does not wait for the load started just above, so the credit line may still say that it is
    // checking. usageLoaded tells when that load has ended.
    emit runFinished();
}

// Reads the position on behalf of the write runner. Unlike loadUsage it leaves the loading flag
// alone, so the old figure stays in view during the request, and it reports through its result,
// not through usageLoaded, whether a new one came.
QCoro::Task<bool> HunterSurplusScreen::rereadUsage() {
    QPointer<HunterSurplusScreen> self(this);
    const QPointer<BackendCompanyRepository> companies = AdminServices::installed().companies;
    if (!companies) co_return false;
    std::optional<HunterUsage> usage;
    try {
        usage = co_await companies->hunterUsage();
    } catch (...) {
        co_return false;  // the last figure stays; the next try follows
    }
    if (!self) co_return false;
    m_usage = usage;
    render();
    co_return true;
}

// Works from the fields alone and may be called as often as they change. The fixed widgets are
// updated in place, while the result card is dropped and built anew on each call.
void HunterSurplusScreen::render() {
    // Loading comes first, so a refresh hides a figure that is already known until the request has
    // ended.
    if (m_loading)
        m_credit->setText(QStringLiteral("Checking Hunter credits…"));
    else if (!m_usage)
        m_credit->setText(QStringLiteral("Couldn’t read the credit position."));
    else
        m_credit->setText(countOf(m_usage->remaining, u"credit", u"credits") + QStringLiteral(" remaining"));
    // The order matters: m_usage must be known to hold a value before its reset date is looked at,
    // and that date is optional itself. Credits without a date show no renewal line.
    const bool renews = !m_loading && m_usage && m_usage->resetDate;
    m_renews->setVisible(renews);
    if (renews) m_renews->setText(QStringLiteral("Renews ") + surplusResetText(*m_usage->resetDate));
    // Off during a load, so that impatient clicks do not start further requests on top of it.
    m_refresh->setEnabled(!m_loading);
    m_cap->setEnabled(!m_running);
    m_run->setEnabled(!m_running);
    m_run->setText(m_running ? QStringLiteral("Running…") : QStringLiteral("Spend surplus now"));
    m_runningNote->setVisible(m_running);
    m_errorCard->setVisible(m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));

    if (m_resultCard) {
        // The card lives on until control returns to the event loop, so the pointer is cleared
        // here and now. Without a new result the function returns below, and nothing else would
        // reset it.
        m_resultCard->deleteLater();
        m_resultCard = nullptr;
    }
    if (!m_result) return;
    const SurplusResult& r = *m_result;
    // Made without a parent; adding it to the column at the end gives it one.
    auto* card = new velmora::Card();
    card->setObjectName(QStringLiteral("resultCard"));
    auto* header = new QHBoxLayout;
    // Depends on the emails found and not on whether the run took place: a run that went through
    // but found none has the title "Run complete" beside the plain info icon.
    const bool found = r.emailsFound >= 1;
    auto* icon = new velmora::IconLabel(found ? QStringLiteral("check_circle") : QStringLiteral("info"), 24,
                                        velmora::ColorRole::onSurfaceVariant, card);
    icon->setObjectName(QStringLiteral("resultIcon"));
    if (found) icon->setColor(velmora::fixedColor(velmora::FixedColor::confirmedGreen));
    header->addWidget(icon);
    auto* title = velmora::makeLabel(r.ran ? QStringLiteral("Run complete") : QStringLiteral("Didn’t run"),
                                     velmora::TextStyle::titleMedium, nullptr, card);
    title->setObjectName(QStringLiteral("resultTitle"));
    header->addWidget(title, 1);
    card->body()->addLayout(header);
    auto* reason = velmora::makeLabel(r.reason, velmora::TextStyle::bodySmall, nullptr, card);
    reason->setWordWrap(true);
    card->body()->addWidget(reason);
    card->body()->addWidget(velmora::makeDivider(card));
    card->body()->addWidget(figureRow(QStringLiteral("Credits spent"), r.creditsSpent, card));
    card->body()->addWidget(figureRow(QStringLiteral("Emails found"), r.emailsFound, card));
    card->body()->addWidget(velmora::makeLabel(QStringLiteral("Where they went"),
                                               velmora::TextStyle::labelMedium, "onSurfaceVariant", card));
    card->body()->addWidget(figureRow(QStringLiteral("Lead people checked"), r.leadPeople, card));
    card->body()->addWidget(figureRow(QStringLiteral("Deal people checked"), r.dealPeople, card));
    card->body()->addWidget(figureRow(QStringLiteral("Companies searched"), r.companiesSearched, card));
    card->body()->addWidget(figureRow(QStringLiteral("Companies re-checked"), r.companiesRechecked, card));
    // This balance comes from the run's own answer, while the card at the top shows the last
    // loaded usage, so the two can differ for a while. With one credit left and no reset date the
    // line is just "1 credit remaining".
    QString last = countOf(r.creditsRemaining, u"credit", u"credits") + QStringLiteral(" remaining");
    if (r.resetDate) last += QStringLiteral(" · renews ") + surplusResetText(*r.resetDate);
    card->body()->addWidget(
        velmora::makeLabel(last, velmora::TextStyle::bodySmall, "onSurfaceVariant", card));
    // The last index belongs to the stretch. With the credit, run and error cards and the stretch
    // the count is 4, so the new card goes in at 3, under the error card. While an old card still
    // awaits its deletion the count is 5 and the new one goes in at 4, below it.
    m_column->insertWidget(m_column->count() - 1, card);
    m_resultCard = card;
}

}  // namespace kelvanto

#include "moc_hunter_surplus_screen.cpp"
