#pragma once

#include "features/segments/data/segment_models.h"
#include "velmora_design/card.h"

#include <QCoro/QCoroTask>
#include <QDate>

#include <optional>

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace kelvanto {

// One rule of the segment builder: the field and operator drop-downs, the remove button and, under
// them, the value editor of the field's kind (a text field; Yes/No; "from" and "to" numbers kept
// as typed; "from" and "to" days through the date picker). The card edits its own copy of the rule
// and reports every change; choosing another field is left to the builder, which puts a fresh rule
// for that field in its place.
class SegmentRuleCard : public velmora::Card {
    Q_OBJECT
public:
    static const QDate kFirstDay;    // 1 January 2015
    static const QDate kLastDay;     // 1 January 2035
    static const QDate kDefaultDay;  // 1 January 2026, where a picker starts without a bound

    explicit SegmentRuleCard(const SegmentRule& rule, QWidget* parent = nullptr);

    const SegmentRule& rule() const { return m_rule; }

    // The day a bound names when it reads as an ISO-8601 date or date-time, as written.
    static std::optional<QDate> boundDay(const std::optional<QString>& bound);
    // "2026-03-01", or "any" when the bound names no day.
    static QString dateBoxText(const std::optional<QString>& bound);
    // The bound for a picked day: that day at local midnight, with no zone.
    static QString boundForDay(QDate day);

    QComboBox* fieldBox() const { return m_field; }
    QComboBox* opBox() const { return m_op; }
    QToolButton* removeButton() const { return m_remove; }
    // Each of these is null unless the field's kind uses it.
    QLineEdit* valueField() const { return m_value; }
    QPushButton* yesButton() const { return m_yes; }
    QPushButton* noButton() const { return m_no; }
    QLineEdit* fromField() const { return m_fromNumber; }
    QLineEdit* toField() const { return m_toNumber; }
    QPushButton* fromDateBox() const { return m_fromDate; }
    QPushButton* toDateBox() const { return m_toDate; }

signals:
    void fieldChosen(kelvanto::SegmentField field);
    // The operator, value or a bound changed.
    void ruleEdited(const kelvanto::SegmentRule& rule);
    void removeRequested();
    // A date picker closed, picked or cancelled.
    void datePickFinished();

private:
    QWidget* buildValueEditor();
    QLineEdit* numberField(const QString& caption, std::optional<QString> SegmentRule::*bound);
    QPushButton* dateBox(std::optional<QString> SegmentRule::*bound);
    QCoro::Task<void> pickDay(QPushButton* box, std::optional<QString> SegmentRule::*bound);

    SegmentRule m_rule;
    QComboBox* m_field = nullptr;
    QComboBox* m_op = nullptr;
    QToolButton* m_remove = nullptr;
    QLineEdit* m_value = nullptr;
    QPushButton* m_yes = nullptr;
    QPushButton* m_no = nullptr;
    QLineEdit* m_fromNumber = nullptr;
    QLineEdit* m_toNumber = nullptr;
    QPushButton* m_fromDate = nullptr;
    QPushButton* m_toDate = nullptr;
};

}  // namespace kelvanto
