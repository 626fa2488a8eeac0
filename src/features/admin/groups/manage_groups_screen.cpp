/*
 * Lists the company groups, each row with its own menu, and sends the create, rename and delete
 * chosen there through the shared write runner. The first showing subscribes to the group
 * repository; from then on show() builds the rows from the lists that arrive, and the write
 * coroutines leave the rows alone. Each of those coroutines asks the user first, then hands a send
 * function to changeGroups, and emits actionFinished only if the screen has outlived the wait. A
 * list that arrives while a row's menu is open is parked in m_waitingGroups and shown after the
 * menu has closed.
 */
#include "features/admin/groups/manage_groups_screen.h"

#include "core/diagnostics/error_log.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "core/widgets/write_sends.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/text_prompt.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace kelvanto {

namespace {
const QString kManageGroupsScreenSource = QStringLiteral("Manage groups");

// Shared by create and rename, which differ only in the title and the start text: empty for a new
// group, the present name for a rename.
TextPromptSpec namePrompt(const QString& title, const QString& start) {
    TextPromptSpec spec;
    spec.title = title;
    spec.fieldLabel = QStringLiteral("Group name");
    spec.startText = start;
    return spec;
}
}  // namespace

HelpContent ManageGroupsScreen::helpContent() {
    return {QStringLiteral("Manage groups"),
            {{QStringLiteral("What this is"),
              QStringLiteral(
                  "Create, rename and delete the company groups that appear as tabs on Kelvanto Watch. "
                  "Deleting a group does NOT remove the companies — they stay watched, just ungrouped.")},
             {QStringLiteral("Adding companies"),
              QStringLiteral(
                  "Assign companies to a group from a company’s ⋮ menu, its detail screen, or a group tab’s "
                  "“Add companies” on Kelvanto Watch.")}}};
}

QString ManageGroupsScreen::groupSubtitle(const Group& g) {
    const qsizetype n = g.companyNumbers.size();
    return countOf(n, u"company", u"companies") + (g.shared ? QStringLiteral(" · shared") : QString());
}

// An empty group gets its own sentence, as the other one speaks of companies that stay. The verb
// is part of both counted forms so that it agrees with the number: one company gives "Its 1
// company stays on the watch list."
QString ManageGroupsScreen::deleteQuestion(const Group& g) {
    const qsizetype n = g.companyNumbers.size();
    if (n == 0) return QStringLiteral("The group is removed. It holds no companies.");
    return QStringLiteral("The group is removed. Its ") + countOf(n, u"company stays", u"companies stay") +
           QStringLiteral(" on the watch list.");
}

ManageGroupsScreen::ManageGroupsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ManageGroupsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(makeAdminTopBar(this, QStringLiteral("Manage groups"), helpContent()));
    m_view = new StateView(this);
    m_view->showLoading();
    col->addWidget(m_view, 1);
    // In no layout, so that it floats over the list: placeNewButton sets its position by hand and
    // has to run again whenever the screen's size changes.
    m_new = velmora::makeButton(QStringLiteral("New group"), velmora::ButtonKind::filled,
                                QStringLiteral("add"), this);
    m_new->setObjectName(QStringLiteral("newGroupButton"));
    connect(m_new, &QPushButton::clicked, this, &ManageGroupsScreen::create);
}

void ManageGroupsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeNewButton();
    // The button is placed on every showing, but the subscription is made once. A second
    // connection would call show() twice for each change.
    if (m_started) return;
    m_started = true;
    // The zero timer lets the show event finish before the rows are built. With `this` as its
    // context the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] {
        OracleMirroredGroupRepository* groups = AdminServices::installed().groups;
        if (!groups) return;
        // The connection ends with this screen.
        connect(groups, &OracleMirroredGroupRepository::groupsChanged, this, &ManageGroupsScreen::show);
        // Connected before the watch starts, so a change signalled from here on is not missed. The
        // call of show() below covers groups the repository already holds; if the signal brings
        // the same list, the comparison in show() drops the repeat.
        groups->watchGroups();
        show(groups->currentGroups());
    });
}

void ManageGroupsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeNewButton();
}

// The size is settled first because the position is worked out from it. On a screen of 800 by 600,
// a button of 140 by 40 goes to x = 800 − 140 − 24 = 636 and y = 600 − 40 − 24 = 536. Raising it
// keeps it above its sibling, the state view.
void ManageGroupsScreen::placeNewButton() {
    m_new->adjustSize();
    m_new->move(width() - m_new->width() - 24, height() - m_new->height() - 24);
    m_new->raise();
}

// Finds a row by the groupId property that show() puts on it, not by position, so the answer does
// not depend on the order of the groups. Null before any rows have been built and for an id that
// has no row.
QWidget* ManageGroupsScreen::row(const QString& id) const {
    if (!m_list) return nullptr;
    for (QWidget* w : m_list->findChildren<QWidget*>(QStringLiteral("groupRow")))
        if (w->property("groupId").toString() == id) return w;
    return nullptr;
}

void ManageGroupsScreen::show(const QList<Group>& groups) {
    // m_groups is unset until the first list, so even an empty first list gets past this check and
    // replaces the loading state.
    if (m_groups && *m_groups == groups) return;  // nothing changed: the rows stay as they are
    // Rebuilding the rows would close a row's open menu under the pointer (a colleague's change
    // arrives at any time): the new list waits until the menu has closed.
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()); menu && m_list) {
        // The open popup may belong to something else. Only a menu whose chain of parents (button,
        // row, list) reaches m_list would be lost in a rebuild, so any other lets the new list
        // through at once.
        for (QWidget* w = menu->parentWidget(); w; w = w->parentWidget()) {
            if (w != m_list) continue;
            // Connected for the first waiting list only. Later ones just replace the parked value,
            // so three new lists during one open menu lead to a single rebuild, with the third.
            if (!m_waitingGroups)
                connect(
                    menu, &QMenu::aboutToHide, this,
                    [this] {
                        // After the chosen entry has run: the menu and its row go with the rebuild.
                        QTimer::singleShot(0, this, [this] {
                            if (!m_waitingGroups) return;
                            // The slot is emptied before show() runs: should another row's menu be
                            // open by now, show() finds nothing parked, connects to that menu and
                            // parks the list again.
                            const QList<Group> next = *std::exchange(m_waitingGroups, std::nullopt);
                            show(next);
                        });
                    },
                    Qt::SingleShotConnection);
            m_waitingGroups = groups;
            return;
        }
    }
    m_groups = groups;
    // The first function builds the rows, the second the notice for an empty list, whose button
    // calls create() just as the floating one does.
    m_view->setState<QList<Group>>(
        false, nullptr, m_groups, groups.isEmpty(),
        [this](const QList<Group>& list) -> QWidget* {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            // Reassigned at every build, since row() and the open-menu check above both go by this
            // pointer.
            m_list = new QWidget(scroll);
            auto* col = new QVBoxLayout(m_list);
            // The wide bottom margin lets the last row scroll clear of the floating button, which
            // would otherwise cover its menu button.
            col->setContentsMargins(0, 0, 0, 96);
            col->setSpacing(0);
            for (qsizetype i = 0; i < list.size(); ++i) {
                // The menu entries below copy this group, so they act on it as it was when the row
                // was built, long after `list` has gone.
                const Group g = list.at(i);
                if (i > 0) col->addWidget(velmora::makeDivider(m_list));
                auto* row = new QWidget(m_list);
                row->setObjectName(QStringLiteral("groupRow"));
                row->setProperty("groupId", g.id);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(16, 10, 8, 10);
                line->setSpacing(14);
                line->addWidget(new velmora::IconLabel(
                    g.shared ? QStringLiteral("folder_shared") : QStringLiteral("folder"), 24,
                    velmora::ColorRole::primary, row));
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                texts->addWidget(new velmora::ElidedLabel(g.name, row));
                auto* sub = velmora::makeLabel(groupSubtitle(g), velmora::TextStyle::bodySmall,
                                               "onSurfaceVariant", row);
                sub->setObjectName(QStringLiteral("groupSubtitle"));
                texts->addWidget(sub);
                line->addLayout(texts, 1);
                auto* more =
                    velmora::makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More"), 22, row);
                more->setObjectName(QStringLiteral("groupMenu"));
                // A child of the button, which gives it the chain of parents that show() climbs to
                // recognise a menu of this list.
                auto* menu = new QMenu(more);
                connect(menu->addAction(QStringLiteral("Rename")), &QAction::triggered, this,
                        [this, g] { rename(g); });
                connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this,
                        [this, g] { remove(g); });
                more->setMenu(menu);
                more->setPopupMode(QToolButton::InstantPopup);
                line->addWidget(more);
                col->addWidget(row);
            }
            // Takes up the spare height, so a short list stays at the top instead of spreading its
            // rows.
            col->addStretch(1);
            scroll->setWidget(m_list);
            return scroll;
        },
        [this] {
            return new EmptyState(
                QStringLiteral("folder"), QStringLiteral("No groups yet"),
                QStringLiteral("Create a group to organise your watched companies into tabs."), {},
                QStringLiteral("New group"), [this] { create(); });
        });
    m_new->raise();
}

// As with rename() and remove(), actionFinished follows once the write has ended, refused or not.
// A prompt that is cancelled or left empty ends the action without it.
void ManageGroupsScreen::create() {
    spawn(createGroup(), kManageGroupsScreenSource);
}

void ManageGroupsScreen::rename(const Group& group) {
    spawn(renameGroup(group), kManageGroupsScreenSource);
}

void ManageGroupsScreen::remove(const Group& group) {
    spawn(deleteGroup(group), kManageGroupsScreenSource);
}

namespace {

QString groupsUnavailable() {
    return QStringLiteral("The groups are not available.");
}

// The groups shown are the store's, which it keeps live: once the server answers, what it holds
// is on show by itself.
QCoro::Task<bool> groupsShown(QPointer<OracleMirroredGroupRepository> groups) {
    // The repository is held weakly and may have been destroyed by the time the runner asks for a
    // re-read; there is then nothing to wait for.
    if (!groups) co_return false;
    co_await groups->whenReady();
    co_return true;
}

// A change of the groups through the write runner, said on `screen`.
QCoro::Task<void> changeGroups(ManageGroupsScreen* screen, std::function<QCoro::Task<void>()> send,
                               WriteWords words) {
    const QPointer<OracleMirroredGroupRepository> groups = AdminServices::installed().groups;
    WriteSteps steps;
    // The groups live in the cloud store, which the backend's ticket does not govern.
    steps.send = [send = std::move(send)](WriteTicket) { return send(); };
    steps.reread = [groups] { return groupsShown(groups); };
    steps.words = std::move(words);
    // What is said is kept too: a refusal goes to the error log as well, for an administrator to
    // find later (the group store does not log its own).
    auto said = std::make_shared<QString>();
    SayText show = sayOn(screen);
    // The text is held by a shared pointer because this function is moved into runWrite, while the
    // coroutine still reads the text afterwards. Each text replaces the one before, so the log
    // gets the last thing said.
    SayText say = [show, said](const QString& text) {
        *said = text;
        show(text);
    };
    const WriteOutcome outcome = co_await runWrite(screen, std::move(say), std::move(steps));
    if (outcome == WriteOutcome::refused)
        ErrorLog::instance().log(*said, std::nullopt, kManageGroupsScreenSource, std::nullopt, false);
}

}  // namespace

QCoro::Task<void> ManageGroupsScreen::createGroup() {
    QPointer<ManageGroupsScreen> self(this);
    const std::optional<QString> name =
        co_await askText(this, namePrompt(QStringLiteral("New group"), QString()));
    // The screen is checked first: it can be closed while the prompt is open, and `this` must not
    // be used after that. No answer and an empty name both end here, with nothing sent.
    if (!self || !name || name->isEmpty()) co_return;
    const QPointer<OracleMirroredGroupRepository> groups = AdminServices::installed().groups;
    // The function carries its own copies and looks at the repository only when it is called. One
    // destroyed by then makes the send throw instead of calling through null.
    std::function<QCoro::Task<void>()> send = [groups, name = *name] {
        if (!groups) throw std::runtime_error(groupsUnavailable().toStdString());
        // A send step yields no value, so sentAlone turns the task of createGroup into a
        // Task<void>. Rename and delete return theirs as they are.
        return sentAlone(groups->createGroup(name));
    };
    WriteWords words;
    words.couldnt = QStringLiteral("Couldn’t create the group");
    words.what = QStringLiteral("the group “") + *name + QStringLiteral("”");
    words.done = QStringLiteral("created");
    co_await changeGroups(this, std::move(send), std::move(words));
    if (self) emit actionFinished();
}

// Takes the group by value, unlike rename(): the coroutine runs on after its caller has returned,
// and the row that held the original may be rebuilt while the prompt is open.
QCoro::Task<void> ManageGroupsScreen::renameGroup(Group group) {
    QPointer<ManageGroupsScreen> self(this);
    const std::optional<QString> name =
        co_await askText(this, namePrompt(QStringLiteral("Rename group"), group.name));
    // A name left unchanged is sent like any other; only an empty one is held back.
    if (!self || !name || name->isEmpty()) co_return;
    const QPointer<OracleMirroredGroupRepository> groups = AdminServices::installed().groups;
    std::function<QCoro::Task<void>()> send = [groups, id = group.id, name = *name] {
        if (!groups) throw std::runtime_error(groupsUnavailable().toStdString());
        return groups->renameGroup(id, name);
    };
    WriteWords words;
    words.couldnt = QStringLiteral("Couldn’t rename the group");
    words.what = QStringLiteral("the group");
    words.done = QStringLiteral("renamed");
    co_await changeGroups(this, std::move(send), std::move(words));
    if (self) emit actionFinished();
}

// The question counts the companies the group had when its row was built; a change that arrives
// while the dialog is open does not alter it.
QCoro::Task<void> ManageGroupsScreen::deleteGroup(Group group) {
    QPointer<ManageGroupsScreen> self(this);
    velmora::ConfirmRequest ask(QStringLiteral("Delete “") + group.name + QStringLiteral("”?"),
                                deleteQuestion(group));
    ask.confirmLabel = QStringLiteral("Delete");
    ask.destructive = true;
    const bool yes = co_await velmora::confirm(this, ask);
    if (!self || !yes) co_return;
    const QPointer<OracleMirroredGroupRepository> groups = AdminServices::installed().groups;
    // The id is enough for the deletion. The name goes into the words below, so the message can
    // still say which group was meant once its row has gone.
    std::function<QCoro::Task<void>()> send = [groups, id = group.id] {
        if (!groups) throw std::runtime_error(groupsUnavailable().toStdString());
        return groups->deleteGroup(id);
    };
    WriteWords words;
    words.couldnt = QStringLiteral("Couldn’t delete “") + group.name + QStringLiteral("”");
    words.what = QStringLiteral("“") + group.name + QStringLiteral("”");
    words.done = QStringLiteral("deleted");
    co_await changeGroups(this, std::move(send), std::move(words));
    if (self) emit actionFinished();
}

}  // namespace kelvanto

#include "moc_manage_groups_screen.cpp"
