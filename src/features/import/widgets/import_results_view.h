#pragma once

#include <QWidget>

class QCompleter;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;
class QStringListModel;
class QVBoxLayout;
class QToolButton;

namespace kelvanto {

class ImportScreenController;
class ImportProgressCard;
class ImportResultsModel;
class ImportResultDelegate;

// The results phase: the progress card, the status chips, the filter panel, the selection bar and
// one list of row tiles (a model and a painting delegate).
class ImportResultsView : public QWidget {
    Q_OBJECT
public:
    explicit ImportResultsView(ImportScreenController* controller, QWidget* parent = nullptr);
    // Shows the controller's state (chip counts, flags, the empty text).
    void refresh();

    ImportProgressCard* progressCard() const { return m_card; }
    ImportResultsModel* model() const { return m_model; }
    ImportResultDelegate* delegate() const { return m_delegate; }
    QListView* list() const { return m_list; }
    QLineEdit* searchField() const { return m_search; }
    // "12 rows match" while a search is typed, hidden otherwise.
    QLabel* matchCountLabel() const { return m_matchCount; }
    QLineEdit* sicField() const { return m_sic; }
    QCompleter* sicCompleter() const { return m_completer; }
    QToolButton* selectionToggle() const { return m_selectToggle; }
    QPushButton* moveButton() const { return m_move; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* selectionBar() const { return m_selectionBar; }
    // The label shown for a suggested code: "<code> — <description>".
    void pickSicSuggestion(const QString& label);

signals:
    void moveSelectedRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeStatusChips();
    void rebuildStatusChips();
    void rebuildFilterChips();
    void sicTyped(const QString& text);
    void showListOrEmpty();

    ImportScreenController* m_controller;
    ImportProgressCard* m_card;
    QVBoxLayout* m_column;
    QHBoxLayout* m_searchRow;
    QWidget* m_statusStrip = nullptr;
    bool m_statusBesideSearch = true;
    QHBoxLayout* m_statusRow;
    QLineEdit* m_search;
    QLabel* m_matchCount;
    QWidget* m_sicBox;
    QLineEdit* m_sic;
    QCompleter* m_completer;
    QStringListModel* m_suggestions;
    QToolButton* m_selectToggle;
    QHBoxLayout* m_stateRow;
    QWidget* m_techDivider;
    QHBoxLayout* m_techRow;
    QHBoxLayout* m_bandRow;
    QHBoxLayout* m_letterRow;
    QWidget* m_selectionBar;
    QLabel* m_selectedCount;
    QPushButton* m_selectAll;
    QPushButton* m_move;
    QStackedWidget* m_listStack;
    QListView* m_list;
    QLabel* m_empty;
    ImportResultsModel* m_model;
    ImportResultDelegate* m_delegate;
    quint64 m_chipsVersion = ~0ull;
};

}  // namespace kelvanto
