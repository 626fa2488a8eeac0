#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/widgets/date_time_pickers.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_page/deal_page_dialogs.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "features/pipeline/pipeline_failure_text.h"
#include "velmora_design/dialog_wait.h"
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

QLineEdit* addField(QWidget* parent, QVBoxLayout* col, const QString& label, const QString& name,
                    const QString& text, QWidget* prefix = nullptr) {
    col->addWidget(makeLabel(label, TextStyle::labelMedium, "onSurfaceVariant", parent));
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setText(text);
    if (prefix) {
        auto* row = new QHBoxLayout();
        row->setSpacing(6);
        row->addWidget(prefix);
        row->addWidget(edit, 1);
        col->addLayout(row);
    } else {
        col->addWidget(edit);
    }
    return edit;
}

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
    QLabel* title = makeLabel(QStringLiteral("Edit deal"), TextStyle::titleLarge, "onSurface", body);
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    col->addWidget(title);
    auto* company = new QHBoxLayout();
    company->addWidget(new IconLabel(QStringLiteral("business"), 14, ColorRole::onSurfaceVariant, body));
    company->addWidget(makeLabel(deal.companyDisplay(), TextStyle::bodySmall, "onSurfaceVariant", body), 1);
    col->addLayout(company);
    col->addSpacing(6);

    m_title = addField(body, col, QStringLiteral("Deal title"), QStringLiteral("editTitle"), deal.title);
    m_titleError = errorLabel(body, QStringLiteral("editTitleError"));
    col->addWidget(m_titleError);
    // The exact value, so saving the title alone writes back what was there.
    const QString value =
        deal.value ? QLocale::c().toString(*deal.value, 'f', QLocale::FloatingPointShortest) : QString();
    m_value = addField(body, col, QStringLiteral("Value (£)"), QStringLiteral("editValue"), value,
                       makeLabel(QStringLiteral("£ "), TextStyle::bodyLarge, "onSurfaceVariant", body));
    m_value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_valueError = errorLabel(body, QStringLiteral("editValueError"));
    col->addWidget(m_valueError);
    col->addWidget(makeLabel(QStringLiteral("Leave blank for no value"), TextStyle::bodySmall,
                             "onSurfaceVariant", body));
    m_email = addField(body, col, QStringLiteral("Primary contact email"), QStringLiteral("editEmail"),
                       deal.primaryEmail.value_or(QString()));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);

    col->addWidget(
        makeLabel(QStringLiteral("Expected close"), TextStyle::labelMedium, "onSurfaceVariant", body));
    auto* closeRow = new QHBoxLayout();
    m_closeBox = makeButton(QString(), ButtonKind::outlined, QStringLiteral("event"), body);
    m_closeBox->setObjectName(QStringLiteral("editClose"));
    m_clearClose = makeButton(QStringLiteral("Clear"), ButtonKind::text, QStringLiteral("close"), body);
    m_clearClose->setObjectName(QStringLiteral("editClearClose"));
    m_clearClose->setToolTip(QStringLiteral("Clear"));
    closeRow->addWidget(m_closeBox, 1);
    closeRow->addWidget(m_clearClose);
    col->addLayout(closeRow);
    connect(m_closeBox, &QPushButton::clicked, this, &EditDealSheet::pickClose);
    connect(m_clearClose, &QPushButton::clicked, this, &EditDealSheet::clearClose);

    auto* row = new QHBoxLayout();
    row->addStretch();
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, body);
    m_cancel->setObjectName(QStringLiteral("editCancel"));
    m_save = makeButton(QStringLiteral("Save"), ButtonKind::filled, QStringLiteral("check"), body);
    m_save->setObjectName(QStringLiteral("editSave"));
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
    m_closeBox->setText(m_close ? formatDate(*m_close) : QStringLiteral("Not set"));
    m_clearClose->setVisible(m_close.has_value());
    m_save->setEnabled(!m_saving);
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
        const QString text = pipelineFailureText(std::current_exception());
        if (!self) co_return;
        m_saving = false;
        setBusy(false);
        refresh();
        showSnack(this, QStringLiteral("Couldn’t save: ") + text);
    }
    emit saveFinished();
}

QCoro::Task<bool> showEditDealSheet(QWidget* context, Deal deal, QPointer<ApiClient> api) {
    QPointer<EditDealSheet> sheet = new EditDealSheet(deal, std::move(api), context);
    auto saved = std::make_shared<bool>(false);
    QObject::connect(sheet.data(), &QDialog::finished, sheet.data(),
                     [saved, s = sheet.data()] { *saved = s->wasSaved(); });
    sheet->open();
    co_await dialogResult(sheet.data());
    co_return *saved;
}

}  // namespace kelvanto

#include "moc_deal_sheets.cpp"
