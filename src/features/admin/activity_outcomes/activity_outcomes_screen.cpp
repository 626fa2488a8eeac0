/*
 * Shows the activity outcomes grouped by type and lets an administrator add them, rename them and
 * switch them on or off. m_outcomes is the list that render() builds its rows from. load() and
 * rereadQuietly() read it and share m_generation, so a late reply cannot replace a newer one.
 * Writes go through runWrite(): run() shows a switch or a new name at once and can take it back,
 * while addOutcome() keeps an unanswered add in m_unanswered, so that it is offered again and
 * looked for before it is sent twice.
 */
#include "features/admin/activity_outcomes/activity_outcomes_screen.h"

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "core/widgets/write_sends.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/text_prompt.h"
#include "features/admin/widgets/tool_parts.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/toggle_switch.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace kelvanto {

namespace {
const QString kSource = QStringLiteral("Activity outcomes");

// An unset type matches none of the three words and falls through to "Every type", as does a word
// not listed here.
QString headerFor(const std::optional<QString>& type) {
    if (type == QLatin1String("call")) return QStringLiteral("Calls");
    if (type == QLatin1String("meeting")) return QStringLiteral("Meetings");
    if (type == QLatin1String("task")) return QStringLiteral("Tasks");
    return QStringLiteral("Every type");
}

// Used both as the dialog's starting values and as its answer. An unset type means the outcome is
// offered for every type.
struct NewOutcome {
    QString name;
    std::optional<QString> type;
};

// The add dialog: a name and the type it is offered for, starting from `start`. None when cancelled.
QCoro::Task<std::optional<NewOutcome>> askNewOutcome(QWidget* parent, NewOutcome start) {
    const QString title = QStringLiteral("Add an outcome");
    velmora::DialogAnswers::noteAsked(title);
    // An answer supplied in advance replaces the dialog, and no widget is built. A map stands for
    // "Add" with its "name" and "type"; a value of another kind counts as cancelled.
    if (auto answer = velmora::DialogAnswers::takeNextAnswer()) {
        if (answer->typeId() != QMetaType::QVariantMap) co_return std::nullopt;
        const QVariantMap m = answer->toMap();
        const QString type = m.value(QStringLiteral("type")).toString();
        co_return NewOutcome{m.value(QStringLiteral("name")).toString(),
                             type.isEmpty() ? std::nullopt : std::optional<QString>(type)};
    }
    // The parent may be destroyed during the wait and takes the dialog with it, so the pointer has
    // to be one that turns null.
    QPointer<QDialog> dialog = new QDialog(parent);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(380);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(12);
    col->addWidget(velmora::makeLabel(title, velmora::TextStyle::titleLarge, "onSurface", dialog));
    col->addWidget(velmora::makeLabel(QStringLiteral("Outcome"), velmora::TextStyle::labelMedium,
                                      "onSurfaceVariant", dialog));
    auto* name = new QLineEdit(dialog);
    name->setPlaceholderText(QStringLiteral("e.g. Asked us to call back"));
    // The same limit as in askRename(), so a name that can be added can also be edited in full.
    name->setMaxLength(100);
    col->addWidget(name);
    col->addWidget(velmora::makeLabel(QStringLiteral("Offered for"), velmora::TextStyle::labelMedium,
                                      "onSurfaceVariant", dialog));
    auto* type = new QComboBox(dialog);
    // The empty string is the stored value for "no type"; it is turned back into an unset optional
    // when the answer is read.
    type->addItem(QStringLiteral("Every type"), QString());
    type->addItem(QStringLiteral("Calls"), QStringLiteral("call"));
    type->addItem(QStringLiteral("Meetings"), QStringLiteral("meeting"));
    type->addItem(QStringLiteral("Tasks"), QStringLiteral("task"));
    col->addWidget(type);
    name->setText(start.name);
    // findData() gives -1 for a value that isn't in the box, and the max() turns that into entry
    // 0, "Every type". A start type of "call" selects entry 1.
    type->setCurrentIndex(std::max(0, type->findData(start.type.value_or(QString()))));
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    QPushButton* cancel =
        velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, dialog);
    QPushButton* add = velmora::makeButton(QStringLiteral("Add"), velmora::ButtonKind::filled, {}, dialog);
    // Otherwise Enter in the name field could press Cancel, which comes first in the row.
    cancel->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(add);
    col->addLayout(row);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // Only this button sets the property, so Cancel, Escape and closing the window all leave the
    // answer unset.
    QObject::connect(add, &QPushButton::clicked, dialog, [d = dialog.data()] {
        d->setProperty("added", true);
        d->accept();
    });
    name->setFocus();
    // open() returns at once, and the wait is the co_await below, so no nested event loop is
    // started.
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    std::optional<NewOutcome> out;
    // The dialog is tested first because the name field and the type box are its children and are
    // gone when it is.
    if (dialog && dialog->property("added").toBool()) {
        const QString chosen = type->currentData().toString();
        out = NewOutcome{name->text(), chosen.isEmpty() ? std::nullopt : std::optional<QString>(chosen)};
    }
    // Deleted from the event loop, not here, as the coroutine may have been resumed from within
    // one of the dialog's own signals.
    if (dialog) dialog->deleteLater();
    co_return out;
}
}  // namespace

// Collects the outcomes under their type in the order they come, then sorts the groups only, so
// within a group the given order is kept.
QList<ActivityOutcomesScreen::Group> ActivityOutcomesScreen::grouped(const QList<ActivityOutcome>& outcomes) {
    QList<std::pair<QString, Group>> groups;  // keyed by type word, "~" for none
    for (const ActivityOutcome& o : outcomes) {
        const QString key = o.activityType.value_or(QStringLiteral("~"));
        auto it =
            std::find_if(groups.begin(), groups.end(), [&key](const auto& g) { return g.first == key; });
        if (it == groups.end()) {
            groups.append({key, Group{headerFor(o.activityType), {}}});
            it = groups.end() - 1;
        }
        it->second.outcomes.append(o);
    }
    // "~" sorts after the lower-case letters, which puts the group without a type last: call,
    // meeting, task, then "Every type".
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Group> out;
    for (const auto& g : groups) out.append(g.second);
    return out;
}

ActivityOutcomesScreen::ActivityOutcomesScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ActivityOutcomesScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    const AdminLoadFrame frame =
        makeAdminLoadFrame(this, QStringLiteral("Activity outcomes"), helpContent(), [this] { reload(); });
    m_refresh = frame.refresh;
    m_view = frame.view;
    m_add =
        velmora::makeButton(QStringLiteral("Add"), velmora::ButtonKind::filled, QStringLiteral("add"), this);
    m_add->setObjectName(QStringLiteral("addOutcomeButton"));
    connect(m_add, &QPushButton::clicked, this, &ActivityOutcomesScreen::add);
    // Needs m_view, m_refresh and m_add, so it has to stay at the end.
    render();
}

void ActivityOutcomesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeAddButton();
    // Only the first showing starts a read; coming back to the screen just places the button
    // again.
    if (m_started) return;
    m_started = true;
    // The zero timer lets the show event finish before the first read starts and redraws the view.
    QTimer::singleShot(0, this, &ActivityOutcomesScreen::reload);
}

void ActivityOutcomesScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeAddButton();
}

// Called for each showing and each resize, as no layout keeps the button in its corner. With a
// page 1000 px wide and a button of 90, the left edge goes to 886.
void ActivityOutcomesScreen::placeAddButton() {
    m_add->adjustSize();
    m_add->move(width() - m_add->width() - 24, height() - m_add->height() - 24);
    m_add->raise();
}

void ActivityOutcomesScreen::reload() {
    spawn(load(), kSource);
}

// Hands over the outcome as its row showed it; run() and the send both work out the new state as
// the opposite of that.
void ActivityOutcomesScreen::toggle(const ActivityOutcome& outcome) {
    spawn(run(Change::toggle, outcome, QString(), std::nullopt), kSource);
}

void ActivityOutcomesScreen::rename(const ActivityOutcome& outcome) {
    spawn(askRename(outcome), kSource);
}

void ActivityOutcomesScreen::add() {
    spawn(askAdd(), kSource);
}

// Gives the shown text line by line, with a group header marked as in "# Calls". The note below a
// switched-off outcome has another object name and is left out.
QStringList ActivityOutcomesScreen::shownLines() const {
    QStringList out;
    if (!m_list) return out;
    for (QLabel* l : m_list->findChildren<QLabel*>())
        if (l->objectName() == QLatin1String("groupHeader"))
            out.append(QStringLiteral("# ") + l->text());
        else if (l->objectName() == QLatin1String("outcomeName"))
            out.append(l->text());
    return out;
}

// Null when no list is being shown or the id isn't in it. The match is on the "outcomeId" property
// that render() sets.
QWidget* ActivityOutcomesScreen::row(qint64 outcomeId) const {
    if (!m_list) return nullptr;
    for (QWidget* w : m_list->findChildren<QWidget*>(QStringLiteral("outcomeRow")))
        if (w->property("outcomeId").toLongLong() == outcomeId) return w;
    return nullptr;
}

velmora::ToggleSwitch* ActivityOutcomesScreen::rowSwitch(qint64 outcomeId) const {
    QWidget* r = row(outcomeId);
    return r ? r->findChild<velmora::ToggleSwitch*>() : nullptr;
}

QCoro::Task<void> ActivityOutcomesScreen::load() {
    QPointer<ActivityOutcomesScreen> self(this);
    // Taking a new number makes the reads already under way outdated; each compares its own number
    // once its reply is in.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    std::optional<QList<ActivityOutcome>> outcomes;
    std::exception_ptr error;
    try {
        const QPointer<ApiClient> api = AdminServices::installed().api;
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        PipelineRepository repo(*api);
        outcomes = co_await repo.activityOutcomes(true);
    } catch (...) {
        // Kept and not handled here, so that the check below can also drop the failure of an
        // outdated read.
        error = std::current_exception();
    }
    // With two reads started as 1 and 2, the reply to 1 finds the counter at 2 and stops before it
    // touches the list or the error.
    if (!self || generation != m_generation) co_return;
    // After a failed read the earlier list stays in place, next to the error.
    if (outcomes) m_outcomes = outcomes;
    m_error = error;
    m_loading = false;
    render();
    emit loadFinished();
}

// The prompt starts from the present name. The answer is trimmed before it is tested and sent, so
// spaces alone count as empty.
QCoro::Task<void> ActivityOutcomesScreen::askRename(ActivityOutcome outcome) {
    QPointer<ActivityOutcomesScreen> self(this);
    TextPromptSpec spec;
    spec.title = QStringLiteral("Rename outcome");
    spec.startText = outcome.name;
    spec.maxLength = 100;
    spec.confirmLabel = QStringLiteral("Save");
    const std::optional<QString> name = co_await askText(this, spec);
    // An empty rename is ignored silently.
    if (!self || !name || name->trimmed().isEmpty()) co_return;
    co_await run(Change::rename, outcome, name->trimmed(), std::nullopt);
}

QCoro::Task<void> ActivityOutcomesScreen::askAdd() {
    QPointer<ActivityOutcomesScreen> self(this);
    // An outcome whose add went unanswered is offered again; sent again, it is looked for first.
    NewOutcome start;
    // The waiting text is the key that addOutcome() made of name and type, so the parts come back
    // in that order. value() gives an empty string for a part that isn't there, and an empty type
    // stays unset.
    if (const QString waiting = m_unanswered.waiting(); !waiting.isEmpty()) {
        const QStringList parts = typedParts(waiting);
        start.name = parts.value(0);
        if (!parts.value(1).isEmpty()) start.type = parts.value(1);
    }
    const std::optional<NewOutcome> answer = co_await askNewOutcome(this, start);
    if (!self || !answer) co_return;
    // Trimmed before the key is made from it, so stray spaces don't turn a repeated add into a
    // different one.
    const QString name = answer->name.trimmed();
    if (name.isEmpty()) {
        velmora::showSnack(this, QStringLiteral("An outcome needs a name."));
        co_return;
    }
    co_await addOutcome(name, answer->type);
}

// Sends one new outcome in such a way that a repeat after a missing answer does not create it
// twice. find and write are handed to createdOnce(), which gets look to tell it whether to search
// first.
QCoro::Task<void> ActivityOutcomesScreen::addOutcome(QString name, std::optional<QString> type) {
    QPointer<ActivityOutcomesScreen> self(this);
    // Name and type together identify an add: the same name for calls and for meetings makes two
    // different keys.
    const QString key = typedKey({name, type.value_or(QString())});
    const bool look = m_unanswered.wentOut(key);
    const QPointer<ApiClient> api = AdminServices::installed().api;
    // Shared by find and write, which both store the server's list in it, and read here once the
    // write is over.
    auto listed = std::make_shared<std::optional<QList<ActivityOutcome>>>();
    // Counts the outcome as present only if name and type both match exactly. The body reads its
    // captures from the function object, so that object has to outlive the task it returns; the
    // same holds for write.
    std::function<QCoro::Task<bool>()> find = [api, name, type, listed]() -> QCoro::Task<bool> {
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        PipelineRepository repo(*api);
        *listed = co_await repo.activityOutcomes(true);
        co_return std::any_of((*listed)->cbegin(), (*listed)->cend(), [&](const ActivityOutcome& o) {
            return o.name == name && o.activityType == type;
        });
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [api, name, type,
                                                           listed](WriteTicket ticket) -> QCoro::Task<void> {
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        PipelineRepository repo(*api);
        // Left unset for an outcome that is offered for every type.
        std::optional<ActivityType> activityType;
        if (type) activityType = activityTypeFromWire(type);
        *listed = co_await repo.addOutcome(ticket, name, activityType);
    };
    // Filled in while sending and read after runWrite() has returned, hence shared and not a plain
    // local captured by reference.
    auto outcome = std::make_shared<std::optional<CreateOutcome>>();
    WriteSteps steps;
    steps.send = [look, find, write, outcome](WriteTicket ticket) {
        return createdOnce(ticket, look, find, write, outcome);
    };
    // Nothing was shown ahead for an add, so taking it back only means forgetting what was
    // remembered.
    steps.takeBack = [this] { m_unanswered.forget(); };
    // Holds the guarded pointer and not `this`, because it may be called after the screen has
    // gone; it then answers false through a small task without captures.
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.words.couldnt = QStringLiteral("Could not add that");
    // Unanswered, what was typed is offered again by "Add".
    steps.words.what = m_unanswered.what();
    steps.words.done = QStringLiteral("sent");
    steps.words.typedKept = true;
    SayText say = sayOn(this);
    const WriteOutcome came = co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    if (came == WriteOutcome::done) {
        // Replaced only if a list did arrive, from the search or from the add itself.
        if (*listed) m_outcomes = **listed;
        // Without a recorded result, a finished write counts as made. The text that comes back is
        // shown unless it is empty.
        const QString said = m_unanswered.settle(key, outcome->value_or(CreateOutcome::made));
        if (!said.isEmpty()) velmora::showSnack(this, said);
    } else if (came == WriteOutcome::unanswered) {
        // Offered again by "Add", and looked for first when sent again.
        (void)m_unanswered.settle(key, outcome->value_or(CreateOutcome::maybeSent));
    }
    render();
    emit actionFinished();
}

namespace {

// A free function with all its arguments by value: the copies live in the coroutine's own frame,
// so the send does not depend on the screen. The number is 0 for a switch, 1 for a new name and
// anything else for an add, and must agree with `kind` in run().
QCoro::Task<void> sendOutcomeChange(WriteTicket ticket, int change, ActivityOutcome outcome, QString name,
                                    std::optional<QString> type,
                                    std::shared_ptr<std::optional<QList<ActivityOutcome>>> updated) {
    const QPointer<ApiClient> api = AdminServices::installed().api;
    if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
    PipelineRepository repo(*api);
    if (change == 0) {
        *updated = co_await repo.updateOutcome(ticket, outcome.outcomeId, std::nullopt, !outcome.active);
    } else if (change == 1) {
        *updated = co_await repo.updateOutcome(ticket, outcome.outcomeId, name, std::nullopt);
    } else {
        std::optional<ActivityType> activityType;
        if (type) activityType = activityTypeFromWire(type);
        *updated = co_await repo.addOutcome(ticket, name, activityType);
    }
}

}  // namespace

// Carries out a change to one outcome: the edit is shown first, then sent, and the server's reply
// takes the place of the whole list. If it has to be taken back, the earlier list returns.
QCoro::Task<void> ActivityOutcomesScreen::run(Change change, ActivityOutcome outcome, QString name,
                                              std::optional<QString> type) {
    QPointer<ActivityOutcomesScreen> self(this);
    auto before = std::make_shared<std::optional<QList<ActivityOutcome>>>();
    auto updated = std::make_shared<std::optional<QList<ActivityOutcome>>>();
    WriteSteps steps;
    // A switch or a new name shows at once; the server's list replaces it when it answers.
    steps.show = [this, before, change, outcome, name] {
        *before = m_outcomes;
        // The copy above is made even when nothing is edited, so that takeBack has the right list
        // to restore. An add has no entry to change here.
        if (!m_outcomes || change == Change::add) return;
        for (ActivityOutcome& o : *m_outcomes)
            if (o.outcomeId == outcome.outcomeId) {
                // The new state comes from the captured outcome, as in sendOutcomeChange(), so
                // what is shown and what is sent agree even if the list has changed since.
                if (change == Change::toggle)
                    o.active = !outcome.active;
                else
                    o.name = name;
            }
        render();
    };
    // Change is turned into a number for sendOutcomeChange(), which stands outside the class; the
    // two mappings have to be changed together.
    const int kind = change == Change::toggle ? 0 : change == Change::rename ? 1 : 2;
    steps.send = [kind, outcome, name, type, updated](WriteTicket ticket) {
        return sendOutcomeChange(ticket, kind, outcome, name, type, updated);
    };
    // Only restores the data; the render() after runWrite() draws it.
    steps.takeBack = [this, before] { m_outcomes = *before; };
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    // Runs after the send has stored the server's list in `updated`. outcome.active is still the
    // state before the change, so true here means the outcome has just been switched off.
    steps.onDone = [this, updated, change, outcome] {
        m_outcomes = *updated;
        if (change == Change::toggle)
            velmora::showSnack(
                this, outcome.active
                          ? QStringLiteral("“") + outcome.name +
                                QStringLiteral("” is no longer offered — existing activities keep it")
                          : QStringLiteral("“") + outcome.name + QStringLiteral("” is offered again"));
    };
    steps.words.couldnt = change == Change::toggle   ? QStringLiteral("Could not update that")
                          : change == Change::rename ? QStringLiteral("Could not rename that")
                                                     : QStringLiteral("Could not add that");
    steps.words.what = QStringLiteral("the change");
    steps.words.done = QStringLiteral("saved");
    SayText say = sayOn(this);
    co_await runWrite(this, std::move(say), std::move(steps));
    // The screen may have been closed during the write, so nothing of it is used before this
    // check.
    if (!self) co_return;
    render();
    // Sent whether the write succeeded or not, as long as the screen still exists.
    emit actionFinished();
}

// Reads the list again without the loading state and without showing an error. False means the
// read failed. True means it worked, even if its list was not used because the screen had gone or
// another read had started.
QCoro::Task<bool> ActivityOutcomesScreen::rereadQuietly() {
    QPointer<ActivityOutcomesScreen> self(this);
    // The counter is shared with load(), so of the two the read that started last decides what is
    // shown.
    const int generation = ++m_generation;
    std::optional<QList<ActivityOutcome>> outcomes;
    try {
        const QPointer<ApiClient> api = AdminServices::installed().api;
        if (!api) co_return false;
        PipelineRepository repo(*api);
        outcomes = co_await repo.activityOutcomes(true);
    } catch (...) {
        co_return false;
    }
    if (!self) co_return true;
    if (generation != m_generation) co_return true;
    m_outcomes = outcomes;
    render();
    co_return true;
}

void ActivityOutcomesScreen::render() {
    m_refresh->setEnabled(!m_loading);
    // Cleared before the state view is set, since its content may not be built this time; row()
    // and shownLines() then find null and not a widget that is on its way out.
    m_list = nullptr;
    // A list not read yet and a list without entries are treated alike, and the first is passed on
    // as an empty list.
    const bool empty = !m_outcomes || m_outcomes->isEmpty();
    m_view->setState<QList<ActivityOutcome>>(
        m_loading, m_error,
        m_outcomes ? m_outcomes : std::optional<QList<ActivityOutcome>>(QList<ActivityOutcome>()), empty,
        [this](const QList<ActivityOutcome>& outcomes) -> QWidget* {
            QVBoxLayout* col = nullptr;
            QScrollArea* scroll = makeScrollColumn(&col, 2);
            m_list = scroll->widget();
            // The large bottom margin leaves space under the last row for the floating "Add"
            // button.
            col->setContentsMargins(16, 8, 16, 80);
            for (const Group& g : grouped(outcomes)) {
                QLabel* header = makeHeading(g.header, m_list);
                header->setObjectName(QStringLiteral("groupHeader"));
                col->addSpacing(8);
                col->addWidget(header);
                for (const ActivityOutcome& o : g.outcomes) {
                    auto* line = new QWidget(m_list);
                    line->setObjectName(QStringLiteral("outcomeRow"));
                    // The key by which row() and, through it, rowSwitch() find this line again.
                    line->setProperty("outcomeId", o.outcomeId);
                    auto* row = new QHBoxLayout(line);
                    row->setContentsMargins(4, 2, 0, 2);
                    row->setSpacing(12);
                    row->addWidget(new velmora::IconLabel(
                        o.active ? QStringLiteral("check_circle_outline") : QStringLiteral("block"), 20,
                        o.active ? velmora::ColorRole::primary : velmora::ColorRole::outline, line));
                    auto* texts = new QVBoxLayout;
                    texts->setSpacing(0);
                    QLabel* name = velmora::makeLabel(o.name, velmora::TextStyle::bodyMedium,
                                                      o.active ? nullptr : "onSurfaceVariant", line);
                    name->setObjectName(QStringLiteral("outcomeName"));
                    // font() gives a copy, so the strike-through takes effect only when the font
                    // is set back on the label.
                    QFont f = name->font();
                    f.setStrikeOut(!o.active);
                    name->setFont(f);
                    texts->addWidget(name);
                    if (!o.active) {
                        QLabel* second =
                            velmora::makeLabel(QStringLiteral("Not offered — kept for older activities"),
                                               velmora::TextStyle::bodySmall, "onSurfaceVariant", line);
                        second->setObjectName(QStringLiteral("outcomeNote"));
                        texts->addWidget(second);
                    }
                    row->addLayout(texts, 1);
                    QToolButton* edit =
                        velmora::makeIconButton(QStringLiteral("edit"), QStringLiteral("Rename"), 18, line);
                    edit->setObjectName(QStringLiteral("renameButton"));
                    // The outcome is copied into the handler, because the list behind the
                    // reference can be replaced while the row is still there.
                    connect(edit, &QToolButton::clicked, this, [this, o] { rename(o); });
                    row->addWidget(edit);
                    auto* box = new velmora::ToggleSwitch(line);
                    box->setAccessibleName(o.name);
                    box->setChecked(o.active);
                    // A click has already flipped the switch when this runs, so it is first put
                    // back to the state in the list. setChecked() does not emit clicked, so this
                    // starts no second change. The redraw that follows the edit in run() then
                    // builds the row in its new state.
                    connect(box, &QAbstractButton::clicked, this, [this, o, box] {
                        // The switch moves only once the reply has replaced the list.
                        box->setChecked(o.active);
                        toggle(o);
                    });
                    row->addWidget(box);
                    col->addWidget(line);
                }
            }
            col->addStretch(1);
            return scroll;
        },
        [] {
            auto* empty = velmora::makeLabel(QStringLiteral("No outcomes yet."),
                                             velmora::TextStyle::bodyLarge, "onSurfaceVariant");
            empty->setObjectName(QStringLiteral("emptyText"));
            empty->setAlignment(Qt::AlignCenter);
            return empty;
        },
        [this] { reload(); });
    // Keeps the floating button above the content that the state view has just put in place.
    m_add->raise();
}

}  // namespace kelvanto

#include "moc_activity_outcomes_screen.cpp"
