#pragma once

#include "features/company/data/company_models.h"
#include "velmora_design/card.h"

#include <QMap>

#include <optional>

class QGridLayout;
class QLabel;

namespace kelvanto {

// A register code made readable: split at every "-", first letter of each part in upper case,
// parts joined by blanks ("private-limited-company" → "Private Limited Company").
QString readableRegisterCode(const QString& code);

// The status pill of a register status: green with a tick for "active", the error colour with a
// cancel sign otherwise; its label is the status with a capital first letter, or "Unknown".
class CompanyStatusPill : public QWidget {
    Q_OBJECT
public:
    explicit CompanyStatusPill(const std::optional<QString>& status, QWidget* parent = nullptr);
    QString label() const { return m_label; }
    bool isActive() const { return m_active; }
    // The pill's colour in the current theme (its background is this at 15 % opacity).
    QColor colour() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont labelFont() const;
    bool m_active;
    QString m_label;
};

// The company's register profile as labelled rows the user can select and copy. Shows only what
// it is given.
class ProfileCard : public velmora::Card {
    Q_OBJECT
public:
    ProfileCard(CompanyProfile profile, std::optional<QString> technology, QWidget* parent = nullptr);

    const CompanyProfile& profile() const { return m_profile; }
    // The name at the card's head: the register's, until the page gives the one the company is
    // shown under everywhere else (the team's letter case of it, when watched).
    void setShownName(const QString& name);
    QString shownName() const;
    CompanyStatusPill* statusPill() const { return m_pill; }
    // The value shown beside a row's label (its text without a warning suffix), or null when the
    // row is not shown.
    QLabel* valueLabel(const QString& rowLabel) const { return m_values.value(rowLabel); }
    // The "  (overdue)" suffix of the next accounts date, or null.
    QLabel* overdueLabel() const { return m_overdue; }
    // The SIC code lines as shown: "code  description", or the bare code.
    QStringList sicLines() const { return m_sicLines; }

private:
    void addRow(QGridLayout* grid, const QString& label, const QString& value, bool overdue = false);
    int m_rows = 0;

    CompanyProfile m_profile;
    QLabel* m_name = nullptr;
    CompanyStatusPill* m_pill = nullptr;
    QMap<QString, QLabel*> m_values;
    QLabel* m_overdue = nullptr;
    QStringList m_sicLines;
};

}  // namespace kelvanto
