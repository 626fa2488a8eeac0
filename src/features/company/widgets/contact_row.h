#pragma once

#include "features/company/data/contact_models.h"

#include <QFrame>
#include <QPointer>
#include <QStringList>

class QToolButton;
class QPushButton;

namespace velmora {
class IconLabel;
}

namespace kelvanto {

class AppSettingsService;

// One address on the contacts card: a verification icon, the name (or the address) with an
// "Added by you" pill for hand-added ones, the address, position and department, link chips and
// the contact lists holding the address; at the end the confidence, "Open contact", a mail draft
// with the CRM copy, a plain mail link and removal. Clicking the row copies the address.
//
// Links open through the link launcher; removal is the card's to confirm, so the row only asks.
class ContactRow : public QFrame {
    Q_OBJECT
public:
    // `listNames`: the contact lists holding the address, in order. Without `settings` the mail
    // draft goes out without the CRM copy address and the row shows no draft button.
    ContactRow(CompanyContact contact, QString companyName, QStringList listNames,
               QPointer<AppSettingsService> settings, QWidget* parent = nullptr);

    const CompanyContact& contact() const { return m_contact; }
    velmora::IconLabel* statusIcon() const { return m_statusIcon; }
    // The link chips in order ("Check LinkedIn" or "LinkedIn", the number, "Twitter/X", "Seen on …").
    QList<QPushButton*> linkChips() const { return m_chips; }
    // The list names shown as pills, in order.
    QStringList listPills() const { return m_listNames; }
    bool showsAddedByYou() const { return m_contact.isManual; }

    // The icon name and colour role for a verification status.
    struct StatusLook {
        QString icon;
        int role;  // a velmora::ColorRole
    };
    static StatusLook statusLook(const std::optional<QString>& verificationStatus);

signals:
    void removeRequested(const QString& email);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void addChip(const QString& text, const QString& name, std::function<void()> action);

    CompanyContact m_contact;
    QString m_companyName;
    QStringList m_listNames;
    velmora::IconLabel* m_statusIcon = nullptr;
    QList<QPushButton*> m_chips;
    QWidget* m_chipRow = nullptr;
};

}  // namespace kelvanto
