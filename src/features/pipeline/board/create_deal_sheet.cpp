/*
 * Runs the "New deal" sheet, which has two faces: a searchable company list and, once a company is
 * chosen, the form for the deal. m_chosen decides which one shows, and refresh() redraws both from
 * the sheet's state, so code that changes that state calls it afterwards. Companies and stages
 * load in separate coroutines that recheck the sheet after waiting. save() leads to runSave(),
 * which checks the input, sends through runWrite() and, when no answer came, remembers the company
 * and title so that the next press looks for the deal first.
 */
#include "features/pipeline/board/create_deal_sheet.h"

#include "core/api/api_client.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/register_texts.h"
#include "core/util/plural.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_page/deal_page_dialogs.h"
#include "features/pipeline/pipeline_pages.h"
#include "velmora_design/busy_button.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/sheet_form.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace kelvanto {

namespace {

// Creates the deal, unless an earlier send of it that went unanswered is found among the company's
// deals (`lookFirst`).
QCoro::Task<void> createDealUnlessArrived(WriteTicket ticket, QPointer<ApiClient> api, bool lookFirst,
                                          QString number, QString title, NewDealOptions options) {
    // The arguments are taken by value, so they stay valid across the waits even if the sheet
    // closes. An exception thrown here reaches whoever awaits the task.
    if (!api) throw std::runtime_error("No connection to the server");
    PipelineRepository repo(*api);
    if (lookFirst) {
        const QList<Deal> deals = co_await repo.dealsForCompany(number);
        // The title has to match exactly, capitals included; the company is already settled by the
        // query. Finding it returns normally, just as after a fresh create, so the caller goes on
        // as if this send had made the deal.
        if (std::any_of(deals.cbegin(), deals.cend(), [&](const Deal& d) { return d.title == title; }))
            co_return;
    }
    (void)co_await repo.createDeal(ticket, number, title, options);
}

}  // namespace

using namespace velmora;

namespace {
const QString kCreateDealSheetSource = QStringLiteral("New deal");
// Upper limit on the rows filterCompanies() returns, however many companies match.
constexpr int kMaxListed = 30;

QString contactName(const CompanyContactRow& c) {
    // The outer trim removes the joining space when one of the names is missing: "Ann" with no
    // last name gives "Ann " and then "Ann". With both missing only the space is left, which trims
    // to nothing, and the email stands in.
    const QString joined = c.firstName.value_or(QString()).trimmed() + QLatin1Char(' ') +
                           c.lastName.value_or(QString()).trimmed();
    const QString name = joined.trimmed();
    return name.isEmpty() ? c.email : name;
}
}  // namespace

// Keeps the order of the given list and stops at the limit. With 100 companies a blank search
// gives the first 30, while a search that fits 12 of them gives those 12. The search is trimmed
// and both sides are lowered, so " BAKER " finds a name containing "Baker". The company number is
// searched in the same way.
QList<CompanyWithContacts> filterCompanies(const QList<CompanyWithContacts>& companies,
                                           const QString& search) {
    const QString text = search.trimmed().toLower();
    QList<CompanyWithContacts> out;
    for (const CompanyWithContacts& c : companies) {
        if (out.size() >= kMaxListed) break;
        if (text.isEmpty() || c.displayName().toLower().contains(text) ||
            c.companyNumber.toLower().contains(text))
            out.append(c);
    }
    return out;
}

CreateDealSheet::CreateDealSheet(CreateDealDependencies dependencies, QList<PipelineStage> stages,
                                 std::optional<QString> initialNumber, std::optional<QString> initialName,
                                 QWidget* context)
    : BottomSheet(context),
      m_deps(std::move(dependencies)),
      m_stages(std::move(stages)),
      m_initialNumber(std::move(initialNumber)),
      m_initialName(std::move(initialName)) {
    setObjectName(QStringLiteral("createDealSheet"));
    setMaxHeightFraction(0.85);
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 16, 24, 24);
    col->setSpacing(8);
    col->addWidget(makeSheetTitle(QStringLiteral("New deal"), body));

    m_pickBox = new QWidget(body);
    auto* pick = new QVBoxLayout(m_pickBox);
    pick->setContentsMargins(0, 0, 0, 0);
    pick->addWidget(
        makeLabel(QStringLiteral("Company"), TextStyle::labelMedium, "onSurfaceVariant", m_pickBox));
    m_search = new QLineEdit(m_pickBox);
    m_search->setObjectName(QStringLiteral("companySearch"));
    m_search->setPlaceholderText(QStringLiteral("Search company or number"));
    m_search->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    // Typing filters the companies already held in m_companies; it sends no request.
    connect(m_search, &QLineEdit::textChanged, this, &CreateDealSheet::fillList);
    pick->addWidget(m_search);
    m_list = new QListWidget(m_pickBox);
    m_list->setObjectName(QStringLiteral("companyList"));
    m_list->setMinimumHeight(220);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        // The row carries only the company number, so the full entry with its contacts is looked
        // up in m_companies. The first entry with that number is taken.
        const QString number = item->data(Qt::UserRole).toString();
        for (const CompanyWithContacts& c : m_companies)
            if (c.companyNumber == number) return choose(c);
    });
    pick->addWidget(m_list);
    m_listMessage = makeLabel(QString(), TextStyle::bodyMedium, "onSurfaceVariant", m_pickBox);
    m_listMessage->setObjectName(QStringLiteral("companyListMessage"));
    m_listMessage->setWordWrap(true);
    m_listMessage->setAlignment(Qt::AlignCenter);
    pick->addWidget(m_listMessage);
    m_retry = makeButton(QStringLiteral("Retry"), ButtonKind::outlined, {}, m_pickBox);
    m_retry->setObjectName(QStringLiteral("companyRetry"));
    connect(m_retry, &QPushButton::clicked, this, &CreateDealSheet::reload);
    pick->addWidget(m_retry, 0, Qt::AlignCenter);
    col->addWidget(m_pickBox);

    m_formBox = new QWidget(body);
    auto* form = new QVBoxLayout(m_formBox);
    form->setContentsMargins(0, 0, 0, 0);
    form->setSpacing(6);
    auto* companyRow = new QHBoxLayout();
    companyRow->addWidget(new IconLabel(QStringLiteral("business"), 20, ColorRole::primary, m_formBox));
    auto* names = new QVBoxLayout();
    m_companyName = makeLabel(QString(), TextStyle::titleSmall, nullptr, m_formBox);
    m_companyName->setObjectName(QStringLiteral("chosenCompany"));
    m_companyNumber = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", m_formBox);
    names->addWidget(m_companyName);
    names->addWidget(m_companyNumber);
    companyRow->addLayout(names, 1);
    QPushButton* changeButton = makeButton(QStringLiteral("Change"), ButtonKind::text, {}, m_formBox);
    changeButton->setObjectName(QStringLiteral("changeCompany"));
    connect(changeButton, &QPushButton::clicked, this, &CreateDealSheet::change);
    companyRow->addWidget(changeButton);
    form->addLayout(companyRow);
    const SheetRow<QComboBox> contactRow =
        dropDownRow(QStringLiteral("Primary contact"), QStringLiteral("primaryContact"), m_formBox);
    m_contactBox = contactRow.box;
    m_contact = contactRow.field;
    form->addWidget(m_contactBox);
    const SheetRow<QLineEdit> titleRow =
        textRow(QStringLiteral("Deal title"), QStringLiteral("dealTitle"), m_formBox);
    m_title = titleRow.field;
    form->addWidget(titleRow.box);
    const SheetRow<QLineEdit> valueRow =
        textRow(QStringLiteral("Value (£)"), QStringLiteral("dealValue"), m_formBox, QStringLiteral("£ "));
    m_value = valueRow.field;
    m_value->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    form->addWidget(valueRow.box);
    m_valueError = makeLabel(QString(), TextStyle::bodySmall, "error", m_formBox);
    m_valueError->setObjectName(QStringLiteral("dealValueError"));
    m_valueError->hide();
    form->addWidget(m_valueError);
    const SheetRow<QComboBox> stageRow =
        dropDownRow(QStringLiteral("Stage"), QStringLiteral("dealStage"), m_formBox);
    m_stage = stageRow.field;
    // The stage id travels as the item's data, and runSave() reads it back from there; the visible
    // name is used only in the message after creating.
    for (const PipelineStage& s : m_stages) m_stage->addItem(s.name, s.stageId);
    form->addWidget(stageRow.box);
    col->addWidget(m_formBox);

    // A way out beside the action, as every other sheet offers.
    auto* actions = new QHBoxLayout();
    actions->addStretch();
    m_cancel = makeButton(QStringLiteral("Cancel"), ButtonKind::text, {}, body);
    m_cancel->setObjectName(QStringLiteral("createDealCancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // While a save is running the button does nothing, so the sheet cannot be cancelled from
        // here in the middle of a send.
        if (!m_saving) reject();
    });
    m_create = makeSheetAction(QStringLiteral("Create deal"), QStringLiteral("createDealButton"), body);
    connect(m_create, &QPushButton::clicked, this, &CreateDealSheet::save);
    for (QPushButton* b : {m_cancel, m_create}) {
        // In a dialog, an auto-default button is pressed by Enter. Turning that off keeps Enter in
        // the search or title field from cancelling the sheet or creating a deal.
        b->setAutoDefault(false);
        actions->addWidget(b);
    }
    col->addLayout(actions);
    setContent(body);
    // Has to come last: refresh() touches widgets from both boxes as well as the create button, so
    // they must all exist by now.
    refresh();
}

void CreateDealSheet::setStagesLoading() {
    m_stage->clear();
    m_stage->setPlaceholderText(QStringLiteral("Loading stages…"));
    // The placeholder shows only while no item is current. In that state runSave() sends no stage
    // id.
    m_stage->setCurrentIndex(-1);
}

// No list means that loading failed, which differs from a list that is empty. On failure m_stages
// keeps what it held, the box says so, and a deal can still be created without a stage.
void CreateDealSheet::setStages(const std::optional<QList<PipelineStage>>& stages) {
    m_stage->clear();
    if (!stages) {
        m_stage->setPlaceholderText(QStringLiteral("Couldn’t load stages"));
        m_stage->setCurrentIndex(-1);
        return;
    }
    m_stages = *stages;
    // Cleared before the items are added: while a placeholder is set, QComboBox does not make the
    // first added item current, and no stage would be selected.
    m_stage->setPlaceholderText(QString());
    for (const PipelineStage& s : m_stages) m_stage->addItem(s.name, s.stageId);
}

void CreateDealSheet::loadStages() {
    setStagesLoading();
    spawn(fetchStages(), kCreateDealSheetSource);
}

// A missing client and a failed request end the same way, as an empty result passed to
// setStages(). That call stands outside the try block, so it runs once whichever way the request
// went.
QCoro::Task<void> CreateDealSheet::fetchStages() {
    QPointer<CreateDealSheet> self(this);
    QPointer<ApiClient> api = m_deps.api;
    std::optional<QList<PipelineStage>> stages;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        stages = co_await repo.stages();
    } catch (...) {
        stages.reset();
    }
    if (self) setStages(stages);
}

void CreateDealSheet::firstShown() {
    reload();
}

QString CreateDealSheet::valueError() const {
    // isHidden() tells whether the label itself was hidden. isVisible() would also be false while
    // the sheet is not on screen, and an error would then be missed.
    return m_valueError->isHidden() ? QString() : m_valueError->text();
}

void CreateDealSheet::reload() {
    spawn(loadCompanies(), kCreateDealSheetSource);
}

QCoro::Task<void> CreateDealSheet::loadCompanies() {
    QPointer<CreateDealSheet> self(this);
    // Both are set before refresh(), so a retry takes down the old error and its button and shows
    // the loading text while the request runs.
    m_loading = true;
    m_error = nullptr;
    refresh();
    QPointer<ContactListsRepository> repo = m_deps.contactLists;
    try {
        if (!repo) throw std::runtime_error("No connection to the server");
        QList<CompanyWithContacts> companies = co_await repo->companiesWithContacts();
        // The answer is held in a local until this check, because m_companies is gone if the sheet
        // was destroyed during the wait.
        if (!self) co_return;
        m_companies = companies;
        m_loading = false;
        // A company given at opening is chosen as soon as the list arrives, unless the user has
        // already picked one.
        if (m_initialNumber && !m_chosen) {
            std::optional<CompanyWithContacts> found;
            for (const CompanyWithContacts& c : m_companies)
                if (c.companyNumber == *m_initialNumber) {
                    found = c;
                    break;
                }
            if (!found) {
                // A company with no contacts held can still have a deal started for it.
                CompanyWithContacts placeholder;
                // Only the number and the name given at opening are filled in. The contact list
                // stays empty, so refresh() hides the contact box and the deal goes out without a
                // primary contact.
                placeholder.companyNumber = *m_initialNumber;
                placeholder.companyName = m_initialName;
                found = placeholder;
            }
            choose(*found);
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        // Keeping the exception lets fillList() word the message when it draws. Companies from an
        // earlier load are not cleared, but the list stays hidden while an error is held.
        m_error = failure;
        m_loading = false;
    }
    refresh();
    // Emitted after success and failure alike, so a listener has to look at the state to tell them
    // apart.
    emit companiesLoaded();
}

void CreateDealSheet::choose(const CompanyWithContacts& company) {
    m_chosen = company;
    // The contacts of the company chosen before are removed first, so that an email of one company
    // cannot go out with a deal for another. Each item carries the email that runSave() reads.
    m_contact->clear();
    for (const CompanyContactRow& c : company.contacts)
        m_contact->addItem(contactName(c) + QStringLiteral(" · ") + c.email, c.email);
    // Register names come in capitals; a title is typed in ordinary case.
    if (m_title->text().trimmed().isEmpty()) m_title->setText(readableCompanyName(company.displayName()));
    refresh();
}

// Goes back to the company list. The title, value and stage are left as entered, so they are there
// again once another company is chosen.
void CreateDealSheet::change() {
    m_chosen.reset();
    m_contact->clear();
    refresh();
}

void CreateDealSheet::refresh() {
    // Exactly one of the two boxes is visible at a time, depending on whether a company is chosen.
    m_pickBox->setVisible(!m_chosen);
    m_formBox->setVisible(m_chosen.has_value());
    if (m_chosen) {
        m_companyName->setText(m_chosen->displayName());
        m_companyNumber->setText(QStringLiteral("No. ") + m_chosen->companyNumber);
        m_contactBox->setVisible(!m_chosen->contacts.isEmpty());
    }
    // While saving, a small spinner takes the place of the label.
    velmora::setButtonBusy(m_create, m_saving);
    // During a save the enabled state is left to setButtonBusy(). Otherwise the button can be
    // pressed only with a company chosen; a blank title is caught later, in runSave().
    if (!m_saving) m_create->setEnabled(m_chosen.has_value());
    fillList();
}

void CreateDealSheet::fillList() {
    m_list->clear();
    // Retry is offered only after a failure, not while a new attempt is under way.
    m_retry->setVisible(!m_loading && m_error);
    if (m_loading || m_error) {
        m_list->hide();
        m_listMessage->setText(m_loading ? QStringLiteral("Loading…") : errorText(m_error));
        m_listMessage->show();
        return;
    }
    m_list->show();
    m_listMessage->hide();
    for (const CompanyWithContacts& c : filterCompanies(m_companies, m_search->text())) {
        const qsizetype n = c.contacts.size();
        auto* item = new QListWidgetItem(c.displayName() + QLatin1Char('\n') + QStringLiteral("No. ") +
                                         c.companyNumber + QStringLiteral(" · ") +
                                         countOf(n, u"contact", u"contacts"));
        // The click handler finds the company again by this number, so it must be the same value
        // that m_companies holds.
        item->setData(Qt::UserRole, c.companyNumber);
        m_list->addItem(item);
    }
}

void CreateDealSheet::save() {
    if (m_saving) return;
    spawn(runSave(), kCreateDealSheetSource);
}

// Checks the input, sends the deal and puts the sheet back in order. Each way out on which the
// sheet still exists emits saveFinished(), including the two that send nothing, so a listener can
// count on one signal for each run.
QCoro::Task<void> CreateDealSheet::runSave() {
    QPointer<CreateDealSheet> self(this);
    const QString title = m_title->text().trimmed();
    if (!m_chosen || title.isEmpty()) {
        showSnack(this, QStringLiteral("Pick a company and enter a title."));
        emit saveFinished();
        co_return;
    }
    // There are two layers: an empty outer value means the text was not accepted and the error
    // shows, while the inner one is passed on as it is and may itself be empty, for a deal without
    // a value.
    const std::optional<std::optional<double>> value = parseDealValue(m_value->text());
    m_valueError->setText(kDealValueError);
    // Set on each attempt, so an error left from the last press disappears once the value is
    // accepted.
    m_valueError->setVisible(!value);
    if (!value) {
        emit saveFinished();
        co_return;
    }
    NewDealOptions options;
    options.value = *value;
    // With nothing selected the option stays unset and no id is made up. The same holds for the
    // contact below.
    if (m_stage->currentIndex() >= 0) options.stageId = m_stage->currentData().toLongLong();
    if (m_contact->currentIndex() >= 0) options.primaryEmail = m_contact->currentData().toString();
    const QString number = m_chosen->companyNumber;
    const std::pair<QString, QString> key{number, title};
    // Sent before without an answer: it is looked for among the company's deals first.
    const bool lookFirst = m_maybeCreated == key;
    QPointer<CreateDealSheet> sheet(this);
    WriteSteps steps;
    steps.show = [sheet] {
        if (!sheet) return;
        // refresh() reads m_saving, so the flag is set before it is called.
        sheet->m_saving = true;
        sheet->setBusy(true);
        sheet->refresh();
    };
    steps.send = [api = m_deps.api, lookFirst, number, title, options](WriteTicket ticket) {
        return createDealUnlessArrived(ticket, api, lookFirst, number, title, options);
    };
    steps.onDone = [sheet, title] {
        if (!sheet) return;
        // Recorded as soon as the deal is made, since showCreateDealSheet() takes its answer from
        // the sheet through wasCreated().
        sheet->m_created = true;
        // What the sheet said of an unanswered send no longer holds: none of it goes on below.
        if (auto* own = sheet->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) own->clear();
        // Say where the deal went: a new deal lands at the foot of its stage, often out of view.
        const QString stage = sheet->m_stage->currentIndex() >= 0 ? sheet->m_stage->currentText() : QString();
        // Shown on the parent where there is one, because the sheet closes right after and would
        // take the message with it.
        showSnack(sheet->parentWidget() ? sheet->parentWidget() : sheet.data(),
                  stage.isEmpty() ? QStringLiteral("Deal “%1” created.").arg(title)
                                  : QStringLiteral("Deal “%1” created in %2.").arg(title, stage));
    };
    // Refused or left unanswered, the sheet and what was typed stay.
    steps.words = WriteWords{QStringLiteral("Couldn’t create"), QStringLiteral("the deal"),
                             QStringLiteral("sent"), true};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    // Cleared whatever the result, so that the refresh() after a failure gives the button its
    // label back and lets it be pressed again.
    m_saving = false;
    setBusy(false);
    if (outcome == WriteOutcome::done) {
        // The deal is known to exist now, so there is nothing left to look for.
        m_maybeCreated.reset();
        emit saveFinished();
        accept();
        co_return;
    }
    // Left unanswered, the next press looks for the deal before sending it again.
    if (outcome == WriteOutcome::unanswered) m_maybeCreated = key;
    refresh();
    emit saveFinished();
}

QCoro::Task<bool> showCreateDealSheet(QWidget* context, CreateDealDependencies dependencies,
                                      QList<PipelineStage> stages,
                                      std::optional<QString> initialCompanyNumber,
                                      std::optional<QString> initialCompanyName) {
    QPointer<CreateDealSheet> sheet =
        new CreateDealSheet(std::move(dependencies), std::move(stages), std::move(initialCompanyNumber),
                            std::move(initialCompanyName), context);
    return openForOutcome(sheet, &CreateDealSheet::wasCreated);
}

}  // namespace kelvanto

#include "moc_create_deal_sheet.cpp"
