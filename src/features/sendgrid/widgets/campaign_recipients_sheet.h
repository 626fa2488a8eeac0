#pragma once

#include "features/sendgrid/data/sendgrid_models.h"
#include "velmora_design/bottom_sheet.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStyledItemDelegate>

#include <exception>
#include <optional>

class QLabel;
class QListView;

namespace kelvanto {

class EngagementRepository;
class StateView;

// The people behind one figure, in the backend's order.
class CampaignRecipientsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Roles { RecipientRole = Qt::UserRole + 1, SubtitleRole, CountsRole, TimeRole, ChipRole };
    using QAbstractListModel::QAbstractListModel;

    void setRecipients(QList<CampaignRecipient> recipients);
    const QList<CampaignRecipient>& recipients() const { return m_recipients; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Company name (when not empty) and address, joined by " · ".
    static QString subtitleFor(const CampaignRecipient& r);
    // "1 open · 2 bounces", or "3 events" when there are no opens, clicks or bounces.
    static QString countsFor(const CampaignRecipient& r);
    // The lead score, else the display name's first character in capitals, else "?".
    static QString chipTextFor(const CampaignRecipient& r);

private:
    QList<CampaignRecipient> m_recipients;
};

// Paints a compact recipient row: the lead chip, the name and subtitle, the counts and last time.
class CampaignRecipientDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    static constexpr int kRowHeight = 62;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// Who was delivered to, opened, clicked, bounced or unsubscribed: for one campaign, or across
// every campaign of recent days. A row opens the person on their e-mail tab.
class CampaignRecipientsSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    CampaignRecipientsSheet(QWidget* context, QPointer<EngagementRepository> repo,
                            std::optional<QString> campaign, std::optional<int> days, QString type,
                            QString title);

    // "Opened · last 7 days · 12"
    static QString headingText(const QString& title, qsizetype count);
    // The campaign, or "Across every campaign" with " in the last N days" when days are given.
    static QString scopeText(const std::optional<QString>& campaign, std::optional<int> days);

    void load();
    bool isLoading() const { return m_loading; }
    QLabel* heading() const { return m_heading; }
    QLabel* scope() const { return m_scope; }
    QListView* list() const { return m_list; }
    CampaignRecipientsModel* model() const { return m_model; }
    StateView* stateView() const { return m_view; }

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> fetch();
    void render();

    QPointer<EngagementRepository> m_repo;
    std::optional<QString> m_campaign;
    std::optional<int> m_days;
    QString m_type;
    QString m_title;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    QLabel* m_heading = nullptr;
    QLabel* m_scope = nullptr;
    StateView* m_view = nullptr;
    QWidget* m_listBox = nullptr;
    QListView* m_list = nullptr;
    CampaignRecipientsModel* m_model = nullptr;
};

// Opens the sheet and completes when it closes.
QCoro::Task<void> showCampaignRecipientsSheet(QWidget* context, std::optional<QString> campaign,
                                              std::optional<int> days, QPointer<EngagementRepository> repo,
                                              QString title, QString type);

}  // namespace kelvanto
