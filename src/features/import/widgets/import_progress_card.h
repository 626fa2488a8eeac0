#pragma once

#include "features/import/data/import_service.h"

#include <QWidget>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace velmora {
class Card;
class LinearProgress;
}  // namespace velmora

namespace kelvanto {

class ImportScreenController;
class ChipFlowLayout;

// Where the import stands and every action on it as a whole: pause and resume, re-match, retry,
// domains, export, upload and clear. While a domain fetch runs, its banner sits under the card.
class ImportProgressCard : public QWidget {
    Q_OBJECT
public:
    explicit ImportProgressCard(ImportScreenController* controller, QWidget* parent = nullptr);
    void refresh();

    // The card's title for a snapshot.
    static QString titleFor(const ImportProgress& p);
    static QString summaryFor(const ImportProgress& p);
    // The banner's text, or empty.
    static QString bannerFor(const ImportProgress& p);
    static QString domainBannerText(int done, int total, int found);
    // The visible action buttons' texts, in order.
    QStringList actionTexts() const;

private:
    void rebuildActions();

    ImportScreenController* m_controller;
    velmora::Card* m_card;
    QLabel* m_title;
    QLabel* m_count;
    velmora::LinearProgress* m_bar;
    QLabel* m_summary;
    QWidget* m_banner;
    QLabel* m_bannerIcon;
    QLabel* m_bannerText;
    QWidget* m_actions;
    ChipFlowLayout* m_actionFlow;
    QWidget* m_domainBanner;
    QLabel* m_domainText;
    QString m_actionsKey;  // what the action row shows now
};

}  // namespace kelvanto
