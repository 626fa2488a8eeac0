#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

namespace kelvanto {

// One company or person found by the Contact Lists search, as its card shows it.
struct SearchHit {
    QString title;
    QString subtitle;
    QString key;    // the company number or the e-mail address the card opens
    QString badge;  // a person's letter; empty for a company, which shows the company icon
    QColor tint;    // invalid for none
};

// The company or contact hits of one search. The cards are only painted: a keystroke replaces the
// rows, never builds widgets.
class SearchHitsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        TitleRole = Qt::DisplayRole,
        SubtitleRole = Qt::UserRole + 1,
        KeyRole,
        BadgeRole,
        TintRole,  // QColor, invalid for none
    };

    explicit SearchHitsModel(QObject* parent = nullptr);

    void setHits(QList<SearchHit> hits);
    const QList<SearchHit>& hits() const { return m_hits; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<SearchHit> m_hits;
};

// Paints a hit as an outlined card: the company icon or the person's round letter badge, the title
// on one line and the subtitle on up to `subtitleLines` lines, elided.
class SearchHitDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kGap = 6;  // between cards, as the lists' tiles are spaced

    explicit SearchHitDelegate(int subtitleLines, QObject* parent = nullptr);

    int rowHeight(const QFont& font) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_subtitleLines;
};

// A column of hit cards as tall as its rows: the results' own scroll area scrolls it, and a click
// on a card reports the card's key.
class SearchHitsView : public QListView {
    Q_OBJECT
public:
    SearchHitsView(int subtitleLines, QWidget* parent = nullptr);

    SearchHitsModel* hitsModel() const { return m_model; }
    void setHits(QList<SearchHit> hits);
    // Where row `row`'s card is, in the viewport.
    QRect cardRect(int row) const;

signals:
    void hitClicked(const QString& key);

private:
    void fitHeight();

    SearchHitsModel* m_model;
    SearchHitDelegate* m_delegate;
};

}  // namespace kelvanto
