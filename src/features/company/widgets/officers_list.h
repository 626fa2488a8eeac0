#pragma once

#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"
#include "velmora_design/card.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <optional>

class QLabel;
class QListView;
class QToolButton;

namespace kelvanto {

// The words of a person's name for matching: lower case, every character that is neither a letter
// a–z nor white space turned into a blank, the distinct words of two or more letters in order.
QStringList officerNameTokens(const QString& name);

// The one contact whose name holds every word of the officer's name (titles and fillers such as
// "mr", "dr", "the" left out on both sides). None when the officer's name keeps fewer than two
// words, or when no contact or more than one fits.
std::optional<CompanyContact> matchOfficerToContact(const Officer& officer,
                                                    const QList<CompanyContact>& contacts);

// The officers, one fixed-height row each: name, then role and dates; a row whose officer matches
// exactly one of the company's contacts offers "Possible contact".
class OfficersModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { SubtitleRole = Qt::UserRole + 1, CurrentRole, MatchEmailRole };

    explicit OfficersModel(QObject* parent = nullptr);
    void setOfficers(QList<Officer> officers, const QList<CompanyContact>& contacts);
    void setContacts(const QList<CompanyContact>& contacts);
    int currentCount() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        Officer officer;
        QString subtitle;
        QString matchEmail;  // empty: no match
    };
    QList<Row> m_rows;
};

// Paints an officer row and its "Possible contact" button, and opens that contact when the button
// is pressed.
class OfficerRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;

    explicit OfficerRowDelegate(QObject* parent = nullptr);
    // Where the row's "Possible contact" button is drawn (empty when it has none).
    static QRect contactButtonRect(const QStyleOptionViewItem& option, const QModelIndex& index);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

signals:
    void contactRequested(const QString& email);
};

// The company's officers, current and resigned, in a section that opens on request.
class OfficersList : public velmora::Card {
    Q_OBJECT
public:
    OfficersList(QList<Officer> officers, QList<CompanyContact> contacts, QWidget* parent = nullptr);

    void setContacts(QList<CompanyContact> contacts);
    bool isExpanded() const { return m_expanded; }
    void setExpanded(bool expanded);

    // The header line (a click anywhere on it opens or closes the list) and its arrow button.
    QWidget* header() const { return m_header; }
    QToolButton* toggleButton() const { return m_toggle; }
    QString subtitle() const;
    OfficersModel* model() const { return m_model; }
    // Null when there are no officers.
    QListView* listView() const { return m_view; }
    // The "No officers on record." line, or null.
    QLabel* emptyLabel() const { return m_empty; }
    // The screen position (in the list's viewport) of a row's "Possible contact" button.
    QRect contactButtonRect(int row) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshHeader();
    void fitList();

    OfficersModel* m_model;
    QWidget* m_header;
    QLabel* m_subtitle;
    QToolButton* m_toggle;
    QWidget* m_body;
    QListView* m_view = nullptr;
    QLabel* m_empty = nullptr;
    bool m_expanded = false;
};

}  // namespace kelvanto
