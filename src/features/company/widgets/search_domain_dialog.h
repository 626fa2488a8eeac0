#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QString>

#include <optional>

class QLineEdit;
class QPushButton;

namespace kelvanto {

// "Search a different domain": one "Domain" field, filled with the domain searched so far.
// Enter in the field or "Re-search" closes it with the trimmed text; "Cancel" with nothing.
class SearchDomainDialog : public QDialog {
    Q_OBJECT
public:
    SearchDomainDialog(const QString& currentDomain, QWidget* parent);
    QLineEdit* domainField() const { return m_domain; }
    QPushButton* searchButton() const { return m_search; }
    QPushButton* cancelButton() const { return m_cancel; }
    // The trimmed text once closed with "Re-search" or Enter; none when cancelled.
    std::optional<QString> answer() const { return m_answer; }

    static const QString title;

private:
    void confirm();

    QLineEdit* m_domain;
    QPushButton* m_search;
    QPushButton* m_cancel;
    std::optional<QString> m_answer;
};

// Shows the dialog and gives the trimmed text typed (possibly empty), or none when cancelled.
// The next-answer hook answers first: a text is what was typed, any other value cancels.
QCoro::Task<std::optional<QString>> askSearchDomain(QWidget* parent, QString currentDomain);

}  // namespace kelvanto
