#pragma once

#include "features/company/data/domain_models.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QList>
#include <QMetaType>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kelvanto {

class BackendCompanyRepository;

// What the user chose for a company's website domain. Exactly one meaning holds: a website
// (both flags false), clear (no website) or no domain (no website).
struct RecheckDomainOutcome {
    std::optional<QString> website;  // a web address ("https://" put in front of a bare domain)
    bool clear = false;              // remove the stored website
    bool noDomain = false;           // the company has no findable website

    static RecheckDomainOutcome forWebsite(QString website) { return {std::move(website), false, false}; }
    static RecheckDomainOutcome cleared() { return {std::nullopt, true, false}; }
    static RecheckDomainOutcome none() { return {std::nullopt, false, true}; }
    bool operator==(const RecheckDomainOutcome&) const = default;
};

// Lets the user correct a company's website domain by hand: pick one of the finder's candidates
// for the name, type a domain, search the web, clear it or mark the company as having no website.
// It changes nothing itself: its caller saves the outcome.
class RecheckDomainDialog : public QDialog {
    Q_OBJECT
public:
    RecheckDomainDialog(QPointer<BackendCompanyRepository> repository, QString companyName,
                        std::optional<QString> currentDomain, QWidget* parent = nullptr);

    QLineEdit* domainField() const { return m_field; }
    bool isLoading() const { return m_loading; }
    const std::optional<QList<DomainResult>>& candidates() const { return m_candidates; }
    // The choice once closed with one; none after "Cancel" or a dismissal.
    std::optional<RecheckDomainOutcome> outcome() const { return m_outcome; }

private:
    QCoro::Task<void> loadCandidates();
    void showCandidates();
    void save();
    void finishWith(RecheckDomainOutcome outcome);

    QPointer<BackendCompanyRepository> m_repository;
    QString m_companyName;
    std::optional<QString> m_currentDomain;
    bool m_loading = false;
    std::optional<QList<DomainResult>> m_candidates;
    std::optional<QString> m_error;
    std::optional<RecheckDomainOutcome> m_outcome;

    QLineEdit* m_field;
    QLabel* m_fieldError;
    QVBoxLayout* m_section;
    QWidget* m_sectionContent = nullptr;
};

// Shows the dialog and gives the outcome, or none when it was closed without one. The next-answer
// hook (velmora::DialogAnswers) answers first: a RecheckDomainOutcome is the user's choice, any
// other value closes without one.
QCoro::Task<std::optional<RecheckDomainOutcome>> showRecheckDomainDialog(
    QWidget* parent, QPointer<BackendCompanyRepository> repository, QString companyName,
    std::optional<QString> currentDomain);

}  // namespace kelvanto

Q_DECLARE_METATYPE(kelvanto::RecheckDomainOutcome)
