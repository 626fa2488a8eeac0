/*
 * Shows a deal's title, value, contact email and expected close in a bottom sheet and sends the
 * edits to the server as one update. The constructor fills the fields from the deal it is given;
 * the close date is kept in m_close, not in a field, and refresh() redraws its row and the buttons
 * from that and m_saving. A press on Save runs runSave(), which checks the fields, builds a
 * DealEdit and hands runWrite() a set of steps that mark the sheet busy, send the change and close
 * the sheet when done. Both coroutines of the sheet look at a QPointer to it after waiting,
 * because it may be destroyed meanwhile.
 */
#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/widgets/date_time_pickers.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"
#include "features/pipeline/deal_page/deal_page_dialogs.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/sheet_form.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {
const QString kEditDealSheetSource = QStringLiteral("Edit deal");

// Starts hidden and without text. runSave() sets text and visibility together, and titleError()
// and valueError() read them back from the label, so the label is the only place the error is
// kept.
QLabel* errorLabel(QWidget* parent, const QString& name) {
    QLabel* l = makeLabel(QString(), TextStyle::bodySmall, "error", parent);
    l->setObjectName(name);
    l->hide();
    return l;
}
}  // namespace

// Takes the calendar day from the first ten characters and ignores the time and zone, so no
// conversion can shift it: "2025-03-05T23:30:00.000Z" gives 5 March 2025 in whichever zone the
// user is. Absent text, text that doesn't start with an ISO date and an impossible day such as
// "2025-02-30" all give nullopt.
std::optional<QDate> expectedCloseDay(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QDate day = QDate::fromString(text->trimmed().left(10), Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    return day;
}

// The counterpart of expectedCloseDay(): 5 March 2025 becomes "2025-03-05T00:00:00.000Z", which
// reads back as the same day. The day is written as it stands, not converted from local midnight,
// which could land on the day before. The day must be valid, since an invalid QDate formats as
// empty text and would leave only the time part.
QString expectedCloseWire(const QDate& day) {
    return day.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000Z");
}

// m_hadClose is worked out from m_close, and members are initialised in the order they are
// declared, so m_close has to stay declared ahead of it. A stored date that can't be read counts
// as none.
EditDealSheet::EditDealSheet(const Deal& deal, QPointer<ApiClient> api, QWidget* context)
    : BottomSheet(context),
      m_deal(deal),
      m_api(std::move(api)),
      m_close(expectedCloseDay(deal.expectedClose)),
      m_hadClose(m_close.has_value()) {
    setObjectName(QStringLiteral("editDealSheet"));
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 16, 24, 24);
    col->setSpacing(6);
    col->addWidget(makeSheetTitle(QStringLiteral("Edit deal"), body));
    auto* company = new QHBoxLayout();
    company->addWidget(new IconLabel(QStringLiteral("business"), 14, ColorRole::onSurfaceVariant, body));
    company->addWidget(makeLabel(deal.companyDisplay(), TextStyle::bodySmall, "onSurfaceVariant", body), 1);
    col->addLayout(company);
    col->addSpacing(6);

    const SheetRow<QLineEdit> titleRow =
        textRow(QStringLiteral("Deal title"), QStringLiteral("editTitle"), body);
    m_title = titleRow.field;
    m_title->setText(deal.title);
    col->addWidget(titleRow.box);
    m_titleError = errorLabel(body, QStringLiteral("editTitleError"));
    col->addWidget(m_titleError);
    // The exact value, so saving the title alone writes back what was there.
    const QString value =
        deal.value ? QLocale::c().toString(*deal.value, 'f', QLocale::FloatingPointShortest) : QString();
    const SheetRow<QLineEdit> valueRow =
        textRow(QStringLiteral("Value (£)"), QStringLiteral("editValue"), body, QStringLiteral("£ "));
    m_value = valueRow.field;
    // The C locale keeps the text independent of the user's number format: 12500.5 shows as
    // "12500.5", with no group separators and a point for the decimals.
    m_value->setText(value);
    col->addWidget(valueRow.box);
    // A hint only steers on-screen keyboards and stops nothing from being typed, so the text still
    // has to go through parseDealValue() on saving.
    m_value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_valueError = errorLabel(body, QStringLiteral("editValueError"));
    col->addWidget(m_valueError);
    col->addWidget(makeLabel(QStringLiteral("Leave blank for no value"), TextStyle::bodySmall,
                             "onSurfaceVariant", body));
    const SheetRow<QLineEdit> emailRow =
        textRow(QStringLiteral("Primary contact email"), QStringLiteral("editEmail"), body);
    m_email = emailRow.field;
    m_email->setText(deal.primaryEmail.value_or(QString()));
    col->addWidget(emailRow.box);
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);

    m_closeRow = new DateRow(QStringLiteral("Expected close"), QStringLiteral("editClose"), true, body);
    m_closeBox = m_closeRow->pickButton();
    m_clearClose = m_closeRow->clearButton();
    m_clearClose->setObjectName(QStringLiteral("editClearClose"));
    col->addWidget(m_closeRow);
    connect(m_closeBox, &QPushButton::clicked, this, &EditDealSheet::pickClose);
    connect(m_clearClose, &QPushButton::clicked, this, &EditDealSheet::clearClose);

    auto* row = new QHBoxLayout();
    row->addStretch();
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, body);
    m_cancel->setObjectName(QStringLiteral("editCancel"));
    m_save =
        makeSheetAction(QStringLiteral("Save"), QStringLiteral("editSave"), body, QStringLiteral("check"));
    for (QPushButton* b : {m_cancel, m_save}) {
        // An auto-default button in a dialog answers the Enter key, so Enter in one of the fields
        // could otherwise press Cancel or Save.
        b->setAutoDefault(false);
        row->addWidget(b);
    }
    col->addSpacing(10);
    col->addLayout(row);
    setContent(body);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_saving) reject();
    });
    connect(m_save, &QPushButton::clicked, this, &EditDealSheet::save);
    // Has to come after the date row and both buttons exist, because refresh() uses them without
    // checking for null.
    refresh();
    m_title->setFocus();
}

// Asks isHidden() rather than isVisible(): a child of a window that isn't on screen is not
// visible, yet its error may already be set.
QString EditDealSheet::titleError() const {
    return m_titleError->isHidden() ? QString() : m_titleError->text();
}
QString EditDealSheet::valueError() const {
    return m_valueError->isHidden() ? QString() : m_valueError->text();
}

void EditDealSheet::refresh() {
    m_closeRow->setDayText(m_close ? formatDate(*m_close) : QStringLiteral("Not set"), m_close.has_value());
    // While saving, the kit's spinner takes the check mark's place, as on the other sheets.
    velmora::setButtonBusy(m_save, m_saving);
    // Only the idle state is set here; while saving, the button keeps whatever state
    // setButtonBusy() gave it.
    if (!m_saving) m_save->setEnabled(true);
    m_cancel->setEnabled(!m_saving);
}

void EditDealSheet::pickClose() {
    spawn(runPickClose(), kEditDealSheetSource);
}

// Only the sheet's own copy changes. The deal loses its date when Save is pressed, by way of
// clearExpectedClose in runSave().
void EditDealSheet::clearClose() {
    m_close.reset();
    refresh();
}

QCoro::Task<void> EditDealSheet::runPickClose() {
    QPointer<EditDealSheet> self(this);
    // The picker opens on the date already chosen, or else on today. Its range follows the current
    // year: in 2025 it runs from 1 January 2010 to 1 January 2035.
    const int year = QDate::currentDate().year();
    const DatePickRequest request{m_close.value_or(QDate::currentDate()), QDate(year - 15, 1, 1),
                                  QDate(year + 10, 1, 1)};
    const std::optional<QDate> day = co_await pickDate(this, request);
    if (!self) co_return;
    // A picker closed without a choice returns no day and the earlier date stays. closeChosen is
    // emitted in that case too, so it means that picking has ended, not that the date changed.
    if (day) m_close = *day;
    refresh();
    emit closeChosen();
}

// A press during a running save is dropped, so one sheet doesn't send two updates at once.
void EditDealSheet::save() {
    if (m_saving) return;
    spawn(runSave(), kEditDealSheetSource);
}

QCoro::Task<void> EditDealSheet::runSave() {
    QPointer<EditDealSheet> self(this);
    const QString title = m_title->text().trimmed();
    // Two levels of optional: the outer one is empty when the text can't be read as a value, the
    // inner one when the text is fine but stands for no value. Only the first is an error.
    const std::optional<std::optional<double>> value = parseDealValue(m_value->text());
    // Visibility is set on each attempt, not just on failure, so an error from the last press goes
    // away once its field is put right. The title was trimmed above, so one made only of spaces
    // counts as empty.
    m_titleError->setVisible(title.isEmpty());
    m_titleError->setText(QStringLiteral("A deal needs a title"));
    m_valueError->setVisible(!value);
    m_valueError->setText(kDealValueError);
    if (title.isEmpty() || !value) {
        // Emitted for a refused form as well, so whoever waits for the end of a press isn't left
        // hanging when nothing was sent.
        emit saveFinished();
        co_return;
    }
    DealEdit edit;
    edit.value = *value;
    // The outer optional is known to be set here, so the dereference holds. An absent value goes
    // along with an explicit clear flag, which tells "remove the value" from "value not
    // mentioned".
    edit.clearValue = !value->has_value();
    edit.primaryEmail = m_email->text().trimmed();
    // Clearing is asked for only if the sheet opened with a readable date. Opened on 5 March and
    // cleared, the edit carries clearExpectedClose; opened without a date and left so, it carries
    // neither a date nor the flag.
    if (m_close)
        edit.expectedClose = expectedCloseWire(*m_close);
    else
        edit.clearExpectedClose = m_hadClose;
    // The id, title and edit are copied into the change, so sending it needs nothing from the
    // sheet's fields.
    const qint64 dealId = m_deal.dealId;
    const PipelineChange change = [dealId, title, edit](PipelineRepository& repo, WriteTicket ticket) {
        return repo.updateDeal(ticket, dealId, title, edit);
    };
    QPointer<EditDealSheet> sheet(this);
    WriteSteps steps;
    // The steps hold a guarded pointer and test it because the write may be run with the parent
    // widget as owner, and then the sheet can be gone when a step is called.
    steps.show = [sheet] {
        if (!sheet) return;
        sheet->m_saving = true;
        sheet->setBusy(true);
        sheet->refresh();
    };
    steps.send = [api = m_api, change](WriteTicket ticket) {
        return sendPipelineChange(ticket, api, change);
    };
    steps.reread = m_pageReread;
    steps.onDone = [sheet] {
        if (!sheet) return;
        // Set before accept(), so that wasSaved() already answers true when the wait for the sheet
        // ends.
        sheet->m_saved = true;
        sheet->accept();
    };
    // Refused or left unanswered, the sheet stays with what was typed for another press.
    steps.words = WriteWords{QStringLiteral("Couldn’t save"), QStringLiteral("the changes"),
                             QStringLiteral("sent"), true};
    // The page behind reads itself again once the server answers, when it said how.
    QObject* owner = m_pageReread && parentWidget() ? static_cast<QObject*>(parentWidget()) : this;
    const SayText sayHere = sayOn(this);
    co_await runWrite(owner, sayHere, std::move(steps));
    if (!self) co_return;
    m_saving = false;
    setBusy(false);
    // After a save the sheet has been accepted and needs no redraw; otherwise the buttons must
    // come back to life for another try. m_saving is cleared first because refresh() reads it.
    if (!m_saved) refresh();
    emit saveFinished();
}

// The reread has to be set before the sheet opens, because runSave() copies it into its steps when
// Save is pressed. The task's result is what wasSaved() says at the end, so closing by Cancel
// gives false.
QCoro::Task<bool> showEditDealSheet(QWidget* context, Deal deal, QPointer<ApiClient> api, PageReread reread) {
    QPointer<EditDealSheet> sheet = new EditDealSheet(deal, std::move(api), context);
    sheet->setPageReread(std::move(reread));
    return openForOutcome(sheet, &EditDealSheet::wasSaved);
}

}  // namespace kelvanto

#include "moc_deal_sheets.cpp"
