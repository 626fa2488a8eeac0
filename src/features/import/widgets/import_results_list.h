#pragma once

#include "features/import/data/import_records.h"

#include <QAbstractListModel>
#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>

#include <memory>

namespace kelvanto {

class ImportScreenController;

// The filtered rows of the import as a list model; reads the controller's cached lists, so a
// saved row updates its own line and a filter change resets the list.
class ImportResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { SourceRowRole = Qt::UserRole + 1, StatusRole, MatchedRole };

    explicit ImportResultsModel(ImportScreenController* controller, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // The row shown at `row`, or null.
    const ImportedCompany* rowAt(int row) const;
    ImportScreenController* controller() const { return m_controller; }

private:
    void reload();
    void rowSaved(qint64 sourceRow);

    QPointer<ImportScreenController> m_controller;
    QList<qsizetype> m_shown;  // the controller's filtered places as the view last heard of them
};

// Paints one 124-pixel tile per row; the tile's buttons and menu are hit-tested here, so the list
// holds no widget per row.
class ImportResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 124;

    explicit ImportResultDelegate(ImportScreenController* controller, QObject* parent = nullptr);
    ~ImportResultDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the tile's parts go (also for tests that click them).
    static QRect checkRect(const QRect& tile);
    static QRect menuRect(const QRect& tile);
    static QRect buttonRect(const QRect& tile);
    // "Review", "Retry", "Retry now" or empty.
    static QString buttonText(const ImportedCompany& row);

    // Paints one tile of every kind off screen, so the fonts, fallback fonts and glyphs a tile
    // needs are loaded when the screen opens rather than on the first scroll.
    void warmUp(int tileWidth) const;

    // The tooltip of the painted control under `pos` in a tile: "Row actions" on the ⋮.
    QString toolTipAt(const QRect& tile, const QPoint& pos) const;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void rowClicked(qint64 sourceRow);
    void buttonClicked(qint64 sourceRow);
    void menuRequested(qint64 sourceRow, const QPoint& globalPos);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    // The tile's fonts and their metrics, built once per application font and theme.
    struct Style {
        QFont appFont;
        int themeMode = -1;
        QFont tag, source, arrow, name, badgeMeasure, badge, small, chip, button;
        std::unique_ptr<QFontMetrics> tagFm, sourceFm, arrowFm, nameFm, badgeMeasureFm, badgeFm, smallFm,
            chipFm, buttonFm;
    };
    enum class Line : quint8 { source, technology, region, name, badgeMeasure, badge, meta, note, button };
    struct CutText {
        QString text;  // what was cut; a changed row no longer matches it
        QString cut;   // elided to the width it was cut for
        int advance = 0;
    };
    struct CutKey {
        qint64 sourceRow;
        Line line;
        int width;
        friend bool operator==(const CutKey&, const CutKey&) = default;
        friend size_t qHash(const CutKey& k, size_t seed = 0) {
            return qHashMulti(seed, k.sourceRow, quint8(k.line), k.width);
        }
    };

    const Style& style() const;
    // `text` elided to `width` in `fm`, with its full advance; kept per row, line and width.
    CutText cut(qint64 sourceRow, Line line, int width, const QString& text, const QFontMetrics& fm) const;
    void paintTile(QPainter& p, const QStyleOptionViewItem& option, const ImportedCompany& row) const;
    int paintMiniChip(QPainter& p, const Style& st, qint64 sourceRow, Line line, int x, int y,
                      const QString& icon, const QString& text, int maxWidth) const;

    QPointer<ImportScreenController> m_controller;
    mutable Style m_style;
    mutable QHash<CutKey, CutText> m_cuts;
};

// The pieces of a tile's text, shared by painting and tests.
namespace import_tile {
QString matchedName(const ImportedCompany& row);
QString metaLine(const ImportedCompany& row);
// The third line of a matched row, or the one line of an unmatched row.
QString noteLine(const ImportedCompany& row);
QString statusIcon(ImportStatus status);
}  // namespace import_tile

}  // namespace kelvanto
