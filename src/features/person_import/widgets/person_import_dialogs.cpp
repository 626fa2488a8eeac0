/*
 * Asks the questions of the person import: a reason for suppressing, a list to import into, and
 * what undoing a match should do. Each is a coroutine that opens a window, waits for it to close
 * and returns an optional, where no value means the user backed out. Windows and parents can
 * vanish during a wait, so they are held in QPointers and tested afterwards. The list sheet's
 * handlers write the pick into a shared choice before they close the sheet, and the waiting
 * coroutine reads it.
 */
#include "features/person_import/widgets/person_import_dialogs.h"

#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "core/widgets/name_entry_dialog.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/dialog_frame.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QBoxLayout>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <memory>
#include <stdexcept>

namespace kelvanto {

using namespace Qt::StringLiterals;

// Cancelling gives no value, while confirming with an empty field gives an empty string, so
// callers must tell the two apart.
QCoro::Task<std::optional<QString>> askSuppressReason(QWidget* parent, QString title) {
    velmora::DialogAnswers::noteAsked(title);
    // A queued answer takes the place of the dialog, which is then never made. One that is not a
    // string counts as cancelled.
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        co_return queued->toString();
    }
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setObjectName(u"suppressDialog"_s);
    dialog->setWindowTitle(title);
    auto* column = new QVBoxLayout(dialog);
    auto* heading = velmora::makeLabel(title, velmora::TextStyle::titleMedium);
    heading->setWordWrap(true);
    column->addWidget(heading);
    auto* text = velmora::makeLabel(
        u"They will be removed from every contact list and blocked from being added again — including by a future import. Their details are kept.\n\nUse this when someone asks to be removed, or the address is known bad."_s);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* reason = new QLineEdit(dialog);
    reason->setObjectName(u"suppressReason"_s);
    reason->setPlaceholderText(u"e.g. asked to be removed by phone"_s);
    reason->setAccessibleName(u"Reason (optional)"_s);
    column->addWidget(velmora::makeLabel(u"Reason (optional)"_s, velmora::TextStyle::labelMedium));
    column->addWidget(reason);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* cancel = velmora::makeButton(u"Cancel"_s, velmora::ButtonKind::text);
    auto* suppress = velmora::makeButton(u"Suppress"_s, velmora::ButtonKind::filled);
    suppress->setObjectName(u"suppressConfirm"_s);
    buttons->addWidget(cancel);
    buttons->addWidget(suppress);
    column->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(suppress, &QPushButton::clicked, dialog, &QDialog::accept);
    dialog->open();
    reason->setFocus();
    const int result = co_await velmora::dialogResult(dialog.data());
    std::optional<QString> answer;
    // The dialog can be destroyed together with its parent during the wait, so its field is read
    // only if it still exists; otherwise the answer stays empty.
    if (dialog && result == QDialog::Accepted) answer = reason->text();
    if (dialog) dialog->deleteLater();
    co_return answer;
}

namespace {

// A row of the quick import's list sheet: pressing it picks the list.
QPushButton* addListRow(QPointer<velmora::BottomSheet> sheet, QVBoxLayout* column, int at,
                        std::shared_ptr<std::optional<QuickImportListChoice>> choice, const ContactList& l) {
    auto* b = velmora::makeButton(l.name + u"\n"_s + countOf(l.count, u"contact", u"contacts"),
                                  velmora::ButtonKind::text, u"list"_s);
    b->setObjectName(u"quickList_%1"_s.arg(l.listId));
    column->insertWidget(at, b);
    // The id and name are copied into the handler, because the list passed in belongs to the
    // caller and may be gone by the time of the click. The choice is set before accept(), which
    // ends the wait that reads it.
    QObject::connect(b, &QPushButton::clicked, sheet, [sheet, choice, id = l.listId, name = l.name] {
        *choice = QuickImportListChoice{id, name};
        if (sheet) sheet->accept();
    });
    return b;
}

// After a new list's create went unanswered, once the server answers: the list, when it was made,
// joins the sheet's rows to be picked. False when the server did not answer.
QCoro::Task<bool> showListMadeMeanwhile(QPointer<velmora::BottomSheet> sheet, QPointer<QWidget> content,
                                        std::shared_ptr<std::optional<QuickImportListChoice>> choice,
                                        QPointer<ContactListsRepository> repo, QString name) {
    if (!repo) co_return false;
    QList<ContactList> all;
    try {
        all = co_await repo->all();
    } catch (...) {
        co_return false;
    }
    // The server has answered, so the result is true even though there is no longer a sheet to add
    // rows to.
    if (!sheet || !content) co_return true;
    auto* column = qobject_cast<QVBoxLayout*>(content->layout());
    if (!column) co_return true;
    // Adds every list with exactly this name that has no row yet, going by the object name
    // addListRow() gives. If list 7 "Leads" is already shown and list 12 "Leads" is new, only 12
    // is added.
    for (const ContactList& l : std::as_const(all))
        if (l.name == name && !content->findChild<QPushButton*>(u"quickList_%1"_s.arg(l.listId)))
            addListRow(sheet, column, column->count() - 1, choice, l);  // above the closing stretch
    co_return true;
}

// A function of its own rather than a coroutine lambda: its parameters are kept in the coroutine
// frame, while a lambda's captures would have to outlive the wait. The id is stored only when the
// create succeeds.
QCoro::Task<void> createList(WriteTicket ticket, QPointer<ContactListsRepository> repo, QString name,
                             std::shared_ptr<std::optional<qint64>> made) {
    if (!repo) throw std::runtime_error("The contact lists are not available.");
    *made = co_await repo->create(ticket, name);
}

// "New list…" of the sheet: the list is made and picked. Left unanswered it may have been made:
// once the server answers, it is offered here to pick rather than made a second time.
QCoro::Task<void> newListInSheet(QPointer<velmora::BottomSheet> s,
                                 std::shared_ptr<std::optional<QuickImportListChoice>> c,
                                 QPointer<ContactListsRepository> repo, QPointer<QWidget> inSheet) {
    NameEntryTexts texts;
    texts.title = u"New contact list"_s;
    texts.fieldLabel = u"List name"_s;
    texts.confirmLabel = u"Create"_s;
    texts.dialogName = u"newListDialog"_s;
    texts.fieldName = u"newListName"_s;
    texts.cancelName = u"newListCancel"_s;
    texts.confirmName = u"newListCreate"_s;
    const std::optional<QString> name = co_await askName(s, texts);
    // Stops on cancel, on a name of spaces only, and when the sheet was closed while the name was
    // being typed.
    if (!name || name->trimmed().isEmpty() || !s) co_return;
    const QString trimmed = name->trimmed();
    // Filled by the send step and read by the done step, which share nothing else.
    auto made = std::make_shared<std::optional<qint64>>();
    WriteSteps steps;
    steps.send = [repo, trimmed, made](WriteTicket ticket) {
        return createList(ticket, repo, trimmed, made);
    };
    steps.reread = [s, c, repo, inSheet, trimmed] {
        return showListMadeMeanwhile(s, inSheet, c, repo, trimmed);
    };
    // The double star goes through the shared pointer and then the optional, so this step relies
    // on send having stored an id. Accepting the sheet lets pickQuickImportList() go on with the
    // new list.
    steps.onDone = [s, c, made, trimmed] {
        *c = QuickImportListChoice{**made, trimmed};
        if (s) s->accept();
    };
    steps.words.couldnt = u"Couldn’t create the list"_s;
    steps.words.what = u"the list “"_s + trimmed + u"”"_s;
    steps.words.done = u"created"_s;
    // Messages go to the sheet's parent, since the sheet itself closes on success.
    SayText say = sayOn(s->parentWidget());
    co_await runWrite(s, std::move(say), std::move(steps));
}

}  // namespace

// There are three outcomes: no value when the lists could not be loaded or the sheet was
// dismissed, a default-made choice for "No list", and a choice with id and name for a picked or
// new list.
QCoro::Task<std::optional<QuickImportListChoice>> pickQuickImportList(QWidget* parent,
                                                                      QPointer<ContactListsRepository> lists,
                                                                      qint64 matched) {
    QPointer<QWidget> context(parent);
    QList<ContactList> all;
    try {
        if (!lists) throw std::runtime_error("The contact lists are not available.");
        all = co_await lists->all();
    } catch (...) {
        if (context)
            velmora::showSnack(context, u"Couldn’t load lists: "_s + printedError(std::current_exception()));
        co_return std::nullopt;
    }
    // The parent may have gone while the lists were loading, and the sheet needs it.
    if (!context) co_return std::nullopt;

    QPointer<velmora::BottomSheet> sheet = new velmora::BottomSheet(context);
    sheet->setObjectName(u"quickImportSheet"_s);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->addWidget(velmora::makeLabel(
        u"Quick import "_s + countOf(matched, u"matched contact", u"matched contacts") + u" into…"_s,
        velmora::TextStyle::titleMedium));
    // Shared, because the handlers and newListInSheet() hold on to it across their own waits.
    auto choice = std::make_shared<std::optional<QuickImportListChoice>>();
    auto addRow = [&](const QString& icon, const QString& text, const QString& name) {
        auto* b = velmora::makeButton(text, velmora::ButtonKind::text, icon);
        b->setObjectName(name);
        column->addWidget(b);
        return b;
    };
    QObject::connect(addRow(u"block"_s, u"No list — just attach + watch"_s, u"quickNoList"_s),
                     &QPushButton::clicked, sheet, [sheet, choice] {
                         *choice = QuickImportListChoice{};
                         sheet->accept();
                     });
    // Lets newListInSheet() find the column again later, or see that the content is gone.
    QPointer<QWidget> face(content);
    QObject::connect(addRow(u"add"_s, u"New list…"_s, u"quickNewList"_s), &QPushButton::clicked, sheet,
                     [sheet, choice, lists, face] {
                         spawn(newListInSheet(sheet, choice, lists, face), u"Global Contact List"_s);
                     });
    column->addWidget(velmora::makeDivider());
    // The stretch is not there yet, so inserting at count() puts each row at the end.
    for (const ContactList& l : all) addListRow(sheet, column, column->count(), choice, l);
    // Must stay the last item: showListMadeMeanwhile() inserts at count() - 1, counting on it.
    column->addStretch();
    sheet->setContent(content);
    sheet->open();
    co_await velmora::dialogResult(sheet.data());
    co_return *choice;
}

// The value says whether to stop watching as well; no value means the match stays. With
// watchAdded, "Stop watching" gives true, "Keep watching" gives false, and closing the dialog any
// other way gives none. Without it, confirming gives false and the rest gives none.
QCoro::Task<std::optional<bool>> askUndoMatch(QWidget* parent, QString domain, QString name,
                                              bool watchAdded) {
    velmora::ConfirmRequest request(u"Undo this match?"_s);
    if (watchAdded) {
        request.message = u"This will unlink "_s + domain + u" from "_s + name +
                          u".\n\nAccepting it also added "_s + name +
                          u" to your watch list. Stop watching it too?"_s;
        request.confirmLabel = u"Stop watching"_s;
        // The cancel button is a real answer here: it still undoes the match and only keeps the
        // company watched.
        request.cancelLabel = u"Keep watching"_s;
    } else {
        request.message = u"This will unlink "_s + domain + u" from "_s + name +
                          u" so you can match it again.\n\n"_s + name +
                          u" was already on your watch list before this, so it stays watched."_s;
        request.confirmLabel = u"Undo match"_s;
    }
    velmora::DialogAnswers::noteAsked(request.title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::Bool) co_return std::nullopt;
        if (watchAdded) co_return queued->toBool();
        // Without a watch question a queued true means "undo", which is returned as false (do not
        // stop watching), and a queued false means cancelled.
        co_return queued->toBool() ? std::optional<bool>(false) : std::nullopt;
    }
    QPointer<velmora::ConfirmDialog> dialog = new velmora::ConfirmDialog(parent, request);
    dialog->setObjectName(u"undoMatchDialog"_s);
    // A press of the cancel button and a dialog closed in another way both end unconfirmed; this
    // flag tells them apart.
    auto kept = std::make_shared<bool>(false);
    QObject::connect(dialog->cancelButton(), &QPushButton::clicked, dialog, [kept] { *kept = true; });
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    std::optional<bool> answer;
    if (dialog && dialog->confirmed())
        answer = watchAdded;
    else if (dialog && watchAdded && *kept)
        answer = false;
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto
