#include "features/groups/add_companies_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/mnemonic.h"
#include "core/util/plural.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/write_runner.h"
#include "features/groups/data/group_writes.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/groups/new_group_dialog.h"
#include "features/groups/widgets/company_row_delegate.h"
#include "features/watchlist/data/watchlist_filter.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace kelvanto {

namespace {

constexpr int kNumberRole = CompanyRowDelegate::kNumberRole;
constexpr int kSubtitleRole = CompanyRowDelegate::kSubtitleRole;

QString companiesText(qsizetype n) {
    return countOf(n, u"company", u"companies");
}

}  // namespace

const HelpContent& AddCompaniesScreen::helpContent() {
    static const HelpContent content{
        QStringLiteral("Add companies to a group"),
        {
            {QStringLiteral("Adding in bulk"),
             QStringLiteral(
                 "Search by company name or number (or use the A–Z chips) to find companies, tick the "
                 "ones you want, then tap “Add”. Your ticks are kept as you search different terms, so "
                 "you can build up a selection across several searches before adding them all at once.")},
            {QStringLiteral("Add-only"),
             QStringLiteral(
                 "This screen only ADDS companies to the group — it never removes any. Companies already "
                 "in the group show as “Added”. To take a company out of a group, use that company’s ⋮ "
                 "menu.")},
            {QStringLiteral("New group"),
             QStringLiteral(
                 "Tap “New group…” to create a group and add the selected companies straight into it.")},
        }};
    return content;
}

AddCompaniesScreen::AddCompaniesScreen(QList<WatchedCompany> companies, Group target,
                                       OracleMirroredGroupRepository& groups, QWidget* parent)
    : QWidget(parent), m_companies(std::move(companies)), m_target(std::move(target)), m_groups(groups) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("addCompaniesScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    m_existing = QSet<QString>(m_target.companyNumbers.cbegin(), m_target.companyNumbers.cend());
    const QSet<QString> letterSet = WatchlistFilter::availableLetters(m_companies);
    m_letters = QStringList(letterSet.cbegin(), letterSet.cend());
    std::sort(m_letters.begin(), m_letters.end());

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // Top bar: back, the title cut with an ellipsis, "New group" and help.
    auto* bar = new TopBar(title(), this);
    m_back = velmora::makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 22, bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    bar->setLeading(m_back);
    if (auto* builtIn = bar->findChild<QLabel*>(QStringLiteral("topBarTitle"))) {
        m_title = new velmora::ElidedLabel(title(), bar);
        m_title->setObjectName(QStringLiteral("addCompaniesTitle"));
        velmora::setTextStyle(m_title, TextStyle::titleLarge);
        if (QLayoutItem* replaced = bar->layout()->replaceWidget(builtIn, m_title)) delete replaced;
        builtIn->hide();
    }
    m_newGroup = velmora::makeButton(QStringLiteral("New group"), velmora::ButtonKind::text,
                                     QStringLiteral("create_new_folder"), bar);
    m_newGroup->setObjectName(QStringLiteral("newGroupButton"));
    m_newGroup->setAutoDefault(false);
    bar->addAction(m_newGroup);
    bar->addAction(new HelpButton(helpContent(), bar));
    col->addWidget(bar);

    auto* page = new QWidget(this);
    auto* body = new QVBoxLayout(page);
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(8);
    col->addWidget(page, 1);

    m_search = new QLineEdit(page);
    m_search->setObjectName(QStringLiteral("addCompaniesSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search watched companies"));
    m_search->setAccessibleName(QStringLiteral("Search watched companies"));
    m_search->addAction(velmora::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(44);
    body->addWidget(m_search);

    // The A–Z chips, scrolling sideways.
    m_letterRow = new QScrollArea(page);
    m_letterRow->setObjectName(QStringLiteral("letterRow"));
    m_letterRow->setFrameShape(QFrame::NoFrame);
    m_letterRow->setWidgetResizable(true);
    m_letterRow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_letterRow->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* chips = new QWidget(m_letterRow);
    chips->setObjectName(QStringLiteral("letterChips"));
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 4, 0, 4);
    chipRow->setSpacing(6);
    auto addChip = [&](const QString& text, const std::optional<QString>& letter) {
        auto* chip = new velmora::Chip(text, {}, true, chips);
        chip->setObjectName(letter ? QStringLiteral("letterChip_") + *letter
                                   : QStringLiteral("letterChipAll"));
        chip->setProperty("letter", letter ? *letter : QString());
        connect(chip, &QPushButton::clicked, this, [this, letter] {
            if (!letter)
                chooseLetter(std::nullopt);
            else
                chooseLetter(m_letter == letter ? std::nullopt : letter);
        });
        chipRow->addWidget(chip);
        m_chips.append(chip);
    };
    addChip(QStringLiteral("All"), std::nullopt);
    for (const QString& letter : std::as_const(m_letters)) addChip(letter, letter);
    chipRow->addStretch();
    m_letterRow->setWidget(chips);
    m_letterRow->setFixedHeight(chips->sizeHint().height() + 14);
    body->addWidget(m_letterRow);

    // "n selected" and "Select all (n)" / "Clear these".
    auto* selectionRow = new QHBoxLayout();
    m_selectionLabel = velmora::makeLabel(QString(), TextStyle::labelLarge, "onSurfaceVariant", page);
    m_selectionLabel->setObjectName(QStringLiteral("selectionCount"));
    m_selectAll = velmora::makeButton(QString(), velmora::ButtonKind::text, {}, page);
    m_selectAll->setObjectName(QStringLiteral("selectAllButton"));
    m_selectAll->setAutoDefault(false);
    selectionRow->addWidget(m_selectionLabel, 1);
    selectionRow->addWidget(m_selectAll);
    body->addLayout(selectionRow);
    body->addWidget(velmora::makeDivider(page));

    m_body = new QStackedWidget(page);
    m_list = new QListWidget(m_body);
    m_list->setObjectName(QStringLiteral("addCompaniesList"));
    m_list->setItemDelegate(new CompanyRowDelegate(m_list));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->installEventFilter(this);
    m_empty = new EmptyState(QStringLiteral("search_off"), QStringLiteral("No matches"),
                             QStringLiteral("No watched companies matched. Try a different name or number."),
                             {}, std::nullopt, {}, m_body);
    m_empty->setObjectName(QStringLiteral("noMatchesView"));
    m_body->addWidget(m_list);
    m_body->addWidget(m_empty);
    body->addWidget(m_body, 1);

    // The add button, full width, with a spinner while saving.
    m_add = velmora::makeButton(QString(), velmora::ButtonKind::filled, {}, page);
    m_add->setObjectName(QStringLiteral("addCompaniesButton"));
    m_add->setMinimumHeight(48);
    m_add->setAutoDefault(false);
    auto* addInner = new QHBoxLayout(m_add);
    addInner->setContentsMargins(16, 0, 16, 0);
    m_spinner = new velmora::BusyIndicator(m_add, 20);
    m_spinner->setObjectName(QStringLiteral("addSpinner"));
    m_spinner->hide();
    addInner->addWidget(m_spinner, 0, Qt::AlignVCenter);
    addInner->addStretch();
    body->addWidget(m_add);

    connect(m_back, &QToolButton::clicked, this, [this] {
        if (!m_saving) leave();
    });
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_query = text;
        refreshList();
    });
    connect(m_list, &QListWidget::itemClicked, this, &AddCompaniesScreen::toggle);
    connect(m_selectAll, &QPushButton::clicked, this, &AddCompaniesScreen::selectAllOrClear);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_saving && !m_creating && !m_selection.isEmpty())
            spawn(addSelected(), QStringLiteral("AddCompaniesScreen.add"));
    });
    connect(m_newGroup, &QPushButton::clicked, this, [this] {
        if (!m_saving && !m_creating) spawn(createGroup(), QStringLiteral("AddCompaniesScreen.newGroup"));
    });

    refreshList();
}

QString AddCompaniesScreen::title() const {
    return QStringLiteral("Add to “") + m_target.name + QStringLiteral("”");
}

QWidget* AddCompaniesScreen::emptyView() const {
    return m_empty;
}
QWidget* AddCompaniesScreen::letterRow() const {
    return m_letterRow;
}

QStringList AddCompaniesScreen::selectableNumbers() const {
    QStringList out;
    for (const WatchedCompany& c : m_shown)
        if (!m_existing.contains(c.companyNumber)) out.append(c.companyNumber);
    return out;
}

QListWidgetItem* AddCompaniesScreen::itemFor(const QString& companyNumber) const {
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(kNumberRole).toString() == companyNumber) return m_list->item(i);
    return nullptr;
}

void AddCompaniesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_focused) {
        m_focused = true;
        m_search->setFocus();
    }
}

bool AddCompaniesScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Space || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            m_list->currentItem()) {
            toggle(m_list->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AddCompaniesScreen::refreshList() {
    const QString query = m_query.trimmed().toLower();
    QList<WatchedCompany> matching;
    for (const WatchedCompany& c : std::as_const(m_companies))
        if (WatchlistFilter::matchesPrepared(c, query, m_letter)) matching.append(c);
    m_shown = WatchlistFilter::byName(matching);

    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (const WatchedCompany& c : std::as_const(m_shown)) {
        const bool existing = m_existing.contains(c.companyNumber);
        auto* item = new QListWidgetItem(c.companyName);
        item->setData(kNumberRole, c.companyNumber);
        item->setData(kSubtitleRole, QString(QStringLiteral("No. ") + c.companyNumber +
                                             (existing ? QStringLiteral(" · Added") : QString())));
        item->setToolTip(velmora::plainToolTip(c.companyName));
        item->setFlags(existing ? Qt::NoItemFlags : Qt::ItemIsEnabled);
        item->setCheckState(existing || m_selected.contains(c.companyNumber) ? Qt::Checked : Qt::Unchecked);
        m_list->addItem(item);
    }
    m_list->setUpdatesEnabled(true);
    m_body->setCurrentWidget(m_shown.isEmpty() ? static_cast<QWidget*>(m_empty) : m_list);
    refreshControls();
}

void AddCompaniesScreen::refreshControls() {
    if (m_title) m_title->setFullText(title());
    m_letterRow->setVisible(m_query.isEmpty() && !m_letters.isEmpty());
    for (velmora::Chip* chip : std::as_const(m_chips)) {
        const QString letter = chip->property("letter").toString();
        chip->setChecked(letter.isEmpty() ? !m_letter.has_value() : m_letter == letter);
    }

    m_selectionLabel->setText(QString::number(m_selection.size()) + QStringLiteral(" selected"));
    const QStringList selectable = selectableNumbers();
    const bool allSelected =
        !selectable.isEmpty() && std::all_of(selectable.cbegin(), selectable.cend(),
                                             [this](const QString& n) { return m_selected.contains(n); });
    m_selectAll->setVisible(!selectable.isEmpty());
    m_selectAll->setText(allSelected ? QStringLiteral("Clear these")
                                     : QStringLiteral("Select all (") + QString::number(selectable.size()) +
                                           QLatin1Char(')'));
    m_selectAll->setEnabled(!m_saving);
    m_list->setEnabled(!m_saving);

    m_spinner->setVisible(m_saving);
    if (m_saving) {
        m_add->setEnabled(false);
    } else if (m_selection.isEmpty()) {
        m_add->setText(QStringLiteral("Select companies to add"));
        m_add->setEnabled(false);
    } else {
        m_add->setText(QStringLiteral("Add ") + companiesText(m_selection.size()));
        m_add->setEnabled(!m_creating);
    }
    m_newGroup->setEnabled(!m_saving && !m_creating);
    m_back->setEnabled(!m_saving);
}

void AddCompaniesScreen::toggle(QListWidgetItem* item) {
    if (!item || m_saving || !item->flags().testFlag(Qt::ItemIsEnabled)) return;
    const QString number = item->data(kNumberRole).toString();
    if (m_selected.remove(number)) {
        m_selection.removeOne(number);
        item->setCheckState(Qt::Unchecked);
    } else {
        m_selected.insert(number);
        m_selection.append(number);
        item->setCheckState(Qt::Checked);
    }
    refreshControls();
}

void AddCompaniesScreen::chooseLetter(const std::optional<QString>& letter) {
    m_letter = letter;
    refreshList();
}

void AddCompaniesScreen::selectAllOrClear() {
    if (m_saving) return;
    const QStringList selectable = selectableNumbers();
    const bool allSelected =
        !selectable.isEmpty() && std::all_of(selectable.cbegin(), selectable.cend(),
                                             [this](const QString& n) { return m_selected.contains(n); });
    for (const QString& n : selectable) {
        if (allSelected) {
            m_selected.remove(n);
            m_selection.removeOne(n);
        } else if (!m_selected.contains(n)) {
            m_selected.insert(n);
            m_selection.append(n);
        }
    }
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (item->flags().testFlag(Qt::ItemIsEnabled))
            item->setCheckState(m_selected.contains(item->data(kNumberRole).toString()) ? Qt::Checked
                                                                                        : Qt::Unchecked);
    }
    refreshControls();
}

void AddCompaniesScreen::leave() {
    emit closeRequested();
    if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
}

namespace {

QCoro::Task<void> addToGroup(QPointer<OracleMirroredGroupRepository> groups, QString id, QString number) {
    if (!groups) throw std::runtime_error("The groups are not available.");
    co_await groups->addCompany(id, number);
}



}  // namespace

QCoro::Task<void> AddCompaniesScreen::addSelected() {
    QPointer<AddCompaniesScreen> self(this);
    const QPointer<OracleMirroredGroupRepository> groups(&m_groups);
    const Group target = m_target;
    const QStringList numbers = m_selection;
    m_saving = true;
    refreshControls();

    BulkWriteSteps steps;
    steps.count = int(numbers.size());
    steps.send = [self, groups, target, numbers](int i, WriteTicket) {
        if (self)
            self->m_add->setText(QStringLiteral("Adding ") + QString::number(i + 1) + QStringLiteral(" of ") +
                                 QString::number(numbers.size()) + QStringLiteral("…"));
        return addToGroup(groups, target.id, numbers.at(i));
    };
    steps.reread = [groups] { return groupsReadAgain(groups); };
    steps.one = QStringLiteral("company");
    steps.many = QStringLiteral("companies");
    steps.done = QStringLiteral("added");
    // Said here once the outcome is shown: all added reads as this screen's own words, on the
    // window beneath, which stays once this screen has gone.
    auto counted = std::make_shared<QString>();
    const SayText keep = [counted](const QString& text) { *counted = text; };
    // Carries on when the screen has gone: the user asked for every one of them.
    const BulkWriteOutcome outcome = co_await runBulkWrite(groups.data(), keep, std::move(steps));
    if (!self) co_return;
    m_saving = false;
    if (!outcome.allDone()) {
        // The ones the group took (or may have taken) leave the selection; the ones not sent stay
        // selected for another press.
        for (const QList<int>& went : {outcome.saved, outcome.maybeSaved}) {
            for (int i : went) {
                m_existing.insert(numbers.at(i));
                m_selected.remove(numbers.at(i));
                m_selection.removeOne(numbers.at(i));
            }
        }
        refreshList();
        refreshControls();
        // A refusal reads as this screen's own: "Could not add companies: <reason>. …".
        const QString finish = QStringLiteral("Couldn’t finish");
        const QString said = outcome.refused && counted->startsWith(finish)
                                 ? QStringLiteral("Could not add companies") + counted->mid(finish.size())
                                 : *counted;
        velmora::showSnack(this, said);
        co_return;
    }
    const qsizetype done = outcome.saved.size();
    // Reported on the window, which stays when this screen is popped.
    QPointer<QWidget> host = Navigator::of(this);
    if (!host) host = window();
    emit addedToGroup(target.id);
    leave();
    if (host)
        velmora::showSnack(host, QStringLiteral("Added ") + companiesText(done) + QStringLiteral(" to “") +
                                     target.name + QStringLiteral("”"));
}

QCoro::Task<void> AddCompaniesScreen::createGroup() {
    QPointer<AddCompaniesScreen> self(this);
    const QPointer<OracleMirroredGroupRepository> groups(&m_groups);
    const std::optional<QString> name = co_await askNewGroupName(this);
    if (!self || !name) co_return;
    auto made = std::make_shared<std::optional<Group>>();
    const QString typed = *name;
    WriteSteps steps;
    steps.show = [this] {
        m_creating = true;
        refreshControls();
    };
    steps.send = [groups, typed, made](WriteTicket) { return createGroupInto(groups, typed, made); };
    steps.takeBack = [this] {
        m_creating = false;
        refreshControls();
    };
    steps.reread = [groups] { return groupsReadAgain(groups); };
    steps.words.couldnt = QStringLiteral("Could not create group");
    steps.words.what = QStringLiteral("the group");
    steps.words.done = QStringLiteral("created");
    const SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    m_creating = false;
    if (outcome != WriteOutcome::done || !*made) {
        refreshControls();
        co_return;
    }
    // The ticks stay: the next "Add" puts them into the new group.
    m_target = **made;
    m_existing.clear();
    refreshList();
}

QCoro::Task<std::optional<QString>> openAddCompaniesScreen(QWidget* context, QList<WatchedCompany> companies,
                                                           Group target,
                                                           OracleMirroredGroupRepository& groups) {
    Navigator* nav = Navigator::of(context);
    if (!nav) co_return std::nullopt;
    auto* screen = new AddCompaniesScreen(std::move(companies), std::move(target), groups);
    auto result = std::make_shared<std::optional<QString>>();
    QObject::connect(screen, &AddCompaniesScreen::addedToGroup, screen,
                     [result](const QString& id) { *result = id; });
    co_await nav->pushAndWait(screen);
    co_return *result;
}

}  // namespace kelvanto

#include "moc_add_companies_screen.cpp"
