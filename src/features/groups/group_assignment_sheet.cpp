/*
 * Lets the user tick one company into groups and then saves the ticks. assignCompanyToGroups opens
 * the sheet, waits for its result, copies the listed groups and the ticks out of it, and only then
 * hands both to runWrite, whose send step passes them to applyGroupAssignment. addRow fills m_rows
 * and m_shown together, so the ticks can be compared with the memberships as they were listed.
 * createGroup is the one write made from the open sheet, and while m_creating is set neither "New
 * group…" nor "Done" acts on a click.
 */
#include "features/groups/group_assignment_sheet.h"

#include "core/diagnostics/spawn.h"
#include "core/util/mnemonic.h"
#include "core/widgets/write_runner.h"
#include "features/groups/data/group_assignment.h"
#include "features/groups/data/group_writes.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/groups/new_group_dialog.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace kelvanto {

GroupAssignmentSheet::GroupAssignmentSheet(QWidget* context, OracleMirroredGroupRepository& groups,
                                           QString companyNumber, const QString& companyName,
                                           const QList<Group>& shown)
    : velmora::BottomSheet(context), m_groups(groups), m_companyNumber(std::move(companyNumber)) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("groupAssignmentSheet"));
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 8, 24, 16);
    col->setSpacing(4);

    auto* title = velmora::makeLabel(QStringLiteral("Add “") + companyName + QStringLiteral("” to groups"),
                                     TextStyle::titleMedium, "onSurface", content);
    title->setObjectName(QStringLiteral("assignTitle"));
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(8);

    m_noGroups = velmora::makeLabel(QStringLiteral("No groups yet — create one below."),
                                    TextStyle::bodyMedium, "onSurfaceVariant", content);
    m_noGroups->setObjectName(QStringLiteral("noGroupsLabel"));
    col->addWidget(m_noGroups);

    // The rows have a layout of their own, so a group made later still lands under the other rows
    // and above the divider.
    m_rowsLayout = new QVBoxLayout();
    m_rowsLayout->setSpacing(0);
    col->addLayout(m_rowsLayout);
    // The parameter companyNumber has been moved from by now, so the member must be read here.
    // With number 7, a group holding {7, 9} starts ticked and one holding {9} does not.
    for (const Group& g : shown) addRow(g, g.companyNumbers.contains(m_companyNumber));
    // Must follow the loop, since addRow is what fills m_shown.
    m_noGroups->setVisible(m_shown.isEmpty());

    col->addSpacing(4);
    col->addWidget(velmora::makeDivider(content));
    m_newGroup = velmora::makeButton(QStringLiteral("New group…"), velmora::ButtonKind::text, {}, content);
    m_newGroup->setObjectName(QStringLiteral("newGroupRow"));
    m_newGroup->setIcon(velmora::icon(QStringLiteral("add"), velmora::ColorRole::primary));
    m_newGroup->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
    // Otherwise Enter could press this button, as it does an auto-default button in a dialog.
    m_newGroup->setAutoDefault(false);
    col->addWidget(m_newGroup);
    col->addSpacing(8);

    auto* actions = new QHBoxLayout();
    actions->addStretch();
    m_done = velmora::makeButton(QStringLiteral("Done"), velmora::ButtonKind::filled, {}, content);
    m_done->setObjectName(QStringLiteral("assignDone"));
    m_done->setAutoDefault(false);
    m_done->setMinimumWidth(120);
    actions->addWidget(m_done);
    col->addLayout(actions);
    setContent(content);

    connect(m_newGroup, &QPushButton::clicked, this, [this] {
        if (!m_creating) spawn(createGroup(), QStringLiteral("GroupAssignmentSheet.createGroup"));
    });
    // Accepting ends the wait in assignCompanyToGroups, which then reads the rows once. A creation
    // still running would add its row too late to be counted.
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (!m_creating) accept();
    });
}

// The id must not be listed yet: a second call would replace the entry in m_rows but leave the old
// check box on the sheet and the group twice in m_shown.
void GroupAssignmentSheet::addRow(const Group& group, bool ticked) {
    // An ampersand in a check box text marks a shortcut key, so a name like "R&D" has to be
    // escaped to show whole.
    auto* row = new QCheckBox(escapeMnemonic(group.name));
    row->setObjectName(QStringLiteral("groupRow_") + group.id);
    row->setChecked(ticked);
    row->setMinimumHeight(44);
    row->setStyleSheet(
        QStringLiteral("QCheckBox { spacing: 14px; padding-left: 2px; }"
                       "QCheckBox::indicator { width: 18px; height: 18px; }"));
    row->setCursor(Qt::PointingHandCursor);
    m_rowsLayout->addWidget(row);
    m_rows.insert(group.id, row);
    m_shown.append(group);
}

// Null when the group is not listed, which createGroup uses to choose between ticking a row and
// adding one.
QCheckBox* GroupAssignmentSheet::rowFor(const QString& groupId) const {
    return m_rows.value(groupId);
}

QSet<QString> GroupAssignmentSheet::tickedIds() const {
    QSet<QString> out;
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it)
        if (it.value()->isChecked()) out.insert(it.key());
    return out;
}

void GroupAssignmentSheet::setCreating(bool creating) {
    m_creating = creating;
    setBusy(creating);
    m_newGroup->setEnabled(!creating);
    m_done->setEnabled(!creating);
}

namespace {

// The task yields no value, so the answer travels through `changed`. It is written only after
// applyGroupAssignment returns; when that throws, the caller's false stands.
QCoro::Task<void> assignInto(QPointer<OracleMirroredGroupRepository> groups,
                             QPointer<BackendOracleWatchlistRepository> watchlist, QString companyNumber,
                             QString companyName, QList<Group> shown, QSet<QString> ticked,
                             std::shared_ptr<bool> changed) {
    if (!groups) throw std::runtime_error("The groups are not available.");
    *changed = co_await applyGroupAssignment(groups, watchlist, companyNumber, companyName, shown, ticked);
}


}  // namespace

QCoro::Task<void> GroupAssignmentSheet::createGroup() {
    QPointer<GroupAssignmentSheet> self(this);
    const std::optional<QString> name = co_await askNewGroupName(this);
    // The sheet may have been destroyed while the name was being asked for, so `self` is tested
    // before any member is touched; no name means there is nothing to create.
    if (!self || !name) co_return;
    // A reference cannot tell that the repository has gone; the steps take this weak pointer
    // instead.
    const QPointer<OracleMirroredGroupRepository> groups(&m_groups);
    auto made = std::make_shared<std::optional<Group>>();
    const QString typed = *name;
    WriteSteps steps;
    steps.show = [this] { setCreating(true); };
    steps.send = [groups, typed, made](WriteTicket) { return createGroupInto(groups, typed, made); };
    steps.takeBack = [this] { setCreating(false); };
    steps.reread = [groups] { return groupsReadAgain(groups); };
    steps.words.couldnt = QStringLiteral("Could not create group");
    steps.words.what = QStringLiteral("the group");
    steps.words.done = QStringLiteral("created");
    const SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    // Frees the buttons after success as well, whether or not takeBack has run.
    setCreating(false);
    // `made` stays empty unless createGroupInto ran to its end, and the next line dereferences it.
    if (outcome != WriteOutcome::done || !*made) co_return;
    const Group group = **made;
    // The group may already have a row; ticking that one keeps one row per id.
    if (QCheckBox* existing = rowFor(group.id))
        existing->setChecked(true);
    else
        addRow(group, true);
    m_noGroups->hide();
    emit groupCreated(group);
}

QCoro::Task<bool> assignCompanyToGroups(QWidget* context, QPointer<OracleMirroredGroupRepository> groups,
                                        QPointer<BackendOracleWatchlistRepository> watchlist,
                                        QString companyNumber, QString companyName) {
    if (!groups) co_return false;
    QPointer<QWidget> host(context);
    // The sheet gets a copy of the groups as they are now, and this same list is later the base
    // the ticks are compared with.
    QPointer<GroupAssignmentSheet> sheet =
        new GroupAssignmentSheet(context, *groups, companyNumber, companyName, groups->currentGroups());
    // The sheet has to outlive its closing, because the rows are read after the result arrives;
    // deleteLater below then disposes of it, also when it was dismissed.
    sheet->setDeleteOnClose(false);
    sheet->open();
    const int result = co_await velmora::dialogResult(sheet.data());
    if (!sheet) co_return false;
    // Copied, not referenced, since the sheet is deleted before the write runs. With the company
    // listed in A only and B alone ticked, the difference is one removal from A and one addition
    // to B.
    const QList<Group> shown = sheet->shownGroups();
    const QSet<QString> ticked = sheet->tickedIds();
    sheet->deleteLater();
    // Tested only after the wait, during which the repository or the page beneath can have gone.
    if (result != QDialog::Accepted || !groups || !host) co_return false;

    auto changed = std::make_shared<bool>(false);
    WriteSteps steps;
    steps.send = [groups, watchlist, companyNumber, companyName, shown, ticked, changed](WriteTicket) {
        return assignInto(groups, watchlist, companyNumber, companyName, shown, ticked, changed);
    };
    steps.reread = [groups] { return groupsReadAgain(groups); };
    steps.words.couldnt = QStringLiteral("Couldn’t update groups");
    steps.words.what = QStringLiteral("the groups");
    steps.words.done = QStringLiteral("saved");
    // Said on the page beneath; the changes made before a failure stay made.
    const SayText say = sayOn(host.data());
    const WriteOutcome outcome = co_await runWrite(host.data(), say, std::move(steps));
    // A refused write gives false; after any other outcome the answer is what assignInto stored,
    // so "Done" with unchanged ticks does not count as a change.
    co_return outcome != WriteOutcome::refused&&* changed;
}

}  // namespace kelvanto

#include "moc_group_assignment_sheet.cpp"
