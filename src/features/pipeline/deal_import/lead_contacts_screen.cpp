#include "features/pipeline/deal_import/lead_contacts_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/widgets/name_entry_dialog.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/deal_import/lead_contact_rows.h"
#include "features/pipeline/pipeline_failure_text.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {
const QString kLeadContactsScreenSource = u"Lead contacts"_s;

QString chipLabel(const QString& filter) {
    if (filter == u"staged"_s) return u"Unmatched"_s;
    if (filter == u"matched"_s) return u"Matched"_s;
    if (filter == u"promoted"_s) return u"Promoted"_s;
    return u"All"_s;
}
}  // namespace

HelpContent LeadContactsScreen::helpContent() {
    return HelpContent{
        u"Lead contacts"_s,
        {{u"What this is"_s,
          u"People imported name-only (no email) that are waiting to become real contacts. Each row shows "
          u"the "
          u"person and the company they were matched to."_s},
         {u"Add an email"_s,
          u"A contact needs an email before it can be promoted. Look one up automatically via Hunter, or "
          u"type it "
          u"in by hand if you already know it."_s},
         {u"Promote"_s,
          u"Once a contact has an email, promote it to a real company contact — it then attaches to its "
          u"company "
          u"and appears everywhere contacts do. Remove takes a staged contact out of the queue."_s},
         {u"Filter"_s,
          u"Use the status filter to focus on contacts still needing an email, those ready to promote, or "
          u"those "
          u"already handled."_s}}};
}

const QStringList& LeadContactsScreen::filters() {
    static const QStringList all{u"all"_s, u"staged"_s, u"matched"_s, u"promoted"_s};
    return all;
}

LeadContactsScreen::LeadContactsScreen(PipelineQueueServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
    setObjectName(u"leadContactsScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_topBar = new TopBar(u"Lead contacts"_s, this);
    QToolButton* back = makeBackButton(this);
    m_topBar->setLeading(back);
    m_refresh = makeIconButton(u"refresh"_s, u"Refresh"_s, 22, m_topBar);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &LeadContactsScreen::reload);
    m_topBar->addAction(m_refresh);
    m_topBar->addAction(new HelpButton(helpContent()));
    placeOnAppBar(m_topBar);
    col->addWidget(m_topBar);

    auto* chipScroll = new QScrollArea(this);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* chipRow = new QWidget;
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(12, 8, 12, 8);
    chips->setSpacing(8);
    for (const QString& f : filters()) {
        auto* chip = new Chip(chipLabel(f), {}, true, chipRow);
        chip->setObjectName(u"filter_"_s + f);
        connect(chip, &Chip::clicked, this, [this, f] { setFilter(f); });
        chips->addWidget(chip);
        m_chips.append(chip);
    }
    chips->addStretch(1);
    chipScroll->setWidget(chipRow);
    chipScroll->setFixedHeight(chipRow->sizeHint().height() + 4);
    col->addWidget(chipScroll);
    col->addWidget(makeDivider(this));
    m_view = new StateView(this);
    col->addWidget(m_view, 1);

    m_model = new LeadContactsModel(this);
    m_list = new QListView(this);
    m_list->setObjectName(u"leadContactList"_s);
    m_list->setModel(m_model);
    m_delegate = new LeadContactDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    StateView::keepAlive(m_list);
    connect(m_delegate, &LeadContactDelegate::rowClicked, this, [this](int row) {
        const QList<LeadContact>& shownNow = m_model->contacts();
        if (row < 0 || row >= shownNow.size() || shownNow[row].isPromoted()) return;
        editEmail(shownNow[row]);
    });
    connect(m_delegate, &LeadContactDelegate::trailingClicked, this, [this](int row, QPoint at) {
        const QList<LeadContact>& shownNow = m_model->contacts();
        if (row < 0 || row >= shownNow.size()) return;
        if (shownNow[row].isPromoted())
            remove(shownNow[row]);
        else
            openMenu(row, at);
    });
    render();
}

void LeadContactsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &LeadContactsScreen::reload);
}

QList<LeadContact> LeadContactsScreen::shown() const {
    if (m_filter == u"all"_s) return m_contacts;
    QList<LeadContact> out;
    for (const LeadContact& c : m_contacts)
        if (c.status == m_filter) out.append(c);
    return out;
}

void LeadContactsScreen::setFilter(const QString& filter) {
    if (!filters().contains(filter)) return;
    m_filter = filter;
    render();
}

void LeadContactsScreen::reload() {
    spawn(load(), kLeadContactsScreenSource);
}

QMenu* LeadContactsScreen::openMenu(int row, QPoint at) {
    const QList<LeadContact>& shownNow = m_model->contacts();
    if (row < 0 || row >= shownNow.size() || shownNow[row].isPromoted()) return nullptr;
    const LeadContact contact = shownNow[row];
    QMenu* menu = makeLeadContactMenu(contact, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    connect(menu, &QMenu::triggered, this,
            [this, contact](QAction* action) { runMenuChoice(contact, action->data().toString()); });
    menu->popup(at);
    return menu;
}

void LeadContactsScreen::runMenuChoice(const LeadContact& contact, const QString& value) {
    if (value == u"find"_s) return findEmail(contact);
    if (value == u"email"_s) return editEmail(contact);
    if (value == u"contact"_s && contact.email) return openContact(this, *contact.email);
    if (value == u"company"_s && contact.companyNumber) return openCompany(this, *contact.companyNumber);
    if (value == u"promote"_s) return promote(contact);
    if (value == u"delete"_s) return remove(contact);
}

void LeadContactsScreen::editEmail(const LeadContact& contact) {
    spawn(runEditEmail(contact), kLeadContactsScreenSource);
}
void LeadContactsScreen::findEmail(const LeadContact& contact) {
    spawn(runFindEmail(contact), kLeadContactsScreenSource);
}
void LeadContactsScreen::promote(const LeadContact& contact) {
    spawn(runPromote(contact), kLeadContactsScreenSource);
}
void LeadContactsScreen::remove(const LeadContact& contact) {
    spawn(runRemove(contact), kLeadContactsScreenSource);
}

QCoro::Task<void> LeadContactsScreen::load() {
    QPointer<LeadContactsScreen> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_services.api;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        const QList<LeadContact> contacts = co_await repo.leadContacts();
        if (!self) co_return;
        if (generation == m_generation) {
            m_contacts = contacts;
            m_loading = false;
            render();
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        if (generation == m_generation) {
            m_error = failure;
            m_loading = false;
            render();
        }
    }
    emit loadFinished();
}

QCoro::Task<void> LeadContactsScreen::runEditEmail(LeadContact contact) {
    QPointer<LeadContactsScreen> self(this);
    NameEntryTexts texts;
    texts.title = contact.displayName();
    texts.note = contact.companyName.value_or(QString());
    texts.fieldLabel = u"Email"_s;
    texts.confirmLabel = u"Save"_s;
    texts.dialogName = u"leadEmailDialog"_s;
    texts.fieldName = u"leadEmailField"_s;
    texts.cancelName = u"leadEmailCancel"_s;
    texts.confirmName = u"leadEmailSave"_s;
    texts.startText = contact.email.value_or(QString());
    const std::optional<QString> answer = co_await askName(this, texts);
    if (!self) co_return;
    if (!answer) {
        emit actionFinished();
        co_return;
    }
    const QString trimmed = answer->trimmed();
    // An address left blank clears the one on record.
    const std::optional<QString> email = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    QPointer<ApiClient> api = m_services.api;
    std::optional<QString> failure;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        co_await repo.setLeadContactEmail(contact.leadContactId, email);
    } catch (...) {
        failure = pipelineFailureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure)
        showSnack(this, u"Couldn’t save email: "_s + *failure);
    else
        reload();
    emit actionFinished();
}

QCoro::Task<void> LeadContactsScreen::runPromote(LeadContact contact) {
    QPointer<LeadContactsScreen> self(this);
    QPointer<ApiClient> api = m_services.api;
    std::optional<QString> failure;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        co_await repo.promoteLeadContact(contact.leadContactId);
    } catch (...) {
        failure = withoutExceptionWord(pipelineFailureText(std::current_exception()));
    }
    if (!self) co_return;
    if (failure) {
        showSnack(this, *failure);
    } else {
        showSnack(this, contact.displayName() + u" promoted to a contact."_s);
        reload();
    }
    emit actionFinished();
}

QCoro::Task<void> LeadContactsScreen::runRemove(LeadContact contact) {
    QPointer<LeadContactsScreen> self(this);
    QPointer<ApiClient> api = m_services.api;
    std::optional<QString> failure;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        co_await repo.deleteLeadContact(contact.leadContactId);
    } catch (...) {
        failure = pipelineFailureText(std::current_exception());
    }
    if (!self) co_return;
    if (failure)
        showSnack(this, u"Couldn’t delete: "_s + *failure);
    else
        reload();
    emit actionFinished();
}

void LeadContactsScreen::render() {
    m_refresh->setEnabled(!m_loading);
    for (int i = 0; i < m_chips.size(); ++i) {
        const QString& f = filters()[i];
        const qsizetype count = f == u"all"_s
                                    ? m_contacts.size()
                                    : std::count_if(m_contacts.begin(), m_contacts.end(),
                                                    [&](const LeadContact& c) { return c.status == f; });
        m_chips[i]->setText(chipLabel(f) + u" ("_s + QString::number(count) + u")"_s);
        m_chips[i]->setChecked(f == m_filter);
    }
    if (m_loading) return m_view->showLoading();
    if (m_error) return m_view->showError(m_error, [this] { reload(); });
    const QList<LeadContact> visible = shown();
    if (visible.isEmpty()) {
        QLabel* empty = makeLabel(u"No lead contacts here."_s, TextStyle::bodyMedium, "onSurfaceVariant");
        empty->setObjectName(u"leadContactsEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        return m_view->showEmpty(empty);
    }
    if (m_model->contacts() != visible) m_model->setContacts(visible);
    if (m_view->currentWidget() != m_list) m_view->showContent(m_list);
}

}  // namespace kelvanto

#include "moc_lead_contacts_screen.cpp"
