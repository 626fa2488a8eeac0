#pragma once

#include "velmora_design/card.h"

#include <QPointer>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace velmora {
class BusyIndicator;
class Chip;
}  // namespace velmora

namespace kelvanto {

class BackendCompanyRepository;
class ChipFlowLayout;
class CompanyTimelineController;
class StateView;
class TimelineEntryDelegate;

// The "History" card of the company page: everything recorded against the company, newest first,
// with type and "Open" filter chips, done ticks for follow-ups, paging 25 at a time and the full
// text of an entry opened in place under its row. The first load starts once the card is first shown.
class CompanyTimelineCard : public velmora::Card {
    Q_OBJECT
public:
    CompanyTimelineCard(QPointer<BackendCompanyRepository> repository, QString companyNumber,
                        QWidget* parent = nullptr);

    CompanyTimelineController* controller() const { return m_controller; }
    StateView* stateView() const { return m_view; }
    // The entry list while entries are on show, else null.
    QListView* listView() const;
    QList<velmora::Chip*> filterChips() const;
    QPushButton* clearButton() const;
    QPushButton* showMoreButton() const { return m_more; }
    QLabel* countLabel() const { return m_count; }
    QToolButton* refreshButton() const { return m_refresh; }
    // The full text shown under the entry in `row`, while that entry is open.
    QLabel* entryBody(int row) const;

public slots:
    void reload();
    // Opens the entry in `row` to its full text under its row, when it has one, or closes it.
    void toggleEntry(int row);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void renderFilters();
    void renderEntries();
    void fitListHeight();
    void openEditors();

    CompanyTimelineController* m_controller;
    QLabel* m_count;
    QToolButton* m_refresh;
    QWidget* m_filters;
    ChipFlowLayout* m_filterFlow;
    QString m_filterSignature;
    StateView* m_view;
    QPointer<QListView> m_list;
    TimelineEntryDelegate* m_delegate;
    QWidget* m_moreRow;
    QPushButton* m_more;
    velmora::BusyIndicator* m_moreSpinner;
    int m_listWidth = -1;
    bool m_started = false;
};

}  // namespace kelvanto
