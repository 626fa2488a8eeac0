/*
 * Builds the sheet for scheduling an activity and carries it through to the agenda. The chips, the
 * subject field and pickDue() edit the sheet's state; save() copies that state into values of its
 * own and hands runWrite() a set of steps to show, send, reread and finish. A send that got no
 * answer is remembered under a key made of what was sent, so that the next press can look in the
 * agenda before it sends again. Because the coroutines can outlast the sheet, they check a
 * QPointer after each wait before they touch a member.
 */
#include "features/pipeline/activities/schedule_activity_sheet.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/util/clock.h"
#include "core/widgets/date_time_pickers.h"
#include "core/widgets/write_runner.h"
#include "features/pipeline/activities/activity_rules.h"
#include "features/pipeline/activities/overdue_activity_badge.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kelvanto {

using namespace velmora;

namespace {

const QString kScheduleActivitySheetSource = QStringLiteral("Schedule activity");

QPointer<ApiClient>& installedApi() {
    // A function-local static is built on first use, so it does not depend on the order in which
    // other globals are set up. As a QPointer it turns null by itself when the client is
    // destroyed.
    static QPointer<ApiClient> api;
    return api;
}

}  // namespace

QString ScheduleActivitySheet::hintFor(ActivityType type) {
    switch (type) {
        case ActivityType::meeting:
            return QStringLiteral("e.g. site visit");
        case ActivityType::task:
            return QStringLiteral("e.g. send the case study");
        // Calls take this branch, as does a type without a case of its own.
        default:
            return QStringLiteral("e.g. follow up on the pricing question");
    }
}

ScheduleActivitySheet::ScheduleActivitySheet(QWidget* context, QPointer<ApiClient> api, QString name,
                                             std::optional<QString> companyNumber, QString email)
    : BottomSheet(context),
      m_api(std::move(api)),
      m_email(std::move(email)),
      m_companyNumber(std::move(companyNumber)),
      m_due(tomorrowAt9(Clock::now())) {
    setObjectName(QStringLiteral("scheduleActivitySheet"));
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(8);
    col->addWidget(makeLabel(QStringLiteral("Schedule something"), TextStyle::titleLarge, nullptr, content));
    QLabel* with =
        makeLabel(QStringLiteral("With ") + name, TextStyle::bodySmall, "onSurfaceVariant", content);
    with->setObjectName(QStringLiteral("scheduleWith"));
    col->addWidget(with);

    // The type as a segmented choice: exactly one segment is checked.
    auto* segments = new QHBoxLayout();
    segments->setSpacing(6);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (ActivityType t : {ActivityType::call, ActivityType::meeting, ActivityType::task}) {
        auto* b = new Chip(label(t), iconName(t), true, content);
        b->setObjectName(QStringLiteral("type_") + wireName(t));
        // m_type already holds its default here, so the call chip starts out checked. The
        // exclusive group then unchecks the old chip whenever another one is checked.
        b->setChecked(t == m_type);
        group->addButton(b);
        segments->addWidget(b);
        connect(b, &QPushButton::clicked, this, [this, t] { setType(t); });
        m_typeButtons.append({t, b});
    }
    segments->addStretch(1);
    col->addLayout(segments);

    col->addWidget(makeLabel(QStringLiteral("What is it about? (optional)"), TextStyle::labelLarge,
                             "onSurfaceVariant", content));
    m_subject = new QLineEdit(content);
    m_subject->setObjectName(QStringLiteral("scheduleSubject"));
    m_subject->setMaxLength(kSubjectLimit);
    m_subject->setPlaceholderText(hintFor(m_type));
    col->addWidget(m_subject);
    m_counter = makeLabel(QStringLiteral("0/%1").arg(kSubjectLimit), TextStyle::bodySmall, "onSurfaceVariant",
                          content);
    m_counter->setAlignment(Qt::AlignRight);
    col->addWidget(m_counter);
    // textChanged fires for changes made by code as well as by typing, so the counter follows
    // both. It counts the text as it stands, spaces included: "call " shows 5/300, although save()
    // trims it to 4 characters.
    connect(m_subject, &QLineEdit::textChanged, this, [this](const QString& t) {
        m_counter->setText(QStringLiteral("%1/%2").arg(t.size()).arg(kSubjectLimit));
    });
    // textEdited is emitted for the user's own edits only, so the setText() below does not bring
    // this handler round again. It does emit textChanged, which keeps the counter in step.
    connect(m_subject, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Each sentence starts with a capital.
        if (t.size() == 1 && t.at(0).isLower()) m_subject->setText(t.toUpper());
    });

    auto* dueRow = new QHBoxLayout();
    dueRow->setSpacing(12);
    dueRow->addWidget(new IconLabel(QStringLiteral("event"), 22, ColorRole::onSurfaceVariant, content));
    auto* dueText = new QVBoxLayout();
    dueText->setSpacing(0);
    dueText->addWidget(makeLabel(QStringLiteral("Due"), TextStyle::labelLarge, nullptr, content));
    // Starts empty; showDue() fills it at the end of the constructor and again after each pick.
    m_dueLabel = makeLabel(QString(), TextStyle::bodyMedium, "onSurfaceVariant", content);
    m_dueLabel->setObjectName(QStringLiteral("scheduleDue"));
    dueText->addWidget(m_dueLabel);
    dueRow->addLayout(dueText, 1);
    m_change = makeButton(QStringLiteral("Change"), ButtonKind::text, {}, content);
    m_change->setObjectName(QStringLiteral("changeDue"));
    dueRow->addWidget(m_change);
    col->addLayout(dueRow);
    connect(m_change, &QPushButton::clicked, this,
            [this] { spawn(pickDue(), kScheduleActivitySheetSource); });
    col->addSpacing(8);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, content);
    m_cancel->setObjectName(QStringLiteral("scheduleCancel"));
    buttons->addWidget(m_cancel);
    auto* host = new QWidget(content);
    m_scheduleStack = new QStackedLayout(host);
    m_schedule = makeButton(QStringLiteral("Schedule"), ButtonKind::filled, {}, host);
    m_schedule->setObjectName(QStringLiteral("scheduleButton"));
    // The order of the two pages matters: setSaving() picks them by index, 0 for the button and 1
    // for the spinner.
    m_scheduleStack->addWidget(m_schedule);
    auto* spinner = new QWidget(host);
    auto* spinRow = new QHBoxLayout(spinner);
    spinRow->setContentsMargins(0, 0, 0, 0);
    spinRow->addWidget(new BusyIndicator(spinner, 18), 0, Qt::AlignCenter);
    m_scheduleStack->addWidget(spinner);
    buttons->addWidget(host);
    col->addLayout(buttons);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_saving) done(QDialog::Rejected);
    });
    connect(m_schedule, &QPushButton::clicked, this, [this] {
        if (!m_saving) spawn(save(), kScheduleActivitySheetSource);
    });
    setContent(content);
    showDue();
    // Focus is set from the event loop, once the constructor has returned. With the field as the
    // timer's context, the call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_subject, [s = m_subject] { s->setFocus(); });
}

QAbstractButton* ScheduleActivitySheet::typeButton(ActivityType type) const {
    // The list holds one entry for each chip made in the constructor, so a type without a chip
    // gives nullptr and callers have to check for it.
    for (const auto& [t, b] : m_typeButtons)
        if (t == type) return b;
    return nullptr;
}

void ScheduleActivitySheet::setType(ActivityType type) {
    m_type = type;
    // Needed when the type is set from code, since a clicked chip has checked itself already.
    // setChecked() does not emit clicked, so this cannot loop back into setType().
    if (QAbstractButton* b = typeButton(type)) b->setChecked(true);
    m_subject->setPlaceholderText(hintFor(type));  // what was typed stays
}

void ScheduleActivitySheet::showDue() {
    m_dueLabel->setText(formatDueLong(m_due));
}

void ScheduleActivitySheet::setSaving(bool saving) {
    // m_saving, the base sheet's busy state, both buttons and the stacked page change together
    // here. The click handlers read m_saving, so setting it on its own elsewhere would leave the
    // buttons and the spinner out of step with it.
    m_saving = saving;
    setBusy(saving);
    m_schedule->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_scheduleStack->setCurrentIndex(saving ? 1 : 0);
}

// Asks for the day and then the time, and changes m_due only after both pickers have ended. Giving
// no day leaves the due time as it was. Giving a day but no time moves the day and keeps the old
// time: due on a Monday at 09:00, picking Friday and then dismissing the time picker gives Friday
// at 09:00.
QCoro::Task<void> ScheduleActivitySheet::pickDue() {
    QPointer<ScheduleActivitySheet> self(this);
    const QDate today = Clock::now().date();
    // The limits, 365 days back and 1095 days ahead, are counted from today and not from the due
    // day, so picking again does not shift them.
    DatePickRequest request{m_due.date(), today.addDays(-365), today.addDays(1095)};
    const std::optional<QDate> day = co_await pickDate(this, request);
    if (!self || !day) co_return;
    const QTime before = m_due.time();
    const std::optional<QTime> time = co_await pickTime(this, before);
    if (!self) co_return;
    m_due = QDateTime(*day, time.value_or(before));
    showDue();
}

QCoro::Task<void> ScheduleActivitySheet::save() {
    QPointer<ScheduleActivitySheet> self(this);
    // From here on the work uses copies, because the steps below may still run after the sheet and
    // its fields have gone. A subject of spaces alone is trimmed to nothing and sent as no
    // subject.
    const QString subjectText = m_subject->text().trimmed();
    const std::optional<QString> subject =
        subjectText.isEmpty() ? std::nullopt : std::optional<QString>(subjectText);
    // One stamp serves the key, the send and the comparison in the agenda, so the three cannot
    // differ in how they write the due time.
    const QString dueAt = utcStamp(m_due);
    const ActivityType type = m_type;
    const std::optional<QString> companyNumber = m_companyNumber;
    const QString email = m_email;
    QPointer<ApiClient> api = m_api;
    // The key takes in each value that is sent. With the type, subject, due time, company number
    // and email unchanged a second press gives the same key, and wentOut() can tell that this very
    // activity was sent before.
    const QString key = typedKey({wireName(type), subjectText, dueAt, companyNumber.value_or(QString()), email});
    const bool look = m_unanswered.wentOut(key);
    // An earlier unanswered send of the same activity is looked for in the agenda.
    std::function<QCoro::Task<bool>()> find = [api, type, subject, dueAt, email]() -> QCoro::Task<bool> {
        // The captures are read again after the wait for the agenda, so the function object that
        // holds them has to live until the task ends.
        if (!api) throw std::runtime_error("The connection to the server has closed.");
        PipelineRepository repo(*api);
        const QList<AgendaActivity> agenda = co_await repo.agenda();
        const QDateTime due = QDateTime::fromString(dueAt, Qt::ISODate);
        // A match needs the same type, subject, contact email and due time. A missing subject
        // equals an empty one and the email ignores case. Due times are compared as moments and
        // not as text, so 09:00 in UTC equals 10:00 at an offset of +01:00. An agenda entry
        // without a due time cannot match, and that test comes before the value is read.
        co_return std::any_of(agenda.cbegin(), agenda.cend(), [&](const AgendaActivity& a) {
            return a.activity.type == type && a.activity.subject.value_or(QString()) == subject.value_or(QString()) &&
                   a.contactEmail.value_or(QString()).compare(email, Qt::CaseInsensitive) == 0 &&
                   a.activity.dueAt && QDateTime::fromString(*a.activity.dueAt, Qt::ISODate) == due;
        });
    };
    const PipelineChange add = [type, subject, dueAt, companyNumber, email](PipelineRepository& repo,
                                                                            WriteTicket ticket) {
        return answerDropped(repo.addLooseActivity(ticket, type, subject, dueAt, companyNumber, email));
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [api, add](WriteTicket ticket) {
        return sendPipelineChange(ticket, api, add);
    };
    // Shared because sendCreate(), onDone and the end of save() all need the same result, and the
    // steps may outlive the sheet. It stays empty until a result is recorded.
    auto outcome = std::make_shared<std::optional<CreateOutcome>>();
    QPointer<ScheduleActivitySheet> sheet(this);
    WriteSteps steps;
    steps.show = [sheet] {
        if (sheet) sheet->setSaving(true);
    };
    steps.send = [look, find, write, outcome](WriteTicket ticket) {
        return sendCreate(ticket, look, find, write, outcome);
    };
    // Left unanswered it may be on the agenda: the rail's overdue count is read again once the
    // server answers.
    steps.reread = [api] { return OverdueActivityBadge::refreshWhenAnswered(api); };
    steps.onDone = [sheet, outcome] {
        // Comes before the check on the sheet, so the badges are refreshed even if the sheet has
        // gone by now.
        OverdueActivityBadge::refreshShown();
        if (!sheet) return;
        // What the sheet said of an unanswered send no longer holds: none of it goes on below.
        if (auto* own = sheet->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) own->clear();
        // An empty outcome compares unequal to the value, so the message appears only when the
        // look found the earlier send. It goes on the parent where there is one, because the sheet
        // itself is about to close.
        if (*outcome == CreateOutcome::arrivedEarlier)
            showSnack(sheet->parentWidget() ? sheet->parentWidget() : sheet.data(),
                      arrivedText(QStringLiteral("the activity")));
    };
    // Refused or left unanswered, the sheet and what was typed stay; the next press after no answer
    // looks first.
    steps.words = WriteWords{QStringLiteral("Couldn’t schedule the activity"), QStringLiteral("the activity"),
                             QStringLiteral("sent"), true};
    // The count is read again even once the sheet has closed: the wait belongs to a keeper on the
    // page below, apart from the page's own reads.
    QObject* owner = this;
    if (QWidget* page = parentWidget()) {
        static const QString keeperName = QStringLiteral("overdueCountReread");
        // A keeper left by an earlier sheet on the same page is used again, so a page gathers no
        // more than one. As the page's child it is destroyed along with the page. A sheet without
        // a parent acts as the owner itself.
        owner = page->findChild<QObject*>(keeperName, Qt::FindDirectChildrenOnly);
        if (!owner) {
            owner = new QObject(page);
            owner->setObjectName(keeperName);
        }
    }
    const SayText sayHere = sayOn(this);
    const WriteOutcome result = co_await runWrite(owner, sayHere, std::move(steps));
    // The wait may have outlived the sheet; past this line members are used again.
    if (!self) co_return;
    setSaving(false);
    // The record of an unanswered send, for the look before the next one.
    if (*outcome)
        (void)m_unanswered.settle(key, **outcome);
    else
        m_unanswered.forget();
    // Only this result closes the sheet as accepted. After the others the sheet stays open and
    // saveFailed() tells listeners that the attempt is over.
    if (result == WriteOutcome::done) {
        done(QDialog::Accepted);
        co_return;
    }
    emit saveFailed();
}

void installScheduleActivitySheet(QPointer<ApiClient> api) {
    installedApi() = std::move(api);
}

QCoro::Task<bool> showScheduleActivitySheet(QWidget* context, QString name,
                                            std::optional<QString> companyNumber, QString email) {
    // The installed client is read at each call, so a client installed later serves the sheets
    // opened after that.
    return showScheduleActivitySheetUsing(context, installedApi(), std::move(name), std::move(companyNumber),
                                          std::move(email));
}

QCoro::Task<bool> showScheduleActivitySheetUsing(QWidget* context, QPointer<ApiClient> api, QString name,
                                                 std::optional<QString> companyNumber, QString email) {
    QPointer<ScheduleActivitySheet> sheet(new ScheduleActivitySheet(
        context, std::move(api), std::move(name), std::move(companyNumber), std::move(email)));
    sheet->open();
    const int result = co_await dialogResult(sheet);
    // Closing the sheet in another way than by a finished save gives a different result code, and
    // so false.
    co_return result == QDialog::Accepted;
}

}  // namespace kelvanto

#include "moc_schedule_activity_sheet.cpp"
