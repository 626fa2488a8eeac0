#include "features/groups/group_assignment_sheet.h"

#include "core/api/outcome_unknown.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/mnemonic.h"
#include "features/groups/data/group_assignment.h"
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

    m_rowsLayout = new QVBoxLayout();
    m_rowsLayout->setSpacing(0);
    col->addLayout(m_rowsLayout);
    for (const Group& g : shown) addRow(g, g.companyNumbers.contains(m_companyNumber));
    m_noGroups->setVisible(m_shown.isEmpty());

    col->addSpacing(4);
    col->addWidget(velmora::makeDivider(content));
    m_newGroup = velmora::makeButton(QStringLiteral("New group…"), velmora::ButtonKind::text, {}, content);
    m_newGroup->setObjectName(QStringLiteral("newGroupRow"));
    m_newGroup->setIcon(velmora::icon(QStringLiteral("add"), velmora::ColorRole::primary));
    m_newGroup->setStyleSheet(QStringLiteral("text-align: left; padding-left: 4px;"));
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
    connect(m_done, &QPushButton::clicked, this, [this] {
        if (!m_creating) accept();
    });
}

void GroupAssignmentSheet::addRow(const Group& group, bool ticked) {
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

QCoro::Task<void> GroupAssignmentSheet::createGroup() {
    QPointer<GroupAssignmentSheet> self(this);
    const std::optional<QString> name = co_await askNewGroupName(this);
    if (!self || !name) co_return;
    setCreating(true);
    std::optional<Group> made;
    try {
        made = co_await m_groups.createGroup(*name);
    } catch (...) {
        // The store keeps a change it could not send yet, so what comes here was refused.
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, QStringLiteral("Could not create group: ") + errorText(thrown),
                                   QStringLiteral("the group"), QStringLiteral("created"));
        if (!self) co_return;
        setCreating(false);
        velmora::showSnack(this, failure.text());
        co_return;
    }
    if (!self) co_return;
    setCreating(false);
    if (QCheckBox* existing = rowFor(made->id))
        existing->setChecked(true);
    else
        addRow(*made, true);
    m_noGroups->hide();
    emit groupCreated(*made);
}

QCoro::Task<bool> assignCompanyToGroups(QWidget* context, QPointer<OracleMirroredGroupRepository> groups,
                                        QPointer<BackendOracleWatchlistRepository> watchlist,
                                        QString companyNumber, QString companyName) {
    if (!groups) co_return false;
    QPointer<QWidget> host(context);
    QPointer<GroupAssignmentSheet> sheet =
        new GroupAssignmentSheet(context, *groups, companyNumber, companyName, groups->currentGroups());
    sheet->setDeleteOnClose(false);
    sheet->open();
    const int result = co_await velmora::dialogResult(sheet.data());
    if (!sheet) co_return false;
    const QList<Group> shown = sheet->shownGroups();
    const QSet<QString> ticked = sheet->tickedIds();
    sheet->deleteLater();
    if (result != QDialog::Accepted || !groups) co_return false;

    try {
        co_return co_await applyGroupAssignment(groups, watchlist, companyNumber, companyName, shown, ticked);
    } catch (...) {
        // Still reaches the caller (and the error log); the user is told here.
        const std::exception_ptr thrown = std::current_exception();
        if (host)
            velmora::showSnack(
                host,
                WriteFailure(thrown, QStringLiteral("Couldn’t update groups: ") + errorText(thrown),
                                  QStringLiteral("the groups"), QStringLiteral("saved")).text());
        throw;
    }
}

}  // namespace kelvanto

#include "moc_group_assignment_sheet.cpp"
