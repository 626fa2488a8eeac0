#pragma once

#include "features/leads/data/lead_models.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <exception>

Q_DECLARE_METATYPE(kelvanto::LeagueEntry)

namespace kelvanto {

class ApiClient;
class StateView;

// The league's rows, best first.
class LeagueModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { EntryRole = Qt::UserRole + 1, RankRole, SubtitleRole };
    using QAbstractListModel::QAbstractListModel;

    void setEntries(QList<LeagueEntry> entries);
    const QList<LeagueEntry>& entries() const { return m_entries; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // The row's second line: who and which company, then "<opens> opens · <clicks> clicks".
    static QString subtitleFor(const LeagueEntry& entry);

private:
    QList<LeagueEntry> m_entries;
};

// Paints a league row: the rank in a circle, the lead's title and second line, and its score chip.
class LeagueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 64;
    // Where the score chip of a row stands.
    static QRect chipRect(const QRect& row, qint64 score, const QFont& base);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The League tab of the leads board: open leads ranked by engagement, hottest first. Made each
// time its tab comes into view, it loads then; the board's Refresh reaches load().
class LeagueTab : public QWidget {
    Q_OBJECT
public:
    explicit LeagueTab(ApiClient& api, QWidget* parent = nullptr);

    void load();
    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    QListView* list() const { return m_list; }
    LeagueModel* model() const { return m_model; }

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> fetch();
    QCoro::Task<void> open(Lead lead);
    void explain(const LeagueEntry& entry);
    void render();

    ApiClient* m_api;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    StateView* m_view;
    QListView* m_list;
    LeagueModel* m_model;
};

}  // namespace kelvanto
