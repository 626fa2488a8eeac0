#include "features/contacts_lists/list_detail/unsub_group_dialog.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_kit.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

// A radio option with a title and a muted subtitle under it, both plain text.
QRadioButton* option(const QString& title, const QString& subtitle, bool checked, QWidget* parent) {
    auto* b = new QRadioButton(parent);
    b->setObjectName(u"unsubOption"_s);
    b->setChecked(checked);
    auto* col = new QVBoxLayout(b);
    col->setContentsMargins(28, 4, 0, 4);
    col->setSpacing(0);
    col->addWidget(velmora::makeLabel(title, velmora::TextStyle::bodyLarge, "onSurface", b));
    col->addWidget(velmora::makeLabel(subtitle, velmora::TextStyle::bodySmall, "onSurfaceVariant", b));
    b->setMinimumHeight(col->sizeHint().height());
    b->setAccessibleName(title);
    return b;
}

}  // namespace

UnsubGroupDialog::UnsubGroupDialog(QWidget* parent, const QList<UnsubGroup>& groups,
                                   std::optional<qint64> current)
    : QDialog(parent) {
    setObjectName(u"unsubGroupDialog"_s);
    setWindowTitle(u"Unsubscribe group"_s);
    setModal(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(8);
    col->addWidget(
        velmora::makeLabel(u"Unsubscribe group"_s, velmora::TextStyle::titleLarge, "onSurface", this));
    auto* note = velmora::makeLabel(
        u"People who have left the chosen group are kept out of this list automatically."_s,
        velmora::TextStyle::bodyMedium, "onSurfaceVariant", this);
    note->setWordWrap(true);
    col->addWidget(note);

    const auto add = [this, col](QRadioButton* b, UnsubGroupChoice c, bool isCurrent) {
        col->addWidget(b);
        m_options.append(b);
        // A click never unticks the current option and only another option answers.
        b->setAutoExclusive(false);
        connect(b, &QRadioButton::clicked, this, [this, b, c, isCurrent] {
            b->setChecked(isCurrent);
            if (isCurrent) return;
            m_choice = c;
            emit chosen(c);
            accept();
        });
    };
    add(option(u"Not set"_s, u"Global rules only"_s, !current, this), UnsubGroupChoice{}, !current);
    for (const UnsubGroup& g : groups) {
        const bool isCurrent = current == g.groupId;
        add(option(g.name, QString::number(g.unsubCount) + u" opted out"_s, isCurrent, this),
            UnsubGroupChoice{g.groupId, g.name}, isCurrent);
    }
    auto* cancel = velmora::makeButton(u"Cancel"_s, velmora::ButtonKind::text, {}, this);
    cancel->setObjectName(u"unsubCancel"_s);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    col->addWidget(cancel, 0, Qt::AlignRight);
}

QCoro::Task<std::optional<UnsubGroupChoice>> UnsubGroupDialog::ask(QWidget* parent, QList<UnsubGroup> groups,
                                                                   std::optional<qint64> current) {
    QPointer<UnsubGroupDialog> dialog = new UnsubGroupDialog(parent, groups, current);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto out = std::make_shared<std::optional<UnsubGroupChoice>>();
    connect(dialog, &UnsubGroupDialog::chosen, dialog, [out](const UnsubGroupChoice& c) { *out = c; });
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    const std::optional<UnsubGroupChoice> choice = *out;
    co_return choice;
}

}  // namespace kelvanto

#include "moc_unsub_group_dialog.cpp"
