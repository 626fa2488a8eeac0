/*
 * Builds the sheet that adds an activity to a deal, and sends it so that an unanswered attempt is
 * not blindly repeated. The choices live in m_type, m_schedule, m_due and m_saving; handlers
 * change these and call refresh(), which brings the widgets into line. runSave() collects the
 * fields, first looks for an earlier copy when the same activity went out without an answer, and
 * closes the sheet on success. The member load, the pickers and the save are coroutines, so each
 * checks that the sheet still exists after a wait.
 */
#include "features/pipeline/deal_page/add_activity_sheet.h"

#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/chip_flow_layout.h"
#include "core/widgets/date_time_pickers.h"
#include "core/widgets/write_runner.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/sheet_form.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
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
const QString kAddActivitySheetSource = QStringLiteral("Add to timeline");

}  // namespace

// Day and month carry no leading zero, while hours and minutes have two digits: the fifth of March
// at nine in the morning starts "5/3/" and ends "at 09:00".
QString formatDueTime(const QDateTime& local) {
    const QDate d = local.date();
    return QStringLiteral("%1/%2/%3 at %4")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year())
        .arg(local.toString(QStringLiteral("HH:mm")));
}

QString dueTimeWire(const QDateTime& local) {
    // The time is converted to UTC first, which is what makes the appended Z true: 14:30 in a zone
    // one hour ahead goes out as 13:30:00.000Z.
    return local.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

AddActivitySheet::AddActivitySheet(qint64 dealId, QPointer<ApiClient> api, QWidget* context)
    : BottomSheet(context), m_dealId(dealId), m_api(std::move(api)) {
    setObjectName(QStringLiteral("addActivitySheet"));
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 16, 24, 24);
    col->setSpacing(10);
    col->addWidget(makeSheetTitle(QStringLiteral("Add to timeline"), body));

    auto* chips = new QWidget(body);
    auto* flow = new ChipFlowLayout(chips, 6, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // The chips follow the order of activityUserTypes(), and refresh() relies on that when it
    // matches them by position.
    for (ActivityType t : activityUserTypes()) {
        auto* chip = new Chip(label(t), iconName(t), true, chips);
        chip->setObjectName(QStringLiteral("type_") + wireName(t));
        connect(chip, &QPushButton::clicked, this, [this, t] { chooseType(t); });
        flow->addWidget(chip);
        m_chips.append(chip);
    }
    col->addWidget(chips);

    const SheetRow<QLineEdit> subjectRow =
        textRow(QStringLiteral("Subject"), QStringLiteral("subjectField"), body);
    m_subject = subjectRow.field;
    // The label is kept because refresh() renames it for a document.
    m_subjectLabel = subjectRow.label;
    col->addWidget(subjectRow.box);
    const SheetRow<QLineEdit> linkRow =
        textRow(QStringLiteral("Link / reference"), QStringLiteral("linkField"), body);
    m_link = linkRow.field;
    m_linkBox = linkRow.box;
    col->addWidget(m_linkBox);
    m_notes = new QPlainTextEdit();
    m_notes->setObjectName(QStringLiteral("notesField"));
    // Tab moves on to the next field instead of being typed into the notes.
    m_notes->setTabChangesFocus(true);
    const int line = m_notes->fontMetrics().lineSpacing();
    // The notes take between two and five lines plus 16 pixels: with a line spacing of 18, from 52
    // to 106.
    m_notes->setMinimumHeight(line * 2 + 16);
    m_notes->setMaximumHeight(line * 5 + 16);
    m_notesBox = labelledRow(QStringLiteral("Notes"), m_notes, body).box;
    col->addWidget(m_notesBox);

    m_scheduleBox = new QWidget(body);
    auto* sched = new QVBoxLayout(m_scheduleBox);
    sched->setContentsMargins(0, 0, 0, 0);
    sched->setSpacing(6);
    m_scheduleSwitch = new QCheckBox(QStringLiteral("Schedule this"), m_scheduleBox);
    m_scheduleSwitch->setObjectName(QStringLiteral("scheduleSwitch"));
    connect(m_scheduleSwitch, &QCheckBox::toggled, this, &AddActivitySheet::setScheduled);
    sched->addWidget(m_scheduleSwitch);
    m_scheduleHint = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", m_scheduleBox);
    sched->addWidget(m_scheduleHint);
    // Sits inside m_scheduleBox, so hiding that box hides the due date and the assignee as well.
    m_dueBox = new QWidget(m_scheduleBox);
    auto* dueCol = new QVBoxLayout(m_dueBox);
    dueCol->setContentsMargins(0, 0, 0, 0);
    dueCol->setSpacing(8);
    m_dueRow = new DateRow(QStringLiteral("Due"), QStringLiteral("dueButton"), false, m_dueBox);
    m_dueButton = m_dueRow->pickButton();
    connect(m_dueButton, &QPushButton::clicked, this, &AddActivitySheet::pickDue);
    dueCol->addWidget(m_dueRow);
    const SheetRow<QComboBox> assignRow =
        dropDownRow(QStringLiteral("Assign to"), QStringLiteral("assignField"), m_dueBox);
    m_assign = assignRow.field;
    // The default entry carries an invalid QVariant, which runSave() reads as no assignee chosen.
    m_assign->addItem(icon(QStringLiteral("person")), QStringLiteral("Deal owner (default)"), QVariant());
    dueCol->addWidget(assignRow.box);
    sched->addWidget(m_dueBox);
    col->addWidget(m_scheduleBox);

    m_add = makeSheetAction(QStringLiteral("Add"), QStringLiteral("addButton"), body);
    m_add->setAutoDefault(false);
    connect(m_add, &QPushButton::clicked, this, &AddActivitySheet::save);
    col->addWidget(m_add);
    setContent(body);
    // Needs all the widgets above, so it ends the construction and sets their first state.
    refresh();
}

void AddActivitySheet::firstShown() {
    // The sheet can be used while the members load, since the default assignee is already in the
    // list.
    spawn(loadMembers(), kAddActivitySheetSource);
}

bool AddActivitySheet::canSchedule() const {
    return m_type == ActivityType::meeting || m_type == ActivityType::task || m_type == ActivityType::call;
}

void AddActivitySheet::chooseType(ActivityType type) {
    m_type = type;
    // Choosing a type sets scheduling afresh: on for a meeting, task or call, off for the rest. An
    // earlier setting of the switch does not carry over, but a due time already picked stays in
    // m_due.
    m_schedule = canSchedule();
    refresh();
}

void AddActivitySheet::setScheduled(bool on) {
    if (m_schedule == on) return;
    m_schedule = on;
    refresh();
}

void AddActivitySheet::refresh() {
    const QList<ActivityType> types = activityUserTypes();
    // Sets each chip from m_type, whatever a press did to its own state. value() returns a default
    // instead of failing if the position is out of range.
    for (int i = 0; i < m_chips.size(); ++i) m_chips[i]->setChecked(types.value(i) == m_type);
    const bool doc = m_type == ActivityType::document;
    m_subjectLabel->setText(doc ? QStringLiteral("Document name") : QStringLiteral("Subject"));
    // A document shows the link in place of the notes. Hiding a field does not clear it, and
    // runSave() still reads it.
    m_linkBox->setVisible(doc);
    m_notesBox->setVisible(!doc);
    m_scheduleBox->setVisible(canSchedule());
    {
        // Just a press by the user should reach setScheduled(), not this update of the switch from
        // the state.
        const QSignalBlocker block(m_scheduleSwitch);
        m_scheduleSwitch->setChecked(m_schedule);
    }
    m_scheduleHint->setText(m_schedule ? QStringLiteral("A to-do with a due date and an assignee")
                                       : QStringLiteral("Just log it (no due date)"));
    m_dueBox->setVisible(m_schedule);
    m_dueRow->setDayText(m_due ? formatDueTime(*m_due) : QStringLiteral("Pick a date & time"),
                         m_due.has_value());
    // While saving, a small spinner takes the place of the label.
    velmora::setButtonBusy(m_add, m_saving);
}

QCoro::Task<void> AddActivitySheet::loadMembers() {
    QPointer<AddActivitySheet> self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return;
    try {
        PipelineRepository repo(*api);
        QList<TeamMember> members = co_await repo.teamMembers();
        if (!self) co_return;
        m_members = members;
        // The uid is stored as the entry's data, where runSave() picks it up; the label is for
        // display.
        for (const TeamMember& m : m_members) m_assign->addItem(m.label(), m.uid);
    } catch (...) {
        // Only "Deal owner (default)" stays to choose.
    }
    // Sent after a failed load too, so a listener learns that the attempt is over. The sheet is
    // checked again because the failure may have arrived after it closed.
    if (self) emit membersLoaded();
}

void AddActivitySheet::pickDue() {
    spawn(runPickDue(), kAddActivitySheetSource);
}

QCoro::Task<void> AddActivitySheet::runPickDue() {
    QPointer<AddActivitySheet> self(this);
    // Without an earlier choice the pickers start at this time tomorrow, 86,400 seconds from now.
    const QDateTime start = m_due.value_or(QDateTime::currentDateTime().addSecs(24 * 3600));
    const DatePickRequest request{start.date(), QDate(2020, 1, 1), QDate(2035, 1, 1)};
    const std::optional<QDate> day = co_await pickDate(this, request);
    // Leaving the day picker changes nothing; m_due is written only once both pickers have closed.
    if (!self || !day) co_return;
    const QTime startTime(start.time().hour(), start.time().minute());
    const std::optional<QTime> time = co_await pickTime(this, startTime);
    if (!self) co_return;
    // Leaving the time picker does not cancel: the chosen day is kept with 09:00 as its time.
    const QTime at = time ? QTime(time->hour(), time->minute()) : QTime(9, 0);
    m_due = QDateTime(*day, at, Qt::LocalTime);
    refresh();
    emit dueChosen();
}

void AddActivitySheet::save() {
    // Ignores a press during a save. The flag itself is raised by steps.show and lowered when
    // runWrite() has returned.
    if (m_saving) return;
    spawn(runSave(), kAddActivitySheetSource);
}

QCoro::Task<void> AddActivitySheet::runSave() {
    QPointer<AddActivitySheet> self(this);
    NewDealActivity activity;
    activity.type = m_type;
    // Blank text becomes an absent value, so a field holding just spaces is not sent as text.
    const auto trimmed = [](const QString& s) -> std::optional<QString> {
        const QString t = s.trimmed();
        return t.isEmpty() ? std::nullopt : std::optional<QString>(t);
    };
    // Every field is read whatever the type: text typed before switching type still goes.
    activity.subject = trimmed(m_subject->text());
    activity.body = trimmed(m_notes->toPlainText());
    activity.link = trimmed(m_link->text());
    // A due time goes out only if the type allows it, the switch is on and a time was picked. The
    // assignee depends on the same test, so without a due time none is sent.
    if (canSchedule() && m_schedule && m_due) {
        activity.dueAt = dueTimeWire(*m_due);
        const QVariant uid = m_assign->currentData();
        if (uid.isValid() && !uid.toString().isEmpty()) activity.assignedTo = uid.toString();
    }
    QPointer<ApiClient> api = m_api;
    const qint64 dealId = m_dealId;
    // Identifies the activity by its type, texts and due time, so editing any of these makes it a
    // different one for m_unanswered.
    const QString key = typedKey({wireName(activity.type), activity.subject.value_or(QString()),
                                  activity.body.value_or(QString()), activity.link.value_or(QString()),
                                  activity.dueAt.value_or(QString())});
    // True when this same activity was sent before and no answer came; sendCreate() receives it
    // together with the search below.
    const bool look = m_unanswered.wentOut(key);
    // An earlier unanswered send of the same activity is looked for among the deal's activities.
    std::function<QCoro::Task<bool>()> find = [api, dealId, activity]() -> QCoro::Task<bool> {
        // Throws instead of returning false, because false would mean the activity was looked for
        // and not found.
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        const QList<DealActivity> listed = co_await repo.activities(dealId);
        // The type and all three texts must agree. The texts are optional values, so an absent one
        // matches only an absent one.
        co_return std::any_of(listed.cbegin(), listed.cend(), [&](const DealActivity& a) {
            return a.type == activity.type && a.subject == activity.subject && a.body == activity.body &&
                   a.link == activity.link;
        });
    };
    const PipelineChange add = [dealId, activity](PipelineRepository& repo, WriteTicket ticket) {
        return answerDropped(repo.addActivity(ticket, dealId, activity));
    };
    // Captures the client pointer and the data, not the sheet, so sending does not depend on the
    // sheet staying open.
    std::function<QCoro::Task<void>(WriteTicket)> write = [api, add](WriteTicket ticket) {
        return sendPipelineChange(ticket, api, add);
    };
    // Shared because the steps are moved into runWrite() while this coroutine still reads the
    // result afterwards. It stays empty if no outcome was recorded.
    auto outcome = std::make_shared<std::optional<CreateOutcome>>();
    QPointer<AddActivitySheet> sheet(this);
    WriteSteps steps;
    // The steps hold a guarded pointer and test it, since they may run after the sheet has been
    // destroyed.
    steps.show = [sheet] {
        if (!sheet) return;
        sheet->m_saving = true;
        sheet->setBusy(true);
        sheet->refresh();
    };
    steps.send = [look, find, write, outcome](WriteTicket ticket) {
        return sendCreate(ticket, look, find, write, outcome);
    };
    steps.onDone = [sheet, outcome] {
        if (!sheet) return;
        sheet->m_saved = true;
        // What the sheet said of an unanswered send no longer holds: none of it goes on below.
        if (auto* own = sheet->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) own->clear();
        // An empty outcome compares unequal, so this is shown just for an activity found from an
        // earlier send. It goes on the parent where there is one, because the sheet itself is
        // about to close.
        if (*outcome == CreateOutcome::arrivedEarlier)
            showSnack(sheet->parentWidget() ? sheet->parentWidget() : sheet.data(),
                      arrivedText(QStringLiteral("the activity")));
    };
    // Refused or left unanswered, the sheet and what was typed stay; the next press after no answer
    // looks first.
    steps.words = WriteWords{QStringLiteral("Couldn’t save"), QStringLiteral("the activity"),
                             QStringLiteral("sent"), true};
    const SayText sayHere = sayOn(this);
    const WriteOutcome result = co_await runWrite(this, sayHere, std::move(steps));
    // Everything below belongs to the sheet, including the record of unanswered sends, so nothing
    // is left to do once it has gone.
    if (!self) co_return;
    m_saving = false;
    setBusy(false);
    // The record of an unanswered send, for the look before the next one.
    if (*outcome)
        (void)m_unanswered.settle(key, **outcome);
    else
        m_unanswered.forget();
    // The signal goes out before accept() closes the sheet.
    if (result == WriteOutcome::done) {
        emit saveFinished();
        accept();
        co_return;
    }
    // Reached when the save did not go through: with m_saving now false, this gives the button its
    // label back for another try.
    refresh();
    emit saveFinished();
}

QCoro::Task<bool> showAddActivitySheet(QWidget* context, qint64 dealId, QPointer<ApiClient> api) {
    QPointer<AddActivitySheet> sheet = new AddActivitySheet(dealId, std::move(api), context);
    // The answer is taken from wasSaved(); runSave() sets m_saved in the step for a finished
    // write, so a refused or unanswered send does not set it.
    return openForOutcome(sheet, &AddActivitySheet::wasSaved);
}

}  // namespace kelvanto

#include "moc_add_activity_sheet.cpp"
