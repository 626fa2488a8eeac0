#pragma once

#include "core/diagnostics/error_log.h"
#include "core/help/help_content.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

class QButtonGroup;
class QLabel;
class QListView;
class QStackedWidget;
class QToolButton;

namespace kelvanto {

// The log's entries, newest first, for the error log's list. A row's detail shows while the row
// is expanded.
class ErrorLogModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, IconRole, AlarmingRole, DetailRole, ExpandedRole, KeyRole };
    explicit ErrorLogModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    void setEntries(QList<ErrorEntry> entries);
    void toggleExpanded(int row);

    // "09:05:07": local hours, minutes and seconds.
    static QString timeText(const QDateTime& time);
    // The time, the source and, for a code other than 0, the code, joined by " · ".
    static QString subtitle(const ErrorEntry& entry);
    // A warning triangle for an unhandled entry, the error outline otherwise.
    static QString iconName(const ErrorEntry& entry);
    // Drawn in the error colour: unhandled, or a code of 500 or more.
    static bool isAlarming(const ErrorEntry& entry);

private:
    QList<ErrorEntry> m_entries;
    QStringList m_keys;  // one a row: what tells the entry from every other across refills
    // The opened entries by what they are, not by row: a new entry moves every row down.
    QSet<QString> m_expanded;
};

// Paints an entry: its icon, the message on at most two lines and the subtitle, and leaves room
// under an expanded entry for its detail, which the screen shows as selectable text there.
class ErrorEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where an expanded entry's detail goes inside its row `row`, for the list's `font`.
    static QRect detailRect(const QRect& row, const QFont& font, const QString& message,
                            const QString& detail);
    // The monospace face of the detail.
    static QFont detailFont(const QFont& base);
};

// The in-memory error log, newest first, with the verbosity choice, "Copy all" and "Clear". It
// follows the log live while shown.
class ErrorLogScreen : public QWidget {
    Q_OBJECT
public:
    explicit ErrorLogScreen(QWidget* parent = nullptr);

    static HelpContent helpContent();

    QToolButton* copyButton() const { return m_copy; }
    QToolButton* clearButton() const { return m_clear; }
    QListView* list() const { return m_list; }
    ErrorLogModel* model() const { return m_model; }
    QAbstractButton* verbosityButton(ErrorVerbosity v) const;
    bool showsEmptyText() const;
    // The selectable text showing the detail of the expanded entry in `row`, or null.
    QLabel* detailLabel(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onChange();
    // Lays the expanded entries' details over their rows, once per turn of the loop.
    void scheduleDetails();
    void placeDetails();

    ErrorLog& m_log;
    QToolButton* m_copy;
    QToolButton* m_clear;
    QButtonGroup* m_verbosity;
    QStackedWidget* m_body;
    QListView* m_list;
    ErrorLogModel* m_model;
    // By entry key: only the opened entries have one, so the list stays virtual.
    QHash<QString, QLabel*> m_details;
    bool m_detailsScheduled = false;
};

}  // namespace kelvanto
