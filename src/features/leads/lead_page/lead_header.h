#pragma once

#include "features/company/data/company_models.h"
#include "features/leads/data/lead_models.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QHBoxLayout;
class QVBoxLayout;

namespace velmora {
class IconLabel;
}

namespace kelvanto {

// The amber band of a flagged lead: the reason and "Clear".
class LeadAttentionBanner : public QWidget {
    Q_OBJECT
public:
    explicit LeadAttentionBanner(QWidget* parent = nullptr);
    void setReason(const std::optional<QString>& reason);
    QLabel* reasonLabel() const { return m_reason; }
    QPushButton* clearButton() const { return m_clear; }

signals:
    void clearRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_reason;
    QPushButton* m_clear;
};

// Who the lead is and where it came from: the contact row, the company row with its buttons, the
// match warning, and the origin, engagement and dates lines. Rebuilt from the lead on every change.
class LeadHeader : public QWidget {
    Q_OBJECT
public:
    explicit LeadHeader(QWidget* parent = nullptr);
    void setLead(const Lead& lead);

    // The texts on show, for tests.
    QString contactText() const;
    QLabel* emailLabel() const { return m_email; }
    QLabel* companyLabel() const { return m_company; }
    velmora::IconLabel* companyIcon() const { return m_companyIcon; }
    QPushButton* findRealCompanyButton() const { return m_findReal; }
    QPushButton* openCompanyButton() const { return m_openCompany; }
    QWidget* matchWarning() const { return m_warning; }
    QPushButton* matchCompanyButton() const { return m_match; }
    QLabel* originLabel() const { return m_origin; }
    QLabel* engagementLabel() const { return m_engagement; }
    QLabel* datesLabel() const { return m_dates; }

signals:
    void contactRequested(const QString& email);
    void findRealCompanyRequested();
    void openCompanyRequested();
    void matchCompanyRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_contactRow;
    QList<QLabel*> m_contactParts;
    QLabel* m_email = nullptr;
    velmora::IconLabel* m_companyIcon;
    QLabel* m_company;
    QPushButton* m_findReal;
    QPushButton* m_openCompany;
    QWidget* m_warning;
    QPushButton* m_match;
    QLabel* m_origin;
    QLabel* m_engagement;
    QLabel* m_dates;
    QString m_emailText;
};

// The register details of the matched company, under the header.
class LeadCompanyCard : public QWidget {
    Q_OBJECT
public:
    explicit LeadCompanyCard(QWidget* parent = nullptr);
    // Loading: a spinner and "Loading company details…"; no profile: nothing; else the details.
    void showState(bool loading, const std::optional<CompanyProfile>& profile, const QString& companyNumber);
    // "Status: active", "Company no.: 01234567"… in order; empty while loading or without a profile.
    QStringList items() const { return m_items; }
    QString addressText() const;
    bool isShowingLoading() const { return m_loadingShown; }

private:
    QVBoxLayout* m_column;
    QWidget* m_content = nullptr;
    QLabel* m_address = nullptr;
    QStringList m_items;
    bool m_loadingShown = false;
};

}  // namespace kelvanto
