#pragma once

#include "features/company/data/activity_models.h"
#include "velmora_design/card.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {
class BusyIndicator;
}

namespace kelvanto {

class BackendCompanyRepository;

// Checks a UK VAT number with HMRC through the backend and shows the outcome, the registered
// name and address and HMRC's consultation number; a registered name unlike the company's own is
// flagged. Nothing is stored: the result lives as long as the card.
class VatCheckCard : public velmora::Card {
    Q_OBJECT
public:
    VatCheckCard(QPointer<BackendCompanyRepository> repository, QString companyName,
                 QWidget* parent = nullptr);
    void setCompanyName(QString companyName);

    // Whether two names differ: neither contains the other once both are upper case and kept to
    // A–Z and 0–9. No difference when the register name is blank or either name keeps nothing.
    static bool namesDiffer(const QString& registerName, const QString& hmrcName);

    QLineEdit* field() const { return m_field; }
    QPushButton* checkButton() const { return m_check; }
    bool isBusy() const { return m_busy; }
    std::optional<QString> message() const { return m_message; }
    std::optional<VatCheckResult> result() const { return m_result; }

    // Runs the check on what the field holds (what "Check" and Enter do).
    QCoro::Task<void> check();

signals:
    // A check finished with a result or a message (not sent when the number was refused unsent).
    void checkFinished();

private:
    void render();
    QWidget* banner(const QString& iconName, const QColor& colour, const QString& text,
                    QWidget* parent) const;
    void addResultView(QVBoxLayout* col, QWidget* parent) const;

    QPointer<BackendCompanyRepository> m_repository;
    QString m_companyName;
    bool m_busy = false;
    std::optional<VatCheckResult> m_result;
    std::optional<QString> m_message;
    quint64 m_generation = 0;

    QLineEdit* m_field;
    QPushButton* m_check;
    velmora::BusyIndicator* m_spinner;
    QWidget* m_output;
};

}  // namespace kelvanto
