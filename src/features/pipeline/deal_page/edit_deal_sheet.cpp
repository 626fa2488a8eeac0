#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/widgets/date_time_pickers.h"
#include "features/pipeline/data/pipeline_repository.h"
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

QLabel* errorLabel(QWidget* parent, const QString& name) {
    QLabel* l = makeLabel(QString(), TextStyle::bodySmall, "error", parent);
    l->setObjectName(name);
    l->hide();
    return l;
}
}  // namespace

std::optional<QDate> expectedCloseDay(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QDate day = QDate::fromString(text->trimmed().left(10), Qt::ISODate);
    if (!day.isValid()) return std::nullopt;
    return day;
}

QString expectedCloseWire(const QDate& day) {
    return day.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000Z");
}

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
    m_value->setText(value);
    col->addWidget(valueRow.box);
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
    refresh();
    m_title->setFocus();
}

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
    if (!m_saving) m_save->setEnabled(true);
    m_cancel->setEnabled(!m_saving);
}

void EditDealSheet::pickClose() {
    spawn(runPickClose(), kEditDealSheetSource);
}

void EditDealSheet::clearClose() {
    m_close.reset();
    refresh();
}

QCoro::Task<void> EditDealSheet::runPickClose() {
    QPointer<EditDealSheet> self(this);
    const int year = QDate::currentDate().year();
    const DatePickRequest request{m_close.value_or(QDate::currentDate()), QDate(year - 15, 1, 1),
                                  QDate(year + 10, 1, 1)};
    const std::optional<QDate> day = co_await pickDate(this, request);
    if (!self) co_return;
    if (day) m_close = *day;
    refresh();
    emit closeChosen();
}

void EditDealSheet::save() {
    if (m_saving) return;
    spawn(runSave(), kEditDealSheetSource);
}

QCoro::Task<void> EditDealSheet::runSave() {
    QPointer<EditDealSheet> self(this);
    const QString title = m_title->text().trimmed();
    const std::optional<std::optional<double>> value = parseDealValue(m_value->text());
    m_titleError->setVisible(title.isEmpty());
    m_titleError->setText(QStringLiteral("A deal needs a title"));
    m_valueError->setVisible(!value);
    m_valueError->setText(kDealValueError);
    if (title.isEmpty() || !value) {
        emit saveFinished();
        co_return;
    }
    DealEdit edit;
    edit.value = *value;
    edit.clearValue = !value->has_value();
    edit.primaryEmail = m_email->text().trimmed();
    if (m_close)
        edit.expectedClose = expectedCloseWire(*m_close);
    else
        edit.clearExpectedClose = m_hadClose;
    QPointer<ApiClient> api = m_api;
    m_saving = true;
    setBusy(true);
    refresh();
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        co_await repo.updateDeal(m_deal.dealId, title, edit);
        if (!self) co_return;
        m_saved = true;
        m_saving = false;
        setBusy(false);
        emit saveFinished();
        accept();
        co_return;
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const QString text = failureDetail(thrown);
        if (!self) co_return;
        m_saving = false;
        setBusy(false);
        refresh();
        showSnack(this, WriteFailure(thrown, QStringLiteral("Couldn’t save: ") + text,
                                          QStringLiteral("the changes"), QStringLiteral("sent"), true).text());
    }
    emit saveFinished();
}

QCoro::Task<bool> showEditDealSheet(QWidget* context, Deal deal, QPointer<ApiClient> api) {
    QPointer<EditDealSheet> sheet = new EditDealSheet(deal, std::move(api), context);
    return openForOutcome(sheet, &EditDealSheet::wasSaved);
}

}  // namespace kelvanto

#include "moc_deal_sheets.cpp"
