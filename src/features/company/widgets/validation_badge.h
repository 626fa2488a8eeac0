#pragma once

#include "features/watchlist/data/watched_company.h"

#include <QFrame>

class QLabel;

namespace velmora {
class IconLabel;
}

namespace kelvanto {

// A pill that says how far a company's validated tick can be trusted, from its validation source:
// green "Validated · …", a soft-coloured "… · verify" for sources that still need a person's
// look, and "Not validated" (which the cards never show: of() gives no badge for it).
class ValidationBadge : public QFrame {
    Q_OBJECT
public:
    // The badge for `company`, or null when its trust is none.
    static QWidget* of(const WatchedCompany& company, QWidget* parent = nullptr);

    ValidationBadge(ValidationTrust trust, std::optional<QString> source, QWidget* parent = nullptr);

    static QString label(ValidationTrust trust, const std::optional<QString>& source);
    static QString iconName(ValidationTrust trust);
    // The badge's colour in the current theme.
    static QColor colour(ValidationTrust trust);

    ValidationTrust trust() const { return m_trust; }
    QString text() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();
    int radius() const;

    ValidationTrust m_trust;
    velmora::IconLabel* m_icon;
    QLabel* m_label;
    int m_appliedRadius = 0;
};

}  // namespace kelvanto
