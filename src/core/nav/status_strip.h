#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace kelvanto {

class BackendHealthService;
class MailboxHealthService;

// A 9-pixel dot and a small semi-bold label in one colour; clicking it re-checks.
class StatusPill : public QWidget {
    Q_OBJECT
public:
    explicit StatusPill(QWidget* parent = nullptr);
    void setStatus(const QString& label, const QColor& color, const QString& toolTip);
    QString label() const { return m_text; }
    QColor color() const { return m_color; }
    QSize sizeHint() const override;

signals:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

// "Checking" / "Online" / "Offline".
class BackendStatusPill : public StatusPill {
    Q_OBJECT
public:
    explicit BackendStatusPill(BackendHealthService& service, QWidget* parent = nullptr);

private:
    void refresh();
    BackendHealthService& m_service;
};

// Hidden for unknown and unavailable; otherwise "Mail", "Mail idle", "Mail paused", "Mail failing", "Mail off".
class MailboxStatusPill : public StatusPill {
    Q_OBJECT
public:
    explicit MailboxStatusPill(MailboxHealthService& service, QWidget* parent = nullptr);

private:
    void refresh();
    MailboxHealthService& m_service;
};

// The full-width band shown while the backend is down, with "Retry": one line, its text cut to
// the width with the whole of it in the tooltip.
class BackendOfflineBanner : public QWidget {
    Q_OBJECT
public:
    explicit BackendOfflineBanner(BackendHealthService& service, QWidget* parent = nullptr);

private:
    void refresh();
    BackendHealthService& m_service;
};

// Between a screen's top bar and its body: the two pills, or the offline banner while the backend
// is down, both at one height so that the page below never moves.
class BackendStatusStrip : public QWidget {
    Q_OBJECT
public:
    BackendStatusStrip(BackendHealthService* backend, MailboxHealthService* mailbox, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    BackendHealthService* m_backend;
    QWidget* m_strip = nullptr;
    QWidget* m_banner = nullptr;
};

// Gives a page pushed above the shell (a company page, a deal page…), which has no shell of its
// own, the strip the shell shows: right below the page's top bar, so the pill and the offline
// banner are in view on every screen. A page that holds a strip already, or has no top bar in a
// column, is left as it is; so is every page while no health service runs.
void addStatusStripToPage(QWidget* page);

}  // namespace kelvanto
