/*
 * Collects a title, contact details, a stage and a source for a new lead and sends them to the
 * server. The button, or Return in the title field, runs save(), which checks the title and starts
 * the send() coroutine; that copies the fields, runs the write and closes the sheet only when the
 * write is done. After a send that got no answer, the sheet remembers the title and source, and a
 * repeat of that pair reads the board for the lead before creating it. Since the sheet may be
 * destroyed while a write is awaited, the coroutine checks a QPointer before it touches members
 * again.
 */
#include "features/leads/board/create_lead_sheet.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/source_labels.h"
#include "core/widgets/write_runner.h"
#include "features/leads/data/lead_models.h"
#include "features/leads/data/leads_repository.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/sheet_form.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

namespace kelvanto {

using namespace velmora;

namespace {

// Blank input counts as not given: "  " yields nullopt, while " Ann " yields "Ann".
std::optional<QString> valueOf(const QLineEdit* field) {
    const QString text = field->text().trimmed();
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QLineEdit* addField(QVBoxLayout* col, QWidget* parent, const QString& label, const char* name) {
    const SheetRow<QLineEdit> row = textRow(label, QLatin1String(name), parent, {}, TextStyle::labelLarge);
    col->addWidget(row.box);
    return row.field;
}

}  // namespace

// The first word must stay equal to the initial m_chosenSource: the box shows its first entry
// before its change handler is connected, so that entry is not reported.
QStringList CreateLeadSheet::sources() {
    return {QStringLiteral("inbound-email"), QStringLiteral("mailshot-click"), QStringLiteral("phone"),
            QStringLiteral("referral"), QStringLiteral("other")};
}

CreateLeadSheet::CreateLeadSheet(QWidget* context, QPointer<ApiClient> api, QList<LeadStage> stages)
    : BottomSheet(context), m_api(std::move(api)) {
    setObjectName(QStringLiteral("createLeadSheet"));
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    col->setSpacing(6);
    col->addWidget(makeLabel(QStringLiteral("New lead"), TextStyle::titleLarge, nullptr, content));
    col->addSpacing(6);
    m_title = addField(col, content, QStringLiteral("Title *"), "leadTitle");
    m_title->setPlaceholderText(QStringLiteral("e.g. Website enquiry from Acme"));
    m_contactName = addField(col, content, QStringLiteral("Contact name"), "contactName");
    m_contactEmail = addField(col, content, QStringLiteral("Contact email"), "contactEmail");
    m_contactEmail->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    m_organisation = addField(col, content, QStringLiteral("Organisation"), "organisation");

    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    const SheetRow<QComboBox> stageRow =
        dropDownRow(QStringLiteral("Stage"), QStringLiteral("leadStage"), content, TextStyle::labelLarge);
    m_stage = stageRow.field;
    // The box selects its first entry while it is being filled, before the handler below is
    // connected, so the line after this sets the matching id by hand. Without stages the id stays
    // empty and the lead is sent without one.
    for (const LeadStage& s : stages) m_stage->addItem(s.name, s.stageId);
    if (!stages.isEmpty()) m_stageId = stages.first().stageId;
    // An index of -1 means nothing is selected; the last chosen id is then kept.
    connect(m_stage, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (i >= 0) m_stageId = m_stage->itemData(i).toLongLong();
    });
    row->addWidget(stageRow.box, 1);
    const SheetRow<QComboBox> sourceRow =
        dropDownRow(QStringLiteral("Source"), QStringLiteral("leadSource"), content, TextStyle::labelLarge);
    m_source = sourceRow.field;
    // Labels shown, the source words sent.
    for (const QString& source : sources()) m_source->addItem(sourceLabel(source), source);
    // For an index of -1 the item data converts to an empty string, which must not replace the
    // last chosen source.
    connect(m_source, &QComboBox::currentIndexChanged, this, [this](int index) {
        const QString s = m_source->itemData(index).toString();
        if (!s.isEmpty()) m_chosenSource = s;
    });
    row->addWidget(sourceRow.box, 1);
    col->addLayout(row);
    col->addSpacing(10);

    m_create = makeSheetAction(QStringLiteral("Create lead"), QStringLiteral("createLeadButton"), content);
    col->addWidget(m_create);
    connect(m_create, &QPushButton::clicked, this, &CreateLeadSheet::save);
    connect(m_title, &QLineEdit::returnPressed, this, &CreateLeadSheet::save);
    setContent(content);
    // Focus waits for the next turn of the event loop. With the field as the timer's context, the
    // call is dropped if the field is destroyed first.
    QTimer::singleShot(0, m_title, [t = m_title] { t->setFocus(); });
}

void CreateLeadSheet::setSaving(bool saving) {
    m_saving = saving;
    setBusy(saving);
    setButtonBusy(m_create, saving);
}

// Return in the title field can arrive while a send is running, so m_saving is tested here as well
// as the button being marked busy. The flag is raised by the show step in send(), not here.
void CreateLeadSheet::save() {
    if (m_saving) return;
    // A title of spaces only is refused too, and saveStopped tells listeners that this attempt is
    // over although nothing was sent.
    if (m_title->text().trimmed().isEmpty()) {
        showSnack(this, QStringLiteral("Give the lead a title."));
        emit saveStopped();
        return;
    }
    spawn(send(), QStringLiteral("Leads"));
}

namespace {

// Creates the lead, unless an earlier send of it that went unanswered is found on the board
// (`lookFirst`).
QCoro::Task<void> createLeadUnlessArrived(WriteTicket ticket, QPointer<ApiClient> api, bool lookFirst,
                                          QString title, QString source, std::optional<qint64> stageId,
                                          std::optional<QString> name, std::optional<QString> email,
                                          std::optional<QString> org) {
    // All arguments are taken by value so that they live in the coroutine across each co_await.
    // The client is held weakly and tested before the repository takes a reference to it.
    if (!api) throw std::runtime_error("The connection to the server has closed.");
    LeadsRepository repo(*api);
    if (lookFirst) {
        // A lead with the same title and contact email counts as the earlier one. The coroutine
        // then ends without an error, just as after a create, so the caller sees the write as
        // done.
        const LeadBoard board = co_await repo.board();
        if (std::any_of(board.leads.cbegin(), board.leads.cend(),
                        [&](const Lead& l) { return l.title == title && l.contactEmail == email; }))
            co_return;
    }
    (void)co_await repo.createLead(ticket, title, source, stageId, name, email, org);
}

}  // namespace

// Everything the write needs is copied out of the fields before the first suspension, so later
// typing does not change what is sent.
QCoro::Task<void> CreateLeadSheet::send() {
    QPointer<CreateLeadSheet> self(this);
    const QString title = m_title->text().trimmed();
    const QString source = m_chosenSource;
    const std::optional<qint64> stageId = m_stageId;
    const auto name = valueOf(m_contactName), email = valueOf(m_contactEmail), org = valueOf(m_organisation);
    // Only the same title and source trigger the look at the board: after "Acme" with "phone" went
    // unanswered, "Acme" with "referral" is sent directly.
    const std::pair<QString, QString> key{title, source};
    // Sent before without an answer: it is looked for on the board first.
    const bool lookFirst = m_maybeCreated == key;
    QPointer<CreateLeadSheet> sheet(this);
    WriteSteps steps;
    steps.show = [sheet] {
        if (sheet) sheet->setSaving(true);
    };
    // The step captures values and not the sheet, so it does not depend on the sheet still
    // existing.
    steps.send = [api = m_api, lookFirst, title, source, stageId, name, email, org](WriteTicket ticket) {
        return createLeadUnlessArrived(ticket, api, lookFirst, title, source, stageId, name, email, org);
    };
    // Refused or left unanswered, the sheet and what was typed stay.
    steps.words =
        WriteWords{QStringLiteral("Couldn’t save"), QStringLiteral("the lead"), QStringLiteral("sent"), true};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    // The sheet may have been destroyed during the await; no member may be used before this test.
    if (!self) co_return;
    setSaving(false);
    // Fields and sheet stay as they are for another try. Only an unanswered write records the
    // pair, since a refused one gives no reason to expect the lead on the board.
    if (outcome != WriteOutcome::done) {
        // Left unanswered, the next press looks for the lead before sending it again.
        if (outcome == WriteOutcome::unanswered) m_maybeCreated = key;
        emit saveStopped();
        co_return;
    }
    m_maybeCreated.reset();
    // What the sheet said of an unanswered send no longer holds: none of it goes on below.
    if (auto* own = findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) own->clear();
    done(QDialog::Accepted);
}

QCoro::Task<std::optional<bool>> showCreateLeadSheet(QWidget* context, QPointer<ApiClient> api,
                                                     QList<LeadStage> stages) {
    auto* sheet = new CreateLeadSheet(context, std::move(api), std::move(stages));
    sheet->open();
    const int result = co_await dialogResult(sheet);
    // A dismissed sheet gives nullopt and not false, so callers need only test for a value.
    if (result == QDialog::Accepted) co_return true;
    co_return std::nullopt;
}

}  // namespace kelvanto

#include "moc_create_lead_sheet.cpp"
