/*
 * Builds the watch list's sheets and dialogs and hands back what the user chose. The group
 * options, the group picker and the copy-or-move question are coroutines with one pattern: note
 * the question with DialogAnswers, use a preset answer if there is one, otherwise open the window,
 * wait for it and return what a click stored. That answer lives in a shared_ptr held by the
 * coroutine and the click handlers, so it outlasts the window and stays empty when nothing was
 * chosen. The reorder sheet returns nothing and changes the controller at each drop, while the
 * progress box is driven from outside through follow().
 */
#include "features/watchlist/widgets/watchlist_sheets.h"

#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "core/widgets/name_entry_dialog.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/watchlist/watchlist_controller.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

#define S(x) QStringLiteral(x)

using velmora::ButtonKind;
using velmora::TextStyle;

// Has three outcomes: nullopt means no preset answer, so the caller opens its window; a string is
// the answer; a preset value of another type becomes an empty string, which keeps the window
// closed as well.
std::optional<QString> hookedText() {
    if (const std::optional<QVariant> a = velmora::DialogAnswers::takeNextAnswer()) {
        if (a->typeId() == QMetaType::QString) return a->toString();
        return QString();
    }
    return std::nullopt;
}

// A button sized by the labels laid out in it, in their final fonts (the theme sets them on polish).
class LaidOutSheetButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // QPushButton works out its hint from its own text and icon and does not count a layout set on
    // it. Taking the larger of the two in each direction keeps the labels from being cut off.
    QSize sizeHint() const override {
        const QSize own = QPushButton::sizeHint();
        return layout() ? own.expandedTo(layout()->sizeHint()) : own;
    }
    // The same for the lower limit, so that a crowded sheet cannot squeeze a row below the height
    // of its labels.
    QSize minimumSizeHint() const override {
        const QSize own = QPushButton::minimumSizeHint();
        return layout() ? own.expandedTo(layout()->minimumSize()) : own;
    }
};

// A full-width row of a sheet: icon, label and an optional second line. The lines are labels laid
// out in the button, so the row is as tall as both need: a button's own text has one line's room.
QPushButton* sheetRow(const QString& icon, const QString& label, const QString& second = {},
                      velmora::ColorRole tone = velmora::ColorRole::onSurfaceVariant) {
    auto* b = new LaidOutSheetButton;
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    // The button has no text of its own, so assistive tools get its name from here.
    b->setAccessibleName(label);
    b->setStyleSheet(S("QPushButton { text-align: left; padding: 0px; }"));
    auto* row = new QHBoxLayout(b);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    auto* mark = new velmora::IconLabel(icon, 22, tone, b);
    row->addWidget(mark, 0, Qt::AlignVCenter);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(0);
    QLabel* first = velmora::makeLabel(label, TextStyle::bodyLarge, "onSurface", b);
    first->setObjectName(S("sheetRowLabel"));
    lines->addWidget(first);
    if (!second.isEmpty()) {
        QLabel* more = velmora::makeLabel(second, TextStyle::bodySmall, "onSurfaceVariant", b);
        more->setObjectName(S("sheetRowSecond"));
        lines->addWidget(more);
    }
    row->addLayout(lines, 1);
    // Clicks anywhere on the row reach the button.
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Runs after both lines are made, because it reaches only labels that are already children of
    // the button.
    for (QLabel* l : b->findChildren<QLabel*>()) l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return b;
}

// `word` is the entry's key: it is matched against the words a caller offers, returned as the
// answer and used in the button's object name. The other fields are only for show.
struct OptionEntry {
    QString word;
    QString label;
    QString second;
    QString icon;
    velmora::ColorRole tone;
};

// The order here is the order on the sheet. Only the share entry depends on the group: its texts
// and icon follow `shared`, but its word is "share" both ways, so the caller has to look at the
// group to know which way to switch.
QList<OptionEntry> optionEntries(const Group& g) {
    using velmora::ColorRole;
    return {
        {S("add"), S("Add companies to this group"), {}, S("playlist_add"), ColorRole::onSurfaceVariant},
        {S("watch_all"), S("Watch all in this group"), S("Add every member not yet on your watch list"),
         S("playlist_add_check"), ColorRole::primary},
        {S("contacts"), S("Find contacts for members"),
         S("Look up emails for companies with a website that haven’t been looked up yet (uses Hunter credits)"),
         S("contact_mail"), ColorRole::primary},
        {S("read_accounts"), S("Read scanned accounts"),
         S("Extract figures from members whose accounts aren’t digitally available (OCR — no credits)"),
         S("document_scanner"), ColorRole::primary},
        {S("export"), S("Export group to Excel"), S("Companies + contacts, as an .xlsx file"), S("grid_on"),
         ColorRole::onSurfaceVariant},
        {S("reorder"), S("Reorder tabs"), S("Drag to arrange the group tabs (your device)"), S("reorder"),
         ColorRole::onSurfaceVariant},
        {S("rename"), S("Rename group"), {}, S("drive_file_rename_outline"), ColorRole::onSurfaceVariant},
        {S("share"), g.shared ? S("Stop sharing") : S("Share with everyone"),
         g.shared ? S("Make this group private to you again") : S("Everyone in the organisation will see it"),
         g.shared ? S("public_off") : S("public"), ColorRole::primary},
        {S("hide"), S("Hide this tab"), S("Just for you, on this device"), S("visibility_off"),
         ColorRole::onSurfaceVariant},
        {S("delete"), S("Delete group"), S("The companies stay watched"), S("delete"), ColorRole::error},
    };
}

}  // namespace

namespace {

// "New group…" on the pick sheet: the new group becomes the sheet's answer; a failure keeps the
// sheet open (the controller reports it).
QCoro::Task<void> createFromSheet(QPointer<velmora::BottomSheet> sheet, std::shared_ptr<std::optional<Group>> chosen,
                                  QPointer<WatchlistController> ctl) {
    // The sheet and the controller can both go away while this coroutine waits, so the guarded
    // pointers are tested again after each wait.
    if (!sheet) co_return;
    const std::optional<QString> name = co_await promptForName(sheet, S("New group"), QString());
    // An empty name is treated like a cancelled prompt: nothing is created and the sheet stays
    // open.
    if (!sheet || !ctl || !name || name->isEmpty()) co_return;
    const std::optional<Group> made = co_await ctl->createGroup(*name, false);
    if (!made || !sheet) co_return;
    *chosen = made;
    // The answer is stored before this call, since accepting ends the wait in
    // pickOrCreateGroupSheet(), which then reads it.
    sheet->accept();
}

}  // namespace

// Not a coroutine itself: it fills in the texts and object names and passes on the task of
// askName().
QCoro::Task<std::optional<QString>> promptForName(QWidget* parent, QString title, QString startText) {
    return askName(parent, NameEntryTexts{std::move(title), S("Group name"), S("Save"), S("groupNamePrompt"),
                                          S("groupNameField"), S("groupNameCancel"), S("groupNameSave"), true,
                                          std::move(startText)});
}

// `words` selects which entries appear but not their order, which comes from optionEntries(). A
// word without an entry there adds no row. The result is the chosen word, or nullopt when the
// sheet is dismissed.
QCoro::Task<std::optional<QString>> showGroupOptionsSheet(QWidget* parent, Group group, QStringList words) {
    velmora::DialogAnswers::noteAsked(S("Group options"));
    if (const std::optional<QString> hooked = hookedText()) {
        // A preset answer is held to the same choice as a click: "delete" counts only if the
        // caller offered it, otherwise the result is that of a dismissed sheet.
        if (words.contains(*hooked)) co_return hooked;
        co_return std::nullopt;
    }
    auto* sheet = new velmora::BottomSheet(parent);
    sheet->setObjectName(S("groupOptionsSheet"));
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->addWidget(velmora::makeLabel(group.name, TextStyle::titleMedium));
    auto chosen = std::make_shared<std::optional<QString>>();
    for (const OptionEntry& e : optionEntries(group)) {
        if (!words.contains(e.word)) continue;
        QPushButton* b = sheetRow(e.icon, e.label, e.second, e.tone);
        b->setObjectName(S("option_") + e.word);
        // The click comes long after the loop, when the temporary list behind `e` is gone, so the
        // handler needs its own copy of the word.
        const QString word = e.word;
        QObject::connect(b, &QPushButton::clicked, sheet, [sheet, chosen, word] {
            *chosen = word;
            sheet->accept();
        });
        col->addWidget(b);
    }
    sheet->setContent(content);
    sheet->open();
    co_await velmora::dialogResult(sheet);
    const std::optional<QString> result = *chosen;
    co_return result;
}

QCoro::Task<std::optional<Group>> pickOrCreateGroupSheet(QWidget* parent, WatchlistController& controller) {
    // The reference is used only before the first wait. What runs later, such as the click on "New
    // group…", goes through this pointer, which becomes null if the controller is destroyed.
    QPointer<WatchlistController> ctl(&controller);
    const QPointer<OracleMirroredGroupRepository> repo = controller.services().groups;
    // Without the repository there are no groups to offer, so the function ends before the
    // question is even noted.
    if (!repo) co_return std::nullopt;
    // A copy taken once: the rows show the groups and their counts as they were when the sheet
    // opened.
    const QList<Group> groups = repo->currentGroups();
    velmora::DialogAnswers::noteAsked(S("Add to group"));
    if (const std::optional<QString> hooked = hookedText()) {
        // A preset answer is either "new:" with a name or the id of a group. "new: Leads " creates
        // "Leads", "new:" alone counts as cancelled, and an id that no group has gives nullopt.
        if (hooked->startsWith(S("new:"))) {
            const QString name = hooked->mid(4).trimmed();
            if (name.isEmpty() || !ctl) co_return std::nullopt;
            co_return co_await ctl->createGroup(name, false);
        }
        for (const Group& g : groups)
            if (g.id == *hooked) co_return g;
        co_return std::nullopt;
    }
    auto* sheet = new velmora::BottomSheet(parent);
    sheet->setObjectName(S("pickGroupSheet"));
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->addWidget(velmora::makeLabel(S("Add ") + QString::number(controller.selection().size()) + S(" to group"),
                                      TextStyle::titleMedium));
    auto chosen = std::make_shared<std::optional<Group>>();
    for (const Group& g : groups) {
        QPushButton* b =
            sheetRow(S("folder"), g.name, countOf(g.companyNumbers.size(), u"company", u"companies"));
        // The handler keeps its own copy of the group, so the answer is the group as listed,
        // without changes made to it since.
        QObject::connect(b, &QPushButton::clicked, sheet, [sheet, chosen, g] {
            *chosen = g;
            sheet->accept();
        });
        col->addWidget(b);
    }
    col->addWidget(velmora::makeDivider());
    QPushButton* create = sheetRow(S("add"), S("New group…"), {}, velmora::ColorRole::primary);
    create->setObjectName(S("pickNewGroup"));
    QPointer<velmora::BottomSheet> guard(sheet);
    // The click only starts createFromSheet(). The sheet stays open behind the name prompt and is
    // accepted once a group has been made, so a cancelled prompt leads back to the list. The
    // pointers are passed as arguments, which the coroutine copies, so it does not depend on the
    // handler's captures.
    QObject::connect(create, &QPushButton::clicked, sheet, [guard, chosen, ctl] {
        spawn(createFromSheet(guard, chosen, ctl), S("Watchlist"));
    });
    col->addWidget(create);
    sheet->setContent(content);
    sheet->open();
    // Ends when a group row is clicked, when createFromSheet() accepts the sheet or when the sheet
    // is dismissed; only in the last case is `chosen` still empty.
    co_await velmora::dialogResult(sheet);
    const std::optional<Group> result = *chosen;
    co_return result;
}

// True means move, false means copy and nullopt means cancelled. Callers must test for a value
// first, because an optional holding false is an answer, not a missing one.
QCoro::Task<std::optional<bool>> askCopyOrMove(QWidget* parent, QString groupName) {
    velmora::DialogAnswers::noteAsked(S("Copy or move?"));
    if (const std::optional<QString> hooked = hookedText()) {
        if (*hooked == QLatin1String("move")) co_return true;
        if (*hooked == QLatin1String("copy")) co_return false;
        co_return std::nullopt;
    }
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(S("copyOrMoveDialog"));
    // The dialog deletes itself once closed, so the answer is kept in the shared_ptr below and not
    // read from the dialog.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(S("Copy or move?"));
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 24, 24, 18);
    col->addWidget(velmora::makeLabel(S("Copy or move?"), TextStyle::titleLarge));
    auto* text = velmora::makeLabel(S("Add the selected companies to “") + groupName +
                                    S("”. Keep them in the current group as well, or move them out of it?"));
    text->setWordWrap(true);
    col->addWidget(text);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = velmora::makeButton(S("Cancel"), ButtonKind::text);
    auto* copy = velmora::makeButton(S("Copy"), ButtonKind::outlined);
    auto* move = velmora::makeButton(S("Move"), ButtonKind::filled);
    row->addWidget(cancel);
    row->addWidget(copy);
    row->addWidget(move);
    col->addLayout(row);
    auto answer = std::make_shared<std::optional<bool>>();
    QObject::connect(copy, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = false;
        dialog->accept();
    });
    QObject::connect(move, &QPushButton::clicked, dialog, [dialog, answer] {
        *answer = true;
        dialog->accept();
    });
    // Rejecting leaves `answer` empty, and so does closing the window by other means.
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // open() returns at once, unlike exec(), so no nested event loop runs; the waiting is left to
    // the coroutine.
    dialog->open();
    co_await velmora::dialogResult(dialog);
    const std::optional<bool> result = *answer;
    co_return result;
}

// There is no answer to wait for and nothing to confirm: each drop goes to the controller right
// away, and closing the sheet does not undo it.
void showReorderSheet(QWidget* parent, WatchlistController& controller) {
    auto* sheet = new velmora::BottomSheet(parent);
    sheet->setObjectName(S("reorderSheet"));
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    auto* head = new QHBoxLayout;
    head->addWidget(velmora::makeLabel(S("Reorder tabs"), TextStyle::titleMedium));
    head->addStretch(1);
    head->addWidget(velmora::makeLabel(S("Drag to arrange"), TextStyle::labelSmall, "onSurfaceVariant"));
    col->addLayout(head);
    auto* list = new QListWidget;
    list->setObjectName(S("reorderList"));
    // Keeps dragging inside this list, so a drop can only change the order and cannot bring in
    // foreign items.
    list->setDragDropMode(QAbstractItemView::InternalMove);
    list->setDefaultDropAction(Qt::MoveAction);
    QPointer<WatchlistController> ctl(&controller);
    const auto fill = [list, ctl] {
        if (!ctl) return;
        const QSignalBlocker block(list->model());
        list->clear();
        // Only the visible tabs are listed, so the row numbers sent to reorderGroups() below count
        // these and leave out the hidden ones.
        for (const Group& g : ctl->visibleGroups()) {
            auto* item = new QListWidgetItem(velmora::icon(g.shared ? S("group") : S("folder")),
                                             g.name + S(" (") + QString::number(g.companyNumbers.size()) + S(")"));
            item->setData(Qt::UserRole, g.id);
            list->addItem(item);
        }
    };
    fill();
    QObject::connect(list->model(), &QAbstractItemModel::rowsMoved, list,
                     [ctl, fill](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                         if (!ctl) return;
                         // `row` is the place before which the tab lands, counted as if it had not
                         // yet left its old place. With three tabs, dragging the first to the end
                         // gives 0 and 3, and dragging the last to the front gives 2 and 0. Both
                         // are passed on unadjusted.
                         ctl->reorderGroups(start, row);
                         // The refill is queued because clearing the list inside its own rowsMoved
                         // signal would remove items while the drop is still being handled.
                         // Afterwards the list shows the order the controller holds.
                         QMetaObject::invokeMethod(ctl, fill, Qt::QueuedConnection);
                     });
    col->addWidget(list);
    sheet->setContent(content);
    sheet->open();
}

WatchAllProgress::WatchAllProgress(QWidget* parent) : QDialog(parent) {
    setObjectName(S("watchAllProgress"));
    setModal(true);
    // Together with the Escape handling in keyPressEvent(), this leaves closing the box to
    // follow().
    setWindowFlag(Qt::WindowCloseButtonHint, false);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 20, 24, 20);
    row->addWidget(new velmora::BusyIndicator(nullptr, 24));
    m_label = velmora::makeLabel(QString());
    row->addWidget(m_label);
}

// Call it for each step: follow(3, 12) shows "Adding to watch list  3/12" and opens the box if it
// is hidden. Reaching 12/12 does not close it; only a negative `done` does. The same box can then
// serve another run.
void WatchAllProgress::follow(int done, int total) {
    if (done < 0) {
        hide();
        return;
    }
    m_label->setText(S("Adding to watch list  ") + QString::number(done) + S("/") + QString::number(total));
    if (!isVisible()) show();
}

// Empty before the first step; once the box is hidden it still gives the last count.
QString WatchAllProgress::text() const {
    return m_label->text();
}

// QDialog would reject the dialog on Escape, so that key is dropped here and the others are passed
// on.
void WatchAllProgress::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) return;  // not dismissible while it runs
    QDialog::keyPressEvent(event);
}

}  // namespace kelvanto

#include "moc_watchlist_sheets.cpp"
