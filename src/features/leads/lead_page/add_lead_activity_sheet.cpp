/*
 * Lets the user write one entry for a lead's timeline and sends it when Add is pressed. The
 * constructor builds the form, chooseKind keeps m_kind and the chips in step, and the Add button
 * starts save(). save() copies the typed values, wraps them in WriteSteps and awaits runWrite,
 * whose callbacks change the sheet and share one outcome with the code after the await. A finished
 * write accepts the dialog, which showAddLeadActivitySheet turns into true; otherwise the form
 * stays and m_unanswered is updated for the next press. setPageReread has to come before that
 * press, because save() reads m_pageReread then.
 */
#include "features/leads/lead_page/add_lead_activity_sheet.h"

#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/write_runner.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/data/leads_write.h"
#include "features/leads/lead_page/lead_page_text.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/sheet_form.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

AddLeadActivitySheet::AddLeadActivitySheet(QWidget* context, QPointer<ApiClient> api, qint64 leadId)
    : BottomSheet(context), m_api(std::move(api)), m_leadId(leadId), m_kind(u"note"_s) {
    setObjectName(u"addLeadActivitySheet"_s);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(10);
    auto* title = makeLabel(u"Add to timeline"_s, TextStyle::titleMedium, nullptr, content);
    QFont f = title->font();
    f.setBold(true);
    title->setFont(f);
    col->addWidget(title);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(6);
    for (const QString& k : newActivityKinds()) {
        auto* chip = new Chip(k, QString(), true, content);
        chip->setObjectName(u"kindChip_"_s + k);
        chip->setChecked(k == m_kind);
        // Captures k by value: the loop's reference is gone by the time a chip is clicked.
        connect(chip, &QPushButton::clicked, this, [this, k] { chooseKind(k); });
        m_chips << chip;
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    col->addLayout(chips);
    m_subject = new QLineEdit(content);
    m_subject->setObjectName(u"subjectField"_s);
    m_subject->setPlaceholderText(u"Subject"_s);
    col->addWidget(m_subject);
    m_notes = new QPlainTextEdit(content);
    m_notes->setObjectName(u"notesField"_s);
    m_notes->setPlaceholderText(u"Notes"_s);
    // The notes box grows between two and five text lines plus 16 pixels: a line spacing of 18
    // gives 52 to 106.
    const int line = m_notes->fontMetrics().lineSpacing();
    m_notes->setMinimumHeight(line * 2 + 16);
    m_notes->setMaximumHeight(line * 5 + 16);
    col->addWidget(m_notes);
    m_add = makeSheetAction(u"Add"_s, u"addActivityButton"_s, content);
    m_add->setMinimumHeight(40);
    connect(m_add, &QPushButton::clicked, this, [this] {
        // m_saving is set by the show step in save(), so a press during a running save starts
        // nothing.
        if (!m_saving) spawn(save(), u"Leads"_s);
    });
    col->addWidget(m_add);
    setContent(content);
}

// Finds a chip by its text, which the constructor set to the kind itself; an unknown kind gives
// nullptr.
Chip* AddLeadActivitySheet::kindChip(const QString& kind) const {
    for (Chip* c : m_chips)
        if (c->text() == kind) return c;
    return nullptr;
}

// Checks the one matching chip and unchecks the rest. A kind without a chip is still stored and
// leaves them all unchecked.
void AddLeadActivitySheet::chooseKind(const QString& kind) {
    m_kind = kind;
    for (Chip* c : m_chips) c->setChecked(c->text() == kind);
}

QCoro::Task<void> AddLeadActivitySheet::save() {
    // Tells after the await whether the sheet still exists; the values below are copied so that
    // the callbacks need no member of it.
    QPointer<AddLeadActivitySheet> self(this);
    const QString subject = m_subject->text().trimmed();
    const QString notes = m_notes->toPlainText().trimmed();
    // An empty field is sent as no value, not as an empty string, and the search below compares
    // with the same optional.
    const std::optional<QString> subjectArg =
        subject.isEmpty() ? std::nullopt : std::optional<QString>(subject);
    const std::optional<QString> bodyArg = notes.isEmpty() ? std::nullopt : std::optional<QString>(notes);
    QPointer<ApiClient> api = m_api;
    const qint64 leadId = m_leadId;
    const QString kind = m_kind;
    // Built from the trimmed values, so adding a space at the end of the notes still counts as the
    // same activity.
    const QString key = typedKey({kind, subject, notes});
    const bool look = m_unanswered.wentOut(key);
    // An earlier unanswered send of the same activity is looked for among the lead's activities.
    std::function<QCoro::Task<bool>()> find = [api, leadId, kind, subjectArg, bodyArg]() -> QCoro::Task<bool> {
        if (!api) throw std::runtime_error("The connection has closed.");
        LeadsRepository repo(*api);
        const QList<LeadActivity> listed = co_await repo.activities(leadId);
        // The kind matches in any letter case, subject and body only exactly: "Note" with the same
        // texts counts as "note", but a changed word in the body does not.
        co_return std::any_of(listed.cbegin(), listed.cend(), [&](const LeadActivity& a) {
            return a.type.compare(kind, Qt::CaseInsensitive) == 0 && a.subject == subjectArg && a.body == bodyArg;
        });
    };
    const LeadsChange add = [leadId, kind, subjectArg, bodyArg](LeadsRepository& repo, WriteTicket ticket) {
        return answerDropped(repo.addActivity(ticket, leadId, kind, subjectArg, bodyArg));
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [api, add](WriteTicket ticket) {
        return sendLeadsChange(ticket, api, add);
    };
    // Shared, because the send and done steps are moved into runWrite while the code after the
    // await still reads the result.
    auto outcome = std::make_shared<std::optional<CreateOutcome>>();
    QPointer<AddLeadActivitySheet> sheet(this);
    WriteSteps steps;
    steps.show = [sheet] {
        // The callbacks hold a QPointer, as the sheet may be gone when one of them runs.
        if (!sheet) return;
        sheet->m_saving = true;
        setButtonBusy(sheet->m_add, true, u"Saving…"_s);
        sheet->setBusy(true);
    };
    steps.send = [look, find, write, outcome](WriteTicket ticket) {
        return sendCreate(ticket, look, find, write, outcome);
    };
    steps.reread = m_pageReread;
    steps.onDone = [sheet, outcome] {
        if (!sheet) return;
        // What the sheet said of an unanswered send no longer holds: none of it goes on below.
        if (auto* own = sheet->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) own->clear();
        // Shown on the parent where there is one, since the sheet itself is about to close.
        if (*outcome == CreateOutcome::arrivedEarlier)
            showSnack(sheet->parentWidget() ? sheet->parentWidget() : sheet.data(),
                      arrivedText(u"the activity"_s));
    };
    // Refused or left unanswered, the sheet and what was typed stay; the next press after no answer
    // looks first.
    steps.words = WriteWords{u"Couldn’t save"_s, u"the activity"_s, u"sent"_s, true};
    // The page behind reads itself again once the server answers, when it said how.
    QObject* owner = m_pageReread && parentWidget() ? static_cast<QObject*>(parentWidget()) : this;
    const SayText sayHere = sayOn(this);
    const WriteOutcome result = co_await runWrite(owner, sayHere, std::move(steps));
    // Nothing of the sheet may be touched before this check: it can be destroyed while the write
    // is awaited.
    if (!self) co_return;
    setBusy(false);
    // The record of an unanswered send, for the look before the next one.
    if (*outcome)
        (void)m_unanswered.settle(key, **outcome);
    else
        m_unanswered.forget();
    // m_saving stays true on this path, so no further press can send the entry again while the
    // sheet closes.
    if (result == WriteOutcome::done) {
        accept();
        co_return;
    }
    // Anything but done gives the form back: the button works again and the typed text was not
    // touched.
    m_saving = false;
    setButtonBusy(m_add, false);
    emit saveFailed();
}

// Opens the sheet and waits for it to finish; closing it in a way other than Accepted gives false.
QCoro::Task<bool> showAddLeadActivitySheet(QWidget* context, QPointer<ApiClient> api, qint64 leadId,
                                           PageReread reread) {
    auto* sheet = new AddLeadActivitySheet(context, std::move(api), leadId);
    // Set before the sheet opens, so that the first save already has it.
    sheet->setPageReread(std::move(reread));
    sheet->open();
    const int result = co_await dialogResult(sheet);
    co_return result == QDialog::Accepted;
}

}  // namespace kelvanto

#include "moc_add_lead_activity_sheet.cpp"
