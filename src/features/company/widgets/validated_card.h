#pragma once

#include "features/watchlist/data/watched_company.h"
#include "velmora_design/card.h"

#include <QAbstractButton>

class QLabel;
class QVBoxLayout;

namespace velmora {
class IconLabel;
}

namespace kelvanto {

class CompanyPageOperations;

// An on/off switch: a rounded track with a round thumb, in the accent colour when on.
class ValidatedSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ValidatedSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The due-diligence "Validated" tick of a watched company, with who set it and when, and the
// badge that says how far the tick can be trusted. The switch asks the page to change the tick;
// the page shows the change at once and hands the card each record it holds through setWatched().
class ValidatedCard : public velmora::Card {
    Q_OBJECT
public:
    ValidatedCard(WatchedCompany watched, CompanyPageOperations* ops, QWidget* parent = nullptr);
    void setWatched(WatchedCompany watched);
    const WatchedCompany& watched() const { return m_watched; }

    // "by <validator> on <date>" (the parts that exist), "Validated", or "Not yet validated".
    static QString detailLine(const WatchedCompany& watched);

    ValidatedSwitch* validatedSwitch() const { return m_switch; }
    QLabel* detailLabel() const { return m_detail; }
    // The badge on show, or null.
    QWidget* badge() const { return m_badge; }

private:
    void render();
    void toggled(bool validated);

    WatchedCompany m_watched;
    CompanyPageOperations* m_ops;
    velmora::IconLabel* m_seal;
    ValidatedSwitch* m_switch;
    QLabel* m_detail;
    QWidget* m_badgeRow;
    QWidget* m_badge = nullptr;
};

}  // namespace kelvanto
