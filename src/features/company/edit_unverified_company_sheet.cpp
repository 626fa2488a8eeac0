/*
 * Shows a bottom sheet for correcting the details of a company without a register entry and sends
 * them to the watch list. The constructor wires the Save button and the Return key to save, which
 * spawns runSave; that checks the name, copies the input and hands the steps of the write to
 * runWrite. While m_saving is set, further saves and Cancel are ignored.
 * showEditUnverifiedCompanySheet opens the sheet, waits for it to finish and returns whether the
 * save went through.
 */
#include "features/company/edit_unverified_company_sheet.h"

#include "core/api/api_path.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/backend_company_repository.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelvanto {

namespace {

// The unverified company's details, as the watch list's record of it holds them.
QCoro::Task<void> sendDetails(WriteTicket ticket, QPointer<ApiClient> api, QString number, QJsonObject sent) {
    // The pointer is null when the sheet was given no company repository or the client has been
    // destroyed since. Throwing ends the step as a failure instead of a silent success.
    if (!api) throw std::runtime_error("The backend is not available.");
    const QString path = apiPath({QStringLiteral("watchlist"), number, QStringLiteral("details")});
    const QByteArray method("PUT");
    // Everything used here is a copy in the coroutine's own frame, so it stays valid across the
    // wait even if the sheet goes away.
    co_await api->write(ticket, method, path, sent);
}

// Adds a caption, a line edit and, if given, a hint to col, and returns the edit. The caption also
// serves as the accessible name, so assistive tools announce the field by it. The widgets belong
// to parent, so the caller must not delete the returned pointer.
QLineEdit* addField(QWidget* parent, QVBoxLayout* col, const QString& label, const QString& objectName,
                    const QString& text, const QString& hint) {
    using velmora::TextStyle;
    auto* title = velmora::makeLabel(label, TextStyle::labelMedium, "onSurfaceVariant", parent);
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(objectName);
    edit->setAccessibleName(label);
    edit->setMinimumHeight(40);
    // Also cuts a preset text that is longer than this.
    edit->setMaxLength(300);
    title->setBuddy(edit);
    auto* fieldCol = new QVBoxLayout();
    fieldCol->setSpacing(4);
    fieldCol->addWidget(title);
    fieldCol->addWidget(edit);
    if (!hint.isEmpty()) {
        auto* hintLabel = velmora::makeLabel(hint, TextStyle::bodySmall, "onSurfaceVariant", parent);
        hintLabel->setWordWrap(true);
        fieldCol->addWidget(hintLabel);
    }
    col->addLayout(fieldCol);
    return edit;
}

}  // namespace

// Only the name starts filled in. The sheet is not given the current values of the other three
// fields, so they start blank, and blank means unchanged.
EditUnverifiedCompanySheet::EditUnverifiedCompanySheet(CompanySheetDependencies dependencies,
                                                       QString companyName, QString companyNumber,
                                                       QWidget* context)
    : velmora::BottomSheet(context), m_deps(std::move(dependencies)), m_number(std::move(companyNumber)) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("editUnverifiedCompanySheet"));
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 4, 24, 20);
    col->setSpacing(12);
    auto* title =
        velmora::makeLabel(QStringLiteral("Edit company details"), TextStyle::titleLarge, "onSurface", body);
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    col->addWidget(title);
    auto* intro =
        velmora::makeLabel(QStringLiteral("No. ") + m_number +
                               QStringLiteral(" — this company has no Companies House registration, so "
                                              "these details are yours to correct."),
                           TextStyle::bodySmall, "onSurfaceVariant", body);
    intro->setObjectName(QStringLiteral("editIntro"));
    intro->setWordWrap(true);
    col->addWidget(intro);

    m_name = addField(body, col, QStringLiteral("Company name"), QStringLiteral("editName"), companyName, {});
    // Stays hidden until a save is tried without a name; nameError takes its being shown as the
    // sign of an error.
    m_nameError = velmora::makeLabel(QString(), TextStyle::bodySmall, "error", body);
    m_nameError->setObjectName(QStringLiteral("editNameError"));
    m_nameError->hide();
    col->insertWidget(col->count(), m_nameError);
    const QString keep = QStringLiteral("Leave blank to keep what is there");
    m_website = addField(body, col, QStringLiteral("Website"), QStringLiteral("editWebsite"), {}, keep);
    // Guides on-screen keyboards only; it does not check what is typed.
    m_website->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_jurisdiction = addField(body, col, QStringLiteral("Country / jurisdiction"),
                              QStringLiteral("editJurisdiction"), {}, keep);
    m_registryRef =
        addField(body, col, QStringLiteral("Overseas registration number"), QStringLiteral("editRegistryRef"),
                 {}, QStringLiteral("Their equivalent of a company number, if known"));

    auto* panel = new QFrame(body);
    panel->setObjectName(QStringLiteral("editMergeAdvice"));
    panel->setProperty("velmoraCard", QStringLiteral("tonal"));
    panel->setAttribute(Qt::WA_StyledBackground, true);
    auto* panelCol = new QVBoxLayout(panel);
    panelCol->setContentsMargins(12, 10, 12, 10);
    auto* advice = velmora::makeLabel(
        QStringLiteral(
            "If this is really a UK company you already hold under its proper number, don’t rename it — "
            "merge the two instead, under Admin → Duplicate companies. That keeps the registration "
            "number and moves the contacts and deals across."),
        TextStyle::bodySmall, "onSurfaceVariant", panel);
    advice->setWordWrap(true);
    panelCol->addWidget(advice);
    col->addWidget(panel);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, body);
    m_cancel->setObjectName(QStringLiteral("editCancel"));
    m_save = velmora::makeButton(QStringLiteral("Save"), velmora::ButtonKind::filled, QStringLiteral("check"),
                                 body);
    m_save->setObjectName(QStringLiteral("editSave"));
    // A child of the button and in no layout, so showing it shifts nothing; setSaving places it by
    // hand.
    m_spinner = new velmora::BusyIndicator(m_save, 16);
    m_spinner->setObjectName(QStringLiteral("editSaving"));
    m_spinner->hide();
    for (QPushButton* b : {m_cancel, m_save}) {
        // A dialog can make a push button answer Return by itself. With both settings off, Return
        // in a field saves through the returnPressed connections below and does not press a button
        // as well.
        b->setAutoDefault(false);
        b->setDefault(false);
        row->addWidget(b);
    }
    col->addLayout(row);
    setContent(body);

    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_saving) reject();
    });
    connect(m_save, &QPushButton::clicked, this, &EditUnverifiedCompanySheet::save);
    for (QLineEdit* edit : {m_name, m_website, m_jurisdiction, m_registryRef})
        connect(edit, &QLineEdit::returnPressed, this, &EditUnverifiedCompanySheet::save);
}

// Asks isHidden and not isVisible, because isVisible is also false while the sheet itself is not
// on screen.
QString EditUnverifiedCompanySheet::nameError() const {
    return m_nameError->isHidden() ? QString() : m_nameError->text();
}

void EditUnverifiedCompanySheet::showEvent(QShowEvent* event) {
    velmora::BottomSheet::showEvent(event);
    // Only the first showing moves the focus; a later one leaves the cursor where the user had it.
    if (m_focused) return;
    m_focused = true;
    m_name->setFocus();
}

// The name is sent in every request, and runSave has made sure that it is not blank. The other
// keys are left out when blank, as the hint on the fields promises: " Acme " with nothing else
// filled in gives just companyName "Acme".
QJsonObject EditUnverifiedCompanySheet::body() const {
    QJsonObject o;
    o.insert(QStringLiteral("companyName"), m_name->text().trimmed());
    const std::pair<const char*, QLineEdit*> optional[] = {
        {"website", m_website}, {"jurisdiction", m_jurisdiction}, {"registryRef", m_registryRef}};
    for (const auto& [key, edit] : optional)
        if (const QString value = edit->text().trimmed(); !value.isEmpty())
            o.insert(QLatin1String(key), value);
    return o;
}

void EditUnverifiedCompanySheet::save() {
    // Return still reaches this slot while the Save button is disabled, so the check belongs here
    // and not only on the button.
    if (m_saving) return;
    spawn(runSave(), QStringLiteral("EditUnverifiedCompanySheet"));
}

QCoro::Task<void> EditUnverifiedCompanySheet::runSave() {
    if (m_name->text().trimmed().isEmpty()) {
        m_nameError->setText(QStringLiteral("A company needs a name"));
        m_nameError->show();
        // Nothing was started, so m_saving is untouched, but the signal still tells listeners that
        // this attempt is over.
        emit saveFinished();
        co_return;
    }
    // The sheet can be destroyed while the write is awaited; after that, self is the only way to
    // tell.
    QPointer<EditUnverifiedCompanySheet> self(this);
    QPointer<ApiClient> api = m_deps.companies ? &m_deps.companies->api() : nullptr;
    m_nameError->hide();
    const QString number = m_number;
    // Taken once, before the write starts, so typing during the wait cannot change what is sent.
    const QJsonObject sent = body();
    WriteSteps steps;
    steps.show = [this] { setSaving(true); };
    // Uses copies only, unlike the other steps, which work on the sheet. It is a plain lambda that
    // calls a coroutine: sendDetails moves its arguments into its own frame and does not refer
    // back to these captures.
    steps.send = [api, number, sent](WriteTicket ticket) { return sendDetails(ticket, api, number, sent); };
    // Refused: the sheet stays open with what was typed, for another press.
    steps.takeBack = [this] { setSaving(false); };
    steps.onDone = [this] {
        // Has to be set before accept, which emits finished: the handler in
        // showEditUnverifiedCompanySheet reads wasSaved at that moment and would otherwise report
        // an unsaved sheet.
        m_saved = true;
        setSaving(false);
        accept();
    };
    steps.words.couldnt = QStringLiteral("Couldn’t save");
    // No answer in time: the changes may have been saved; the fields keep them and Save sends them
    // again, which does no harm if they did arrive.
    steps.words.what = QStringLiteral("the changes");
    steps.words.done = QStringLiteral("sent");
    steps.words.typedKept = true;
    const SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    // self is tested first, as no member may be touched once the sheet is gone. After a completed
    // write onDone has already closed the sheet, and saveFinished is not emitted.
    if (!self || outcome == WriteOutcome::done) co_return;
    // May repeat what takeBack did, which does no harm; it makes sure the buttons work again after
    // each outcome other than done.
    setSaving(false);
    emit saveFinished();
}

// The one place that changes m_saving, so that the flag, the sheet's busy state, the buttons and
// the spinner stay in step.
void EditUnverifiedCompanySheet::setSaving(bool saving) {
    m_saving = saving;
    setBusy(saving);
    m_save->setEnabled(!saving);
    m_cancel->setEnabled(!saving);
    m_save->setIcon(saving ? QIcon() : velmora::icon(QStringLiteral("check"), velmora::ColorRole::onPrimary));
    // Worked out at each start, since the button gets its real height only from the layout. A
    // button 40 high and a spinner 16 high give a top edge of 12. The icon is removed above to
    // make room.
    if (saving) m_spinner->move(12, (m_save->height() - m_spinner->sizeHint().height()) / 2);
    m_spinner->setVisible(saving);
}

// ---- Entry points ----

QCoro::Task<bool> showEditUnverifiedCompanySheet(QWidget* context, QString companyName,
                                                 QString companyNumber) {
    // Forwards to the overload below with the installed dependencies.
    co_return co_await showEditUnverifiedCompanySheet(
        context, std::move(companyName), std::move(companyNumber), CompanySheetDependencies::installed());
}

// Gives true only after a completed save; closing the sheet in another way gives false.
QCoro::Task<bool> showEditUnverifiedCompanySheet(QWidget* context, QString companyName, QString companyNumber,
                                                 CompanySheetDependencies dependencies) {
    QPointer<EditUnverifiedCompanySheet> sheet = new EditUnverifiedCompanySheet(
        std::move(dependencies), std::move(companyName), std::move(companyNumber), context);
    // Shared by the handler and this coroutine, so the answer outlives the sheet, which may be
    // gone when the wait ends.
    auto saved = std::make_shared<bool>(false);
    // Connected before open so that finished cannot be missed. The sheet is also the context
    // object, so the raw pointer is valid whenever the handler runs.
    QObject::connect(sheet.data(), &QDialog::finished, sheet.data(),
                     [saved, s = sheet.data()] { *saved = s->wasSaved(); });
    sheet->open();
    co_await velmora::dialogResult(sheet.data());
    co_return *saved;
}

}  // namespace kelvanto

#include "moc_edit_unverified_company_sheet.cpp"
