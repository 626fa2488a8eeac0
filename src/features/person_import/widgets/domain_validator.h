#pragma once

#include "features/person_import/data/staged_person.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace velmora {
class BusyIndicator;
class IconLabel;
}  // namespace velmora

namespace kelvanto {

// "https://<host>/" for a domain that is a plain host name (labels of letters, digits and hyphens
// joined by dots; an internationalised name in its ASCII form); none for anything else, so a
// domain from someone's sheet cannot carry a user, a path or a port into the address.
std::optional<QUrl> domainSiteUrl(const QString& domain);
// The web search for a domain's register number: "q" set through QUrlQuery, so the domain cannot
// add parameters or change the target.
QUrl registerNumberSearchUrl(const QString& domain);

// What the batch wizard gives a domain's card, rebuilt as its state changes.
struct DomainValidatorInput {
    DomainUnmatched domain;
    bool accepted = false;
    bool notFound = false;
    bool autoMatched = false;
    std::optional<QString> hint;
    std::optional<QString> acceptedName;
    std::function<QCoro::Task<QList<ChCandidate>>(QString term)> search;
    std::function<QCoro::Task<void>(ChCandidate)> accept;
    std::function<QCoro::Task<void>()> markNotFound;
    std::function<QCoro::Task<void>()> undo;
};

// The card of one e-mail domain without a company: find its register company and accept it, mark
// it "company not found", or undo either. It owns only its search field, candidates and busy
// flags; every change of data is an action of the wizard.
class DomainValidator : public QWidget {
    Q_OBJECT
public:
    explicit DomainValidator(DomainValidatorInput input, QWidget* parent = nullptr);
    ~DomainValidator() override;
    // New flags from the wizard; the card's own state stays.
    void setInput(DomainValidatorInput input);
    const DomainValidatorInput& input() const { return m_in; }

    QString term() const;
    const std::optional<QList<ChCandidate>>& candidates() const { return m_candidates; }
    bool isAccepting() const { return m_accepting; }

    QCoro::Task<void> runSearch();
    QCoro::Task<void> runAccept(ChCandidate candidate);
    QCoro::Task<void> runNotFound();
    QCoro::Task<void> runUndo();
    void openSite();
    void openWebSearch();

signals:
    void changed();

private:
    void rebuild();
    void say(const QString& text);

    DomainValidatorInput m_in;
    QLineEdit* m_field = nullptr;  // made the first time the search face is needed
    std::optional<QList<ChCandidate>> m_candidates;
    bool m_searching = false;
    bool m_accepting = false;
    bool m_ignoring = false;
    bool m_undoing = false;
    QVBoxLayout* m_layout;
    QWidget* m_body = nullptr;
};

}  // namespace kelvanto
