/*
 * Runs the form that creates or edits one workflow rule: a name, a trigger, optional conditions
 * and a list of actions. Name, trigger and conditions live in their widgets until a save reads
 * them, while each edit on an action card is written to m_actions at once. Structural changes end
 * in refreshVisibility(), which shows and hides the parts that depend on them. save() checks the
 * form into a Draft and send() writes it. formState() sums up the form as text, both to find
 * unsaved changes and to recognise a new rule whose earlier save got no answer.
 */
#include "features/admin/workflows/workflow_builder_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/write_runner.h"
#include "core/widgets/write_sends.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/tool_parts.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "velmora_design/card.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/toggle_switch.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace kelvanto {

namespace {
const QString kWorkflowBuilderScreenSource = QStringLiteral("Workflow editor");

// Each pair is the text shown and the key stored in the rule. The boxes carry the key as item
// data, so the shown text can change without touching saved rules.
const QList<std::pair<QString, QString>> kFields{
    {QStringLiteral("Value"), QStringLiteral("value")},
    {QStringLiteral("Stage"), QStringLiteral("stageId")},
    {QStringLiteral("Org type"), QStringLiteral("orgType")},
    {QStringLiteral("Company status"), QStringLiteral("companyStatus")},
    {QStringLiteral("Owner"), QStringLiteral("ownerUid")}};
const QList<std::pair<QString, QString>> kOperators{{QStringLiteral("is"), QStringLiteral("is")},
                                                    {QStringLiteral("is not"), QStringLiteral("isNot")},
                                                    {QStringLiteral(">"), QStringLiteral("gt")},
                                                    {QStringLiteral("<"), QStringLiteral("lt")},
                                                    {QStringLiteral("has"), QStringLiteral("contains")}};
const QList<std::pair<QString, QString>> kActivityTypes{
    {QStringLiteral("Call"), QStringLiteral("call")},
    {QStringLiteral("Meeting"), QStringLiteral("meeting")},
    {QStringLiteral("Task"), QStringLiteral("task")}};

// Selects the entry whose key equals `current`. A key that is not in the list makes findData give
// -1, and the first entry is chosen, so the box is not left blank.
QComboBox* choiceBox(const QList<std::pair<QString, QString>>& choices, const QString& current,
                     QWidget* parent) {
    auto* box = new QComboBox(parent);
    for (const auto& [label, key] : choices) box->addItem(label, key);
    const int at = box->findData(current);
    box->setCurrentIndex(at >= 0 ? at : 0);
    return box;
}

QLineEdit* field(const QString& placeholder, const QString& text, QWidget* parent) {
    auto* edit = new QLineEdit(text, parent);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// Moves the input into a new box under its label, whatever parent it was created with. Callers
// keep the returned box when label and input must be hidden together, as with m_stageLine and
// m_staleLine.
QWidget* labelled(const QString& label, QWidget* input, QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(velmora::makeLabel(label, velmora::TextStyle::labelMedium, "onSurfaceVariant", box));
    input->setParent(box);
    col->addWidget(input);
    return box;
}
}  // namespace

// What a save sends, checked and built before anything goes out.
struct WorkflowBuilderScreen::Draft {
    QString name;
    WorkflowTrigger trigger = WorkflowTrigger::enterStage;
    // Set only for the enterStage trigger. With another trigger it stays empty, even though the
    // hidden stage box still has a selection.
    std::optional<qint64> stageId;
    // Set only for the dealStale trigger, and then above 0.
    std::optional<qint64> staleDays;
    // Empty when the "Only if…" switch is off; otherwise it holds at least one rule, because
    // save() refuses an empty list.
    std::optional<WorkflowConditions> conditions;
    QList<WorkflowAction> actions;
    // Empty for a new rule. Its presence makes send() update instead of create.
    std::optional<qint64> ruleId;
};

// Finds the JSON type of a typed condition value: whole number first, then decimal, then text.
// "5000" becomes the number 5000, "2.5" the number 2.5 and "Berlin" stays text.
QJsonValue WorkflowBuilderScreen::typedValue(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    const qint64 whole = t.toLongLong(&ok);
    if (ok) return QJsonValue(whole);
    const double d = t.toDouble(&ok);
    if (ok && std::isfinite(d)) return QJsonValue(d);
    return QJsonValue(t);
}

// Builds the widgets first, then fills in the rule's actions and conditions, and last records the
// opened state. An empty `rule` means a new one. The order matters, because refreshVisibility()
// touches widgets from all sections and must not run before they exist.
WorkflowBuilderScreen::WorkflowBuilderScreen(QList<PipelineStage> stages, std::optional<WorkflowRule> rule,
                                             QWidget* parent)
    : QWidget(parent), m_stages(std::move(stages)), m_rule(std::move(rule)) {
    setObjectName(QStringLiteral("WorkflowBuilderScreen"));
    // A plain QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    TopBar* bar = makeAdminTopBar(this, m_rule ? QStringLiteral("Edit rule") : QStringLiteral("New rule"));
    // The arrow (and with it Alt+Left and Escape) asks before a changed form is thrown away.
    if (QAbstractButton* back = Navigator::backArrowOf(bar)) {
        // Null for receiver and slot removes every connection from clicked. A handler left in
        // place would run beside leave() and could close the page without the question.
        QObject::disconnect(back, &QAbstractButton::clicked, nullptr, nullptr);
        connect(back, &QAbstractButton::clicked, this, &WorkflowBuilderScreen::leave);
    }
    outer->addWidget(bar);
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = makeScrollColumn(&col, 10);
    outer->addWidget(scroll, 1);
    QWidget* page = scroll->widget();

    m_name = field(QString(), m_rule ? m_rule->name : QString(), page);
    m_name->setObjectName(QStringLiteral("ruleName"));
    col->addWidget(labelled(QStringLiteral("Rule name"), m_name, page));

    col->addWidget(makeHeading(QStringLiteral("When…"), page));
    m_trigger = new QComboBox(page);
    m_trigger->setObjectName(QStringLiteral("triggerBox"));
    for (WorkflowTrigger t : allWorkflowTriggers()) m_trigger->addItem(label(t), int(t));
    m_trigger->setCurrentIndex(
        m_trigger->findData(int(m_rule ? m_rule->trigger : WorkflowTrigger::enterStage)));
    col->addWidget(labelled(QStringLiteral("Trigger"), m_trigger, page));
    m_stage = new QComboBox(page);
    m_stage->setObjectName(QStringLiteral("stageBox"));
    for (const PipelineStage& s : m_stages) m_stage->addItem(s.name, s.stageId);
    // A rule without a stage, or a new one, starts on the first stage, so the box has a choice
    // ready if the trigger is switched to enterStage. With no stages at all nothing is selected.
    std::optional<qint64> stageId = m_rule ? m_rule->triggerStageId : std::nullopt;
    if (!stageId && !m_stages.isEmpty()) stageId = m_stages.first().stageId;
    // A stage id that is no longer in the list gives -1 and an empty box; save() then asks for a
    // stage instead of picking another one silently.
    m_stage->setCurrentIndex(stageId ? m_stage->findData(*stageId) : -1);
    m_stageLine = labelled(QStringLiteral("Stage"), m_stage, page);
    col->addWidget(m_stageLine);
    // 14 is the starting value for new rules and for rules without a day count; a stored count
    // replaces it on the line after next.
    m_stale = field(QString(), QStringLiteral("14"), page);
    m_stale->setObjectName(QStringLiteral("staleDays"));
    if (m_rule && m_rule->staleDays) m_stale->setText(QString::number(*m_rule->staleDays));
    m_staleLine = labelled(QStringLiteral("Idle for (days)"), m_stale, page);
    col->addWidget(m_staleLine);
    // Connected only after the starting trigger is chosen. That selection would otherwise call
    // refreshVisibility() while the condition and action widgets are still missing.
    connect(m_trigger, &QComboBox::currentIndexChanged, this, &WorkflowBuilderScreen::refreshVisibility);

    auto* onlyIfRow = new QHBoxLayout;
    auto* onlyIfTexts = new QVBoxLayout;
    onlyIfTexts->addWidget(
        velmora::makeLabel(QStringLiteral("Only if…"), velmora::TextStyle::bodyLarge, nullptr, page));
    onlyIfTexts->addWidget(velmora::makeLabel(QStringLiteral("Run only when the deal meets these conditions"),
                                              velmora::TextStyle::bodySmall, "onSurfaceVariant", page));
    onlyIfRow->addLayout(onlyIfTexts, 1);
    // A switch line, as the rules' own on/off switches in the list.
    m_onlyIf = new velmora::ToggleSwitch(page);
    m_onlyIf->setObjectName(QStringLiteral("onlyIfSwitch"));
    m_onlyIf->setAccessibleName(QStringLiteral("Only if…"));
    onlyIfRow->addWidget(m_onlyIf);
    col->addLayout(onlyIfRow);

    // Holds the match line, the rows and the add button, so the switch shows or hides them as one.
    m_conditions = new QWidget(page);
    auto* condCol = new QVBoxLayout(m_conditions);
    condCol->setContentsMargins(0, 0, 0, 0);
    m_matchLine = new QWidget(m_conditions);
    auto* matchRow = new QHBoxLayout(m_matchLine);
    matchRow->setContentsMargins(0, 0, 0, 0);
    matchRow->addWidget(
        velmora::makeLabel(QStringLiteral("Match"), velmora::TextStyle::bodyMedium, nullptr, m_matchLine));
    // The value is both the button's text and the end of its object name, as in "match_any".
    // setMatch() finds the chosen button by that name, so the two must stay in step.
    for (const QString& value : {QStringLiteral("all"), QStringLiteral("any")}) {
        QPushButton* b = velmora::makeButton(value, velmora::ButtonKind::outlined, {}, m_matchLine);
        b->setCheckable(true);
        b->setObjectName(QStringLiteral("match_") + value);
        connect(b, &QPushButton::clicked, this, [this, value] { setMatch(value); });
        m_matchButtons.append(b);
        matchRow->addWidget(b);
    }
    matchRow->addWidget(
        velmora::makeLabel(QStringLiteral(" of:"), velmora::TextStyle::bodyMedium, nullptr, m_matchLine));
    matchRow->addStretch(1);
    condCol->addWidget(m_matchLine);
    // The rows have a layout of their own, so rows added later still land above the "Add
    // condition" button.
    m_rowsColumn = new QVBoxLayout;
    condCol->addLayout(m_rowsColumn);
    QPushButton* addCondition = velmora::makeButton(
        QStringLiteral("Add condition"), velmora::ButtonKind::text, QStringLiteral("add"), m_conditions);
    addCondition->setObjectName(QStringLiteral("addConditionButton"));
    connect(addCondition, &QPushButton::clicked, this, &WorkflowBuilderScreen::addConditionRow);
    condCol->addWidget(addCondition, 0, Qt::AlignLeft);
    col->addWidget(m_conditions);
    connect(m_onlyIf, &QAbstractButton::toggled, this, [this](bool on) {
        // Rows switched off stay, hidden, and come back with the switch.
        if (on && m_rows.isEmpty()) addConditionRow();
        refreshVisibility();
    });

    auto* thenRow = new QHBoxLayout;
    thenRow->addWidget(makeHeading(QStringLiteral("Then do…"), page), 1);
    QToolButton* add =
        velmora::makeIconButton(QStringLiteral("add_circle"), QStringLiteral("Add action"), 24, page);
    add->setObjectName(QStringLiteral("addActionButton"));
    auto* menu = new QMenu(add);
    // The second text of each pair is the action type that addAction() and makeActionCard()
    // compare against. The handler keeps its own copy in `t`, as the list is gone long before a
    // menu entry is clicked.
    for (const auto& [text, type] :
         {std::pair{QStringLiteral("Create an activity"), QStringLiteral("create_activity")},
          std::pair{QStringLiteral("Log a note"), QStringLiteral("log_note")},
          std::pair{QStringLiteral("Flag the deal"), QStringLiteral("flag")},
          std::pair{QStringLiteral("Move to a stage"), QStringLiteral("move_stage")}})
        menu->addAction(text, this, [this, t = type] { addAction(t); });
    add->setMenu(menu);
    // A plain click opens the menu at once; the button has no action of its own.
    add->setPopupMode(QToolButton::InstantPopup);
    thenRow->addWidget(add);
    col->addLayout(thenRow);
    m_noActions = velmora::makeLabel(QStringLiteral("No actions yet — add at least one."),
                                     velmora::TextStyle::bodySmall, "onSurfaceVariant", page);
    col->addWidget(m_noActions);
    m_actionsColumn = new QVBoxLayout;
    m_actionsColumn->setSpacing(8);
    col->addLayout(m_actionsColumn);

    m_save = velmora::makeButton(QStringLiteral("Save rule"), velmora::ButtonKind::filled, {}, page);
    m_save->setObjectName(QStringLiteral("saveRuleButton"));
    connect(m_save, &QPushButton::clicked, this, &WorkflowBuilderScreen::save);
    col->addWidget(m_save, 0, Qt::AlignLeft);
    // Takes up the spare height at the bottom, so the form stays at the top of a tall window.
    col->addStretch(1);

    // A copy is edited, so m_rule keeps the actions as they were when the page opened.
    if (m_rule) m_actions = m_rule->actions;
    if (m_rule && m_rule->conditions && !m_rule->conditions->rules.isEmpty()) {
        // Every stored match other than "any" is read as "all".
        m_match =
            m_rule->conditions->match == QLatin1String("any") ? QStringLiteral("any") : QStringLiteral("all");
        // The value field holds text, so stored values are turned back into it: a string as it is,
        // a number with up to 15 significant digits. 50000 shows as "50000" and 0.1 as "0.1",
        // without binary rounding digits.
        for (const WorkflowCondition& c : m_rule->conditions->rules)
            m_rows.append(makeRow(c.field, c.op,
                                  c.value.isString()   ? c.value.toString()
                                  : c.value.isDouble() ? QString::number(c.value.toDouble(), 'g', 15)
                                                       : c.value.toVariant().toString()));
        // Keeps the toggled handler from running halfway through the setup; the calls below place
        // the rows and set the visibility once.
        const QSignalBlocker quiet(m_onlyIf);
        m_onlyIf->setChecked(true);
    }
    rebuildConditions();
    rebuildActions();
    refreshVisibility();
    // Must come after all filling in. Taken earlier, the starting values themselves would count as
    // unsaved changes.
    m_openedState = formState();
}

WorkflowBuilderScreen::~WorkflowBuilderScreen() = default;

// Gives equal text for equal forms, so states can be compared as strings. Texts are trimmed, so a
// space added at the end of the name is no change. Hidden parts count as well: a new day count
// matters even while another trigger is selected.
QString WorkflowBuilderScreen::formState() const {
    QJsonObject o;
    o.insert(QStringLiteral("name"), m_name->text().trimmed());
    o.insert(QStringLiteral("trigger"), m_trigger->currentData().toInt());
    o.insert(QStringLiteral("stage"), m_stage->currentIndex());
    o.insert(QStringLiteral("stale"), m_stale->text().trimmed());
    o.insert(QStringLiteral("onlyIf"), m_onlyIf->isChecked());
    o.insert(QStringLiteral("match"), m_match);
    QJsonArray rows;
    for (const CondRow& r : m_rows)
        rows.append(QJsonArray{r.field->currentData().toString(), r.op->currentData().toString(),
                               r.value->text().trimmed()});
    o.insert(QStringLiteral("rows"), rows);
    QJsonArray actions;
    // Actions are taken from m_actions, not from the cards, which is enough because card edits are
    // written there at once.
    for (const WorkflowAction& a : m_actions) actions.append(a.toJson());
    o.insert(QStringLiteral("actions"), actions);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

bool WorkflowBuilderScreen::hasUnsavedChanges() const {
    return formState() != m_openedState;
}

// Closes the page directly or asks first. While the question is open further calls do nothing, so
// pressing the arrow again does not stack a second dialog.
void WorkflowBuilderScreen::leave() {
    if (m_asking) return;
    // A save under way closes the page by itself: nothing is left to lose.
    if (m_saving || !hasUnsavedChanges()) {
        closePage();
        return;
    }
    spawn(askAndLeave(), kWorkflowBuilderScreenSource);
}

QCoro::Task<void> WorkflowBuilderScreen::askAndLeave() {
    // The page can be destroyed while the dialog waits. The pointer then turns null, and no member
    // may be touched after the wait.
    QPointer<WorkflowBuilderScreen> self(this);
    m_asking = true;
    velmora::ConfirmRequest ask(QStringLiteral("Discard changes?"),
                                QStringLiteral("Your changes to this rule haven’t been saved."));
    ask.confirmLabel = QStringLiteral("Discard");
    ask.cancelLabel = QStringLiteral("Keep editing");
    ask.destructive = true;
    const bool discard = co_await velmora::confirm(this, ask);
    if (!self) co_return;
    m_asking = false;
    if (discard) closePage();
}

// Pops only while this page is the current one. If a save ends after the user has moved on, an
// unconditional pop would close some other page.
void WorkflowBuilderScreen::closePage() {
    if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
}

QList<CondRow> WorkflowBuilderScreen::rows() const {
    return m_rows;
}

// Reads the headers from the cards in the layout, in shown order. Cards waiting for deletion have
// already been taken out of it and are not counted.
QStringList WorkflowBuilderScreen::actionHeaders() const {
    QStringList out;
    for (int i = 0; i < m_actionsColumn->count(); ++i)
        if (QWidget* card = m_actionsColumn->itemAt(i)->widget())
            if (auto* header = card->findChild<QLabel*>(QStringLiteral("actionHeader")))
                out.append(header->text());
    return out;
}

// itemAt() gives null for an index outside the layout, so a wrong index yields null here too.
QWidget* WorkflowBuilderScreen::actionCard(int index) const {
    QLayoutItem* item = m_actionsColumn->itemAt(index);
    return item ? item->widget() : nullptr;
}

// isHidden() tells only whether the line itself was hidden, not whether its container is, so the
// switch is checked as well.
bool WorkflowBuilderScreen::isMatchLineShown() const {
    return m_onlyIf->isChecked() && !m_matchLine->isHidden();
}

// Sets the checked state of both buttons. A click on the checked button would otherwise uncheck it
// and leave neither marked; m_match stays the value that is saved.
void WorkflowBuilderScreen::setMatch(const QString& match) {
    m_match = match;
    for (QPushButton* b : m_matchButtons) b->setChecked(b->objectName() == QStringLiteral("match_") + match);
}

// Works out each visibility from the current state, so it can be called at any time after
// construction. Code that changes the trigger, the switch, or the number of rows or actions has to
// end with it.
void WorkflowBuilderScreen::refreshVisibility() {
    const auto trigger = WorkflowTrigger(m_trigger->currentData().toInt());
    m_stageLine->setVisible(trigger == WorkflowTrigger::enterStage);
    m_staleLine->setVisible(trigger == WorkflowTrigger::dealStale);
    m_conditions->setVisible(m_onlyIf->isChecked());
    // Matching all or any makes a difference only from two rows on: with one row the line is
    // hidden, with two it shows.
    m_matchLine->setVisible(m_rows.size() >= 2);
    setMatch(m_match);
    m_noActions->setVisible(m_actions.isEmpty());
}

// Creates the row's widgets under m_conditions but neither lists nor places them. The caller
// appends the result to m_rows and then calls rebuildConditions().
CondRow WorkflowBuilderScreen::makeRow(const QString& fieldKey, const QString& opKey, const QString& value) {
    CondRow row;
    row.widget = new QWidget(m_conditions);
    row.widget->setObjectName(QStringLiteral("conditionRow"));
    auto* line = new QHBoxLayout(row.widget);
    line->setContentsMargins(0, 0, 0, 0);
    row.field = choiceBox(kFields, fieldKey, row.widget);
    row.op = choiceBox(kOperators, opKey, row.widget);
    row.value = field(QStringLiteral("value"), value, row.widget);
    row.value->setObjectName(QStringLiteral("conditionValue"));
    line->addWidget(row.field, 3);
    line->addWidget(row.op, 2);
    line->addWidget(row.value, 3);
    QToolButton* remove =
        velmora::makeIconButton(QStringLiteral("close"), QStringLiteral("Remove"), 18, row.widget);
    remove->setObjectName(QStringLiteral("removeConditionButton"));
    QWidget* rowWidget = row.widget;
    // The row is found by its widget, not by an index kept from its creation, because removing an
    // earlier row shifts the later ones. With rows 0, 1 and 2, removing 0 turns the old 2 into 1.
    connect(remove, &QToolButton::clicked, this, [this, rowWidget] {
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].widget == rowWidget) {
                m_rows.removeAt(i);
                break;
            }
        // The clicked button is a child of this widget, so deleting at once would destroy the
        // sender while its signal is still running.
        rowWidget->deleteLater();
        refreshVisibility();
    });
    line->addWidget(remove);
    return row;
}

// Starts as "Value > " with an empty value. save() skips such a row until something is typed in
// it.
void WorkflowBuilderScreen::addConditionRow() {
    m_rows.append(makeRow(QStringLiteral("value"), QStringLiteral("gt"), QString()));
    rebuildConditions();
    refreshVisibility();
}

void WorkflowBuilderScreen::rebuildConditions() {
    for (const CondRow& r : m_rows) m_rowsColumn->addWidget(r.widget);  // re-adding keeps the order
}

// Gives the new action starting values for the fields its card shows. Empty texts are set on
// purpose, so the field is present but blank. A move action has no target when there are no
// stages.
void WorkflowBuilderScreen::addAction(const QString& type) {
    WorkflowAction a;
    a.type = type;
    if (type == QLatin1String("create_activity")) {
        a.activityType = QStringLiteral("task");
        a.subject = QString();
        a.dueInDays = 2;
        a.assignTo = QStringLiteral("owner");
    } else if (type == QLatin1String("log_note")) {
        a.text = QString();
    } else if (type == QLatin1String("flag")) {
        a.reason = QString();
    } else if (type == QLatin1String("move_stage")) {
        if (!m_stages.isEmpty()) a.toStageId = m_stages.first().stageId;
    }
    m_actions.append(a);
    rebuildActions();
    refreshVisibility();
}

// Stores the action and changes only the card's header. Rebuilding the card here would destroy the
// field being typed in, together with its focus and cursor. An index outside the list is ignored.
void WorkflowBuilderScreen::replaceAction(int index, const WorkflowAction& action) {
    if (index < 0 || index >= m_actions.size()) return;
    m_actions[index] = action;
    if (QWidget* card = actionCard(index))
        if (auto* header = card->findChild<QLabel*>(QStringLiteral("actionHeader")))
            header->setText(action.summary());
}

// Replaces all cards, not just the changed one, because each card's handlers hold the index it was
// built with. After action 1 of 0, 1 and 2 is removed, the old card 2 would otherwise write to a
// place that no longer exists.
void WorkflowBuilderScreen::rebuildActions() {
    while (QLayoutItem* item = m_actionsColumn->takeAt(0)) {
        // This also runs from a click on a card's own remove button, so the card must outlive that
        // signal. The layout item is a separate object that takeAt() hands over, hence the delete
        // below.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    for (int i = 0; i < m_actions.size(); ++i) m_actionsColumn->addWidget(makeActionCard(i));
}

// Builds the card for m_actions[index], which must exist. Its handlers keep `index`, so the card
// is valid only until the list changes its order or length; rebuildActions() then makes new ones.
QWidget* WorkflowBuilderScreen::makeActionCard(int index) {
    const WorkflowAction action = m_actions[index];
    // Starts without a parent; rebuildActions() adds it to the column, which puts it under the
    // page.
    auto* card = new velmora::Card(nullptr, velmora::CardKind::outlined);
    card->setObjectName(QStringLiteral("actionCard"));
    auto* head = new QHBoxLayout;
    QLabel* header = makeHeading(action.summary(), card);
    header->setObjectName(QStringLiteral("actionHeader"));
    head->addWidget(header, 1);
    QToolButton* remove =
        velmora::makeIconButton(QStringLiteral("delete_outline"), QStringLiteral("Remove action"), 18, card);
    remove->setObjectName(QStringLiteral("removeActionButton"));
    connect(remove, &QToolButton::clicked, this, [this, index] {
        if (index >= m_actions.size()) return;
        m_actions.removeAt(index);
        rebuildActions();
        refreshVisibility();
    });
    head->addWidget(remove);
    card->body()->addLayout(head);

    // Every change replaces the action with a copy in which only the changed field is new.
    const auto change = [this, index](const std::function<void(WorkflowAction&)>& apply) {
        if (index >= m_actions.size()) return;
        // Working on a copy keeps the fields this card does not show, and replaceAction() then
        // updates list and header together. Typing a subject in card 1 changes only the subject of
        // m_actions[1].
        WorkflowAction copy = m_actions[index];
        apply(copy);
        replaceAction(index, copy);
    };
    if (action.type == QLatin1String("create_activity")) {
        auto* line = new QHBoxLayout;
        QComboBox* type =
            choiceBox(kActivityTypes, action.activityType.value_or(QStringLiteral("task")), card);
        type->setObjectName(QStringLiteral("activityTypeBox"));
        connect(type, &QComboBox::currentIndexChanged, this, [change, type] {
            const QString value = type->currentData().toString();
            if (!value.isEmpty()) change([value](WorkflowAction& a) { a.activityType = value; });
        });
        line->addWidget(labelled(QStringLiteral("Type"), type, card), 2);
        QLineEdit* days = field(QString(), QString::number(action.dueInDays.value_or(2)), card);
        days->setObjectName(QStringLiteral("inDaysField"));
        days->setMaximumWidth(90);
        // textEdited reports typing only, not text set by code. Text that is no whole number, an
        // empty field included, is stored as 0 days, while the field keeps what was typed.
        connect(days, &QLineEdit::textEdited, this, [change](const QString& text) {
            bool ok = false;
            const qint64 n = text.trimmed().toLongLong(&ok);
            change([n, ok](WorkflowAction& a) { a.dueInDays = ok ? n : 0; });
        });
        line->addWidget(labelled(QStringLiteral("In days"), days, card));
        card->body()->addLayout(line);
        QLineEdit* subject = field(QString(), action.subject.value_or(QString()), card);
        subject->setObjectName(QStringLiteral("subjectField"));
        connect(subject, &QLineEdit::textEdited, this,
                [change](const QString& text) { change([text](WorkflowAction& a) { a.subject = text; }); });
        card->body()->addWidget(
            labelled(QStringLiteral("Subject (supports {deal} {stage} {company})"), subject, card));
    } else if (action.type == QLatin1String("log_note")) {
        auto* note = new QPlainTextEdit(action.text.value_or(QString()), card);
        note->setObjectName(QStringLiteral("noteField"));
        // Room for about three lines of text, plus 16 pixels for frame and margins.
        note->setMaximumHeight(note->fontMetrics().lineSpacing() * 3 + 16);
        // QPlainTextEdit has no signal for typing alone and textChanged carries no text, so the
        // note is read back from the widget. The starting text is set before this connection and
        // causes no change.
        connect(note, &QPlainTextEdit::textChanged, this, [change, note] {
            const QString text = note->toPlainText();
            change([text](WorkflowAction& a) { a.text = text; });
        });
        card->body()->addWidget(
            labelled(QStringLiteral("Note text (supports {deal} {stage} {company})"), note, card));
    } else if (action.type == QLatin1String("move_stage")) {
        auto* stage = new QComboBox(card);
        stage->setObjectName(QStringLiteral("moveStageBox"));
        for (const PipelineStage& s : m_stages) stage->addItem(s.name, s.stageId);
        const int at = action.toStageId ? stage->findData(*action.toStageId) : 0;
        stage->setCurrentIndex(at >= 0 ? at : 0);
        connect(stage, &QComboBox::currentIndexChanged, this, [change, stage] {
            // Index -1 means nothing is selected; its empty data would read as stage id 0.
            if (stage->currentIndex() < 0) return;
            const qint64 id = stage->currentData().toLongLong();
            change([id](WorkflowAction& a) { a.toStageId = id; });
        });
        card->body()->addWidget(labelled(QStringLiteral("Move to stage"), stage, card));
    } else {
        // Handles "flag", and any type not named above also gets this field.
        QLineEdit* reason = field(QString(), action.reason.value_or(QString()), card);
        reason->setObjectName(QStringLiteral("reasonField"));
        connect(reason, &QLineEdit::textEdited, this,
                [change](const QString& text) { change([text](WorkflowAction& a) { a.reason = text; }); });
        card->body()->addWidget(labelled(QStringLiteral("Flag reason"), reason, card));
    }
    return card;
}

// Checks the form from the name onwards and stops at the first problem with a message, so nothing
// is sent from an incomplete form. What passes is copied into a Draft, and typing during the save
// no longer affects what goes out.
void WorkflowBuilderScreen::save() {
    if (m_saving) return;
    const auto refuse = [this](const QString& text) { velmora::showSnack(this, text); };
    auto draft = std::make_shared<Draft>();
    draft->name = m_name->text().trimmed();
    draft->trigger = WorkflowTrigger(m_trigger->currentData().toInt());
    if (draft->name.isEmpty()) return refuse(QStringLiteral("Give the rule a name."));
    if (m_actions.isEmpty()) return refuse(QStringLiteral("Add at least one action."));
    // Only the value belonging to the chosen trigger is read, so a bad day count in the hidden
    // field does not block a stage rule.
    if (draft->trigger == WorkflowTrigger::enterStage) {
        if (m_stage->currentIndex() < 0)
            return refuse(QStringLiteral("Pick the stage that triggers this rule."));
        draft->stageId = m_stage->currentData().toLongLong();
    }
    if (draft->trigger == WorkflowTrigger::dealStale) {
        bool ok = false;
        const qint64 days = m_stale->text().trimmed().toLongLong(&ok);
        // An empty field, "2.5", "0" and "-3" are all refused.
        if (!ok || days <= 0) return refuse(QStringLiteral("Enter a positive number of days."));
        draft->staleDays = days;
    }
    if (m_onlyIf->isChecked()) {
        WorkflowConditions conditions;
        conditions.match = m_match;
        for (const CondRow& r : m_rows) {
            const QString text = r.value->text().trimmed();
            // Rows without a value are left out: of three rows with one blank, two are sent.
            if (text.isEmpty()) continue;
            const QString op = r.op->currentData().toString();
            const QJsonValue value = typedValue(text);
            // "more than" and "less than" compare numbers: a word there would never match.
            if ((op == QLatin1String("gt") || op == QLatin1String("lt")) && !value.isDouble())
                return refuse(QStringLiteral("“") + r.field->currentText() + QLatin1Char(' ') +
                              r.op->currentText() + QStringLiteral("” needs a number; “") + text +
                              QStringLiteral("” is not one."));
            conditions.rules.append({r.field->currentData().toString(), op, value});
        }
        // Reached when every row is blank or all were removed. Saving without conditions would
        // make the rule run on every deal although the switch says otherwise.
        if (conditions.rules.isEmpty())
            return refuse(QStringLiteral("Add at least one complete condition, or turn “Only if” off."));
        draft->conditions = conditions;
    }
    draft->actions = m_actions;
    if (m_rule) draft->ruleId = m_rule->ruleId;
    spawn(send(draft), kWorkflowBuilderScreenSource);
}

// Writes the draft and brings the page back to rest. The draft is shared with the steps below,
// which can outlast this page. QCoro tasks start running at once, so m_saving is set before save()
// returns and a second click is turned away.
QCoro::Task<void> WorkflowBuilderScreen::send(std::shared_ptr<Draft> draft) {
    QPointer<WorkflowBuilderScreen> self(this);
    m_saving = true;
    m_save->setEnabled(false);
    m_save->setText(QStringLiteral("Saving…"));
    // The client is held weakly and tested when a step runs, since it may be gone by then.
    const QPointer<ApiClient> api = AdminServices::installed().api;
    // A new rule whose save went unanswered is looked for among the rules before it is sent again.
    const QString key = formState();
    // `key` is the form as it was at sending, taken before any wait, so later typing does not
    // change which attempt it stands for. An edit carries its ruleId and skips the look.
    const bool look = !draft->ruleId && m_unanswered.wentOut(key);
    // The captures of a coroutine lambda live in the lambda object, not in the running task, so
    // the object must outlive the task. steps.send keeps copies of both `find` and `write`.
    std::function<QCoro::Task<bool>()> find = [api, draft]() -> QCoro::Task<bool> {
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        PipelineRepository repo(*api);
        const QList<WorkflowRule> rules = co_await repo.workflows();
        // Name, trigger and stage must all agree. The draft's name is trimmed, and its stage is
        // empty unless the trigger is enterStage, in which case only a rule without a stage
        // matches.
        co_return std::any_of(rules.cbegin(), rules.cend(), [&](const WorkflowRule& r) {
            return r.name == draft->name && r.trigger == draft->trigger && r.triggerStageId == draft->stageId;
        });
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [api,
                                                           draft](WriteTicket ticket) -> QCoro::Task<void> {
        if (!api) throw ApiException(0, QStringLiteral("The program is closing"));
        PipelineRepository repo(*api);
        if (draft->ruleId) {
            // Conditions switched off clear the rule's: the empty block is sent.
            const WorkflowConditions conditions = draft->conditions.value_or(WorkflowConditions());
            co_await repo.updateWorkflow(ticket, *draft->ruleId, draft->name, draft->trigger, draft->stageId,
                                         draft->staleDays, conditions, draft->actions);
        } else {
            (void)co_await repo.createWorkflow(ticket, draft->name, draft->trigger, draft->stageId,
                                               draft->staleDays, draft->conditions, draft->actions);
        }
    };
    // Shared because the steps are moved into runWrite() while the result is read here after the
    // wait. It can still be empty then, which is why both reads below give a fallback.
    auto outcome = std::make_shared<std::optional<CreateOutcome>>();
    WriteSteps steps;
    steps.send = [look, find, write, outcome](WriteTicket ticket) {
        return createdOnce(ticket, look, find, write, outcome);
    };
    steps.takeBack = [this] { m_unanswered.forget(); };
    steps.words.couldnt = QStringLiteral("Couldn’t save the rule");
    // No answer: the form stays as typed, and the next save looks first.
    steps.words.what = m_unanswered.what();
    steps.words.done = QStringLiteral("sent");
    steps.words.typedKept = true;
    SayText say = sayOn(this);
    const WriteOutcome came = co_await runWrite(this, std::move(say), std::move(steps));
    // The page may have been destroyed during the write; this test has to come before any member
    // is used.
    if (!self) co_return;
    m_saving = false;
    m_save->setEnabled(true);
    m_save->setText(QStringLiteral("Save rule"));
    // The form stays open with everything typed. Only an unanswered write is noted under its key,
    // counted as maybeSent when no outcome was recorded; the next save of the same form can then
    // look first.
    if (came != WriteOutcome::done) {
        if (came == WriteOutcome::unanswered)
            (void)m_unanswered.settle(key, outcome->value_or(CreateOutcome::maybeSent));
        // saveFinished is emitted for every ending that leaves the page alive, whereas saved is
        // emitted only after success.
        emit saveFinished();
        co_return;
    }
    // Settles the attempt under the same key, and a text that comes back is shown to the user.
    const QString said = m_unanswered.settle(key, outcome->value_or(CreateOutcome::made));
    if (!said.isEmpty()) velmora::showSnack(this, said);
    emit saved();
    emit saveFinished();
    // Comes last, after both signals, so nothing here uses the page once it has been popped.
    closePage();
}

}  // namespace kelvanto

#include "moc_workflow_builder_screen.cpp"
