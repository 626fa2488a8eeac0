#pragma once

#include "features/admin/data/qualification_repository.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

// One threshold of the qualification rule: its label and hint, minus, the value and plus, and an
// optional amber warning under the row. A value below 1 switches the criterion off.
class QualificationStepper : public QWidget {
    Q_OBJECT
public:
    QualificationStepper(const QString& label, const QString& hint, int step = 1, QWidget* parent = nullptr);

    void setValue(qint64 value);
    qint64 value() const { return m_value; }
    // Shown under the row while not empty.
    void setWarning(const QString& warning);
    QString warning() const;
    QString shownValue() const;
    QString shownHint() const;
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }

signals:
    // A press of minus or plus, with the new value.
    void changed(qint64 value);

private:
    void redraw();

    QString m_hintText;
    int m_step;
    qint64 m_value = 0;
    QLabel* m_hint;
    QLabel* m_box;
    QLabel* m_warning;
    QToolButton* m_minus;
    QToolButton* m_plus;
};

// The confirmation of applying the rule: opened at once with a spinner while the dry run is
// asked for, then its lines and the confirming button, or what went wrong. Cancel closes it.
class QualificationApplyDialog : public QDialog {
    Q_OBJECT
public:
    explicit QualificationApplyDialog(QWidget* parent);
    void showDryRun(const QualificationApplyResult& dryRun);
    void showFailure(const QString& text);
    bool isChecking() const;
    // True once closed by the confirming button.
    bool confirmed() const { return m_confirmed; }

private:
    QWidget* m_checking;
    QLabel* m_failure;
    QVBoxLayout* m_lines;
    QPushButton* m_cancel;
    QPushButton* m_yes;
    bool m_confirmed = false;
};

// The confirmation of applying the rule to the existing leads, built from a dry run. The next
// answer hook of the dialogs answers first when set.
struct QualificationApplyAsk {
    // The lines of the dialog in order (the amber note first when there is one).
    static QStringList lines(const QualificationApplyResult& dryRun);
    // "Apply", or "Remove N & apply".
    static QString confirmLabel(const QualificationApplyResult& dryRun);
    static QCoro::Task<bool> ask(QWidget* parent, QualificationApplyResult dryRun);
    // The same in `dialog`, already open while the dry run was asked for; a hook's answer closes it.
    static QCoro::Task<bool> askIn(QPointer<QualificationApplyDialog> dialog, QualificationApplyResult dryRun);
};

}  // namespace kelvanto
