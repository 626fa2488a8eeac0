#pragma once

#include "features/company/data/contact_models.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

class AppSettingsService;
class CompanyPageOperations;
class ContactRow;

// The company's business e-mail addresses on the company page: found by the e-mail finder or
// added by hand. A collapsible tile (collapsed at first) whose subtitle says how many are held.
// From it the user looks contacts up (again, or on another domain), adds and removes addresses,
// writes to one or all contacts, opens a contact's person page, copies an address and sees where
// an address was found and which contact lists hold it.
//
// The card never talks to the backend: every change runs through the page's operations, which
// report the outcome themselves and give back the company's new record (none after a failure);
// the card shows what comes back. One lookup at a time; while it runs the lookup buttons give
// way to spinners, and adding or removing stays available.
//
// The rows are widgets, not a painted list: a lookup brings at most 25 addresses, replacing the
// finder's earlier ones, and the rest are typed in one by one, so a record holds a few dozen
// addresses at most. The body is built the first time the tile is opened.
class ContactsCard : public QWidget {
    Q_OBJECT
public:
    // `ops` belongs to the page, which outlives its cards.
    ContactsCard(std::optional<CompanyContacts> record, QString companyName, CompanyPageOperations* ops,
                 QWidget* parent = nullptr);
    ~ContactsCard() override;

    // Shows `record`; none leaves the shown record as it is.
    void setRecord(std::optional<CompanyContacts> record);
    void setCompanyName(QString companyName);
    // Lower-cased, trimmed address → names of the contact lists holding it.
    void setListsByEmail(QMap<QString, QStringList> listsByEmail);
    // The team settings that hold the CRM copy address for mail drafts. Without them a draft
    // goes out without the copy and the rows show no draft button.
    void setAppSettings(QPointer<AppSettingsService> settings);

    const std::optional<CompanyContacts>& record() const { return m_record; }
    QString companyName() const { return m_companyName; }
    bool isBusy() const { return m_busy; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    QString subtitle() const;
    // The contact rows shown (built when the tile is open).
    QList<ContactRow*> rows() const;
    // The credit line shown under the rows, empty when none.
    QString creditLine() const;

    // The header's subtitle for a record (or none held).
    static QString subtitleFor(const std::optional<CompanyContacts>& record);
    // The parts of the credit line that apply, joined by " · ".
    static QString creditLineFor(const CompanyContacts& record);
    // The names of the lists holding `email` (trimmed and lower-cased for the look-up).
    static QStringList listNamesFor(const QMap<QString, QStringList>& listsByEmail, const QString& email);

    // The card's actions, as its buttons run them.
    void findContacts();
    void searchAnotherDomain();
    void recheck();
    void addManually();
    void removeContact(const QString& email);
    void removeAll();
    void emailAll();
    void checkCompanyOnLinkedin();

signals:
    void busyChanged(bool busy);
    // A record was put on show (from the page or from an operation's answer).
    void recordShown();

private:
    QCoro::Task<void> lookup(std::optional<QString> domain);
    QCoro::Task<void> askDomainThenLookup();
    QCoro::Task<void> confirmThenRecheck();
    QCoro::Task<void> askThenAdd();
    QCoro::Task<void> confirmThenRemove(QString email);
    QCoro::Task<void> askThenClear();
    QCoro::Task<void> draftToAll(QStringList addresses);

    void showRecord(CompanyContacts record);
    void setBusy(bool busy);
    void applyBusy();
    void refreshHeader();
    // Builds the body again when the tile is open; otherwise when it is next opened.
    void rebuild();
    void buildBody();
    QWidget* buildNoRecord(QWidget* parent);
    QWidget* buildEmpty(const CompanyContacts& record, QWidget* parent);
    QWidget* buildWithContacts(const CompanyContacts& record, QWidget* parent);
    QPushButton* lookupButton(const QString& text, const QString& name, QWidget* parent);
    QWidget* spinnerFor(QWidget* parent);
    void styleDangerText();

    std::optional<CompanyContacts> m_record;
    QString m_companyName;
    CompanyPageOperations* m_ops;
    QMap<QString, QStringList> m_listsByEmail;
    QPointer<AppSettingsService> m_settings;
    bool m_busy = false;
    bool m_bodyStale = true;

    QWidget* m_header = nullptr;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_toggle = nullptr;
    QVBoxLayout* m_bodyHolder = nullptr;
    QWidget* m_bodyFrame = nullptr;
    QPointer<QWidget> m_body;
    // Shown while idle and hidden while busy, and the other way round.
    QList<QPointer<QWidget>> m_idleOnly;
    QList<QPointer<QWidget>> m_busyOnly;
    QPointer<QPushButton> m_findButton;  // the filled button of the no-record state
    QPointer<QWidget> m_findSpinner;
    QPointer<QPushButton> m_removeAllButton;
    QPointer<QLabel> m_creditLabel;
};

}  // namespace kelvanto
