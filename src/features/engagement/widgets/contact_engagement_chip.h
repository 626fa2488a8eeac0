#pragma once

#include "features/engagement/data/engagement_models.h"
#include "velmora_design/velmora_colors.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QToolButton;

namespace kelvanto {

class EngagementRepository;

// One contact's e-mail engagement as a small chip under their other details: bounced, or the lead
// score with opens and clicks, or "Emailed". It loads once it is first on screen (a row inside a
// collapsed card costs nothing), with at most kMaxInFlight chip loads running across the window;
// the others wait their turn, and one gone, hidden or rebound before its turn sends nothing.
// Until something is loaded, after a failure, or when nothing is recorded, it takes no space.
// A tap opens the contact's engagement sheet.
class ContactEngagementChip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxInFlight = 6;

    ContactEngagementChip(QString companyNumber, QString email, QWidget* parent = nullptr);
    ~ContactEngagementChip() override;

    // The repository every chip and engagement sheet reads through; the application sets it once.
    static void setRepository(QPointer<EngagementRepository> repository);
    static EngagementRepository* repository();
    // Chip loads running now, across the window.
    static int loadsInFlight();

    const QString& companyNumber() const { return m_companyNumber; }
    const QString& email() const { return m_email; }
    // Binds the chip to another contact: it hides, drops what it showed and loads again; a reply
    // for the earlier contact is dropped.
    void setContact(QString companyNumber, QString email);

    const std::optional<ContactEngagement>& engagement() const { return m_engagement; }
    QToolButton* button() const { return m_button; }

    // What the chip says, its colour and icon for an engagement it shows.
    static QString labelFor(const ContactEngagement& e);
    static velmora::ColorRole colorFor(const ContactEngagement& e);
    static QString iconFor(const ContactEngagement& e);

signals:
    void loaded();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class ChipLoadQueue;
    bool wantsLoad() const;
    void requestLoad();
    QCoro::Task<void> run(int generation);
    void render();

    QString m_companyNumber;
    QString m_email;
    int m_generation = 0;
    int m_startedGeneration = -1;  // the contact whose load has been started
    bool m_requested = false;      // asked for (queued or in flight) for the current contact
    std::optional<ContactEngagement> m_engagement;
    QToolButton* m_button;
};

}  // namespace kelvanto
