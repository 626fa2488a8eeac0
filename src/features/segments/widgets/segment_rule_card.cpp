#include "features/segments/widgets/segment_rule_card.h"

#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/widgets/date_time_pickers.h"
#include "velmora_design/chip.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;

const QDate SegmentRuleCard::kFirstDay(2015, 1, 1);
const QDate SegmentRuleCard::kLastDay(2035, 1, 1);
const QDate SegmentRuleCard::kDefaultDay(2026, 1, 1);

namespace {

// A captioned editor: the small caption above the field.
QWidget* captioned(const QString& caption, QWidget* field) {
    auto* box = new QWidget;
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    QLabel* c = velmora::makeLabel(caption, velmora::TextStyle::labelSmall, "onSurfaceVariant");
    col->addWidget(c);
    col->addWidget(field);
    return box;
}

// Two exclusive choices side by side.
std::pair<QPushButton*, QPushButton*> twoChoices(QWidget* owner, QHBoxLayout* row, const QString& first,
                                                 const QString& second, bool firstOn) {
    auto* a = new velmora::Chip(first, {}, true);
    auto* b = new velmora::Chip(second, {}, true);
    auto* group = new QButtonGroup(owner);
    group->setExclusive(true);
    group->addButton(a);
    group->addButton(b);
    (firstOn ? a : b)->setChecked(true);
    row->addWidget(a);
    row->addWidget(b);
    return {a, b};
}

}  // namespace

std::optional<QDate> SegmentRuleCard::boundDay(const std::optional<QString>& bound) {
    if (!bound) return std::nullopt;
    const QString text = bound->trimmed();
    const QDate day = QDate::fromString(text, Qt::ISODate);
    if (day.isValid()) return day;
    const QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (at.isValid()) return at.date();
    return std::nullopt;
}

QString SegmentRuleCard::dateBoxText(const std::optional<QString>& bound) {
    const std::optional<QDate> day = boundDay(bound);
    // Shown as every date on screen is; the bound sent stays in the written form.
    return day ? formatDate(*day) : u"any"_s;
}

QString SegmentRuleCard::boundForDay(QDate day) {
    // Written from the calendar day itself: no zone, and no shift where summer time starts.
    return day.toString(u"yyyy-MM-dd"_s) + u"T00:00:00.000"_s;
}

SegmentRuleCard::SegmentRuleCard(const SegmentRule& rule, QWidget* parent)
    : velmora::Card(parent, velmora::CardKind::outlined), m_rule(rule) {
    setObjectName(u"segmentRuleCard"_s);
    body()->setContentsMargins(12, 8, 8, 12);
    body()->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    m_field = new QComboBox;
    m_field->setObjectName(u"ruleField"_s);
    for (SegmentField f : allSegmentFields()) m_field->addItem(label(f), int(f));
    m_field->setCurrentIndex(m_field->findData(int(m_rule.field)));
    m_field->setMinimumWidth(150);
    connect(m_field, &QComboBox::activated, this,
            [this](int index) { emit fieldChosen(SegmentField(m_field->itemData(index).toInt())); });
    top->addWidget(m_field, 3);
    m_op = new QComboBox;
    m_op->setObjectName(u"ruleOp"_s);
    for (SegmentOp o : operatorsFor(kindOf(m_rule.field))) m_op->addItem(label(o), int(o));
    m_op->setCurrentIndex(std::max(0, m_op->findData(int(m_rule.op))));
    connect(m_op, &QComboBox::activated, this, [this](int index) {
        m_rule.op = SegmentOp(m_op->itemData(index).toInt());
        emit ruleEdited(m_rule);
    });
    top->addWidget(m_op, 2);
    m_remove = velmora::makeIconButton(u"close"_s, u"Remove rule"_s, 20);
    m_remove->setObjectName(u"removeRule"_s);
    connect(m_remove, &QToolButton::clicked, this, &SegmentRuleCard::removeRequested);
    top->addWidget(m_remove);
    body()->addLayout(top);
    body()->addWidget(buildValueEditor());
}

QWidget* SegmentRuleCard::buildValueEditor() {
    auto* editor = new QWidget;
    editor->setObjectName(u"ruleValueEditor"_s);
    auto* row = new QHBoxLayout(editor);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    switch (kindOf(m_rule.field)) {
        case SegKind::boolean: {
            row->addWidget(velmora::makeLabel(u"is"_s));
            std::tie(m_yes, m_no) = twoChoices(this, row, u"Yes"_s, u"No"_s, m_rule.value != u"false"_s);
            m_yes->setObjectName(u"ruleYes"_s);
            m_no->setObjectName(u"ruleNo"_s);
            const auto choose = [this](bool yes) {
                m_rule.value = yes ? u"true"_s : u"false"_s;
                emit ruleEdited(m_rule);
            };
            connect(m_yes, &QPushButton::clicked, this, [choose] { choose(true); });
            connect(m_no, &QPushButton::clicked, this, [choose] { choose(false); });
            row->addStretch(1);
            break;
        }
        case SegKind::text: {
            m_value = new QLineEdit(m_rule.value.value_or(QString()));
            m_value->setObjectName(u"ruleValue"_s);
            m_value->setPlaceholderText(u"value"_s);
            connect(m_value, &QLineEdit::textEdited, this, [this](const QString& text) {
                m_rule.value = text;
                emit ruleEdited(m_rule);
            });
            row->addWidget(captioned(u"value"_s, m_value), 1);
            break;
        }
        case SegKind::number:
            m_fromNumber = numberField(u"from"_s, &SegmentRule::from);
            m_toNumber = numberField(u"to"_s, &SegmentRule::to);
            row->addWidget(captioned(u"from"_s, m_fromNumber), 1);
            row->addWidget(captioned(u"to"_s, m_toNumber), 1);
            break;
        case SegKind::date:
            m_fromDate = dateBox(&SegmentRule::from);
            m_toDate = dateBox(&SegmentRule::to);
            row->addWidget(captioned(u"from"_s, m_fromDate), 1);
            row->addWidget(captioned(u"to"_s, m_toDate), 1);
            break;
    }
    return editor;
}

QLineEdit* SegmentRuleCard::numberField(const QString& caption, std::optional<QString> SegmentRule::*bound) {
    auto* field = new QLineEdit((m_rule.*bound).value_or(QString()));
    field->setObjectName(u"rule_"_s + caption);
    field->setPlaceholderText(caption);
    field->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Kept exactly as typed: the backend reads the bound.
    connect(field, &QLineEdit::textEdited, this, [this, bound](const QString& text) {
        m_rule.*bound = text;
        emit ruleEdited(m_rule);
    });
    return field;
}

QPushButton* SegmentRuleCard::dateBox(std::optional<QString> SegmentRule::*bound) {
    QPushButton* box =
        velmora::makeButton(dateBoxText(m_rule.*bound), velmora::ButtonKind::outlined, u"calendar_today"_s);
    box->setObjectName(bound == &SegmentRule::from ? u"ruleFromDate"_s : u"ruleToDate"_s);
    connect(box, &QPushButton::clicked, this,
            [this, box, bound] { spawn(pickDay(box, bound), u"Segment builder"_s); });
    return box;
}

QCoro::Task<void> SegmentRuleCard::pickDay(QPushButton* box, std::optional<QString> SegmentRule::*bound) {
    QPointer<SegmentRuleCard> self(this);
    const DatePickRequest request{boundDay(m_rule.*bound).value_or(kDefaultDay), kFirstDay, kLastDay};
    const std::optional<QDate> day = co_await pickDate(this, request);
    if (!self) co_return;
    if (day) {
        m_rule.*bound = boundForDay(*day);
        box->setText(dateBoxText(m_rule.*bound));
        emit ruleEdited(m_rule);
    }
    emit datePickFinished();
}

}  // namespace kelvanto

#include "moc_segment_rule_card.cpp"
