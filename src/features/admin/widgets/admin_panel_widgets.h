#pragma once

#include "velmora_design/card.h"

#include <QFrame>
#include <QString>

class QLabel;
class QVBoxLayout;

namespace velmora {
class BusyIndicator;
class IconLabel;
class ToggleSwitch;
}  // namespace velmora

namespace kelvanto {

// One row of the Admin Panel: icon, title, subtitle and a forward chevron, or a switch. While
// busy a small progress ring takes the chevron's place and the row cannot be tapped.
class AdminEntry : public QFrame {
    Q_OBJECT
public:
    AdminEntry(const QString& icon, const QString& title, const QString& subtitle, bool isSwitch = false,
               QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // The switch of a switch row; null otherwise.
    velmora::ToggleSwitch* switchBox() const { return m_switch; }
    // A tap as a user makes it; nothing while busy.
    void activate();

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_title;
    QLabel* m_subtitle;
    velmora::IconLabel* m_chevron = nullptr;
    velmora::BusyIndicator* m_ring = nullptr;
    velmora::ToggleSwitch* m_switch = nullptr;
    bool m_busy = false;
};

// A section card: a heading that opens and closes the entries beneath it.
class AdminSection : public velmora::Card {
    Q_OBJECT
public:
    AdminSection(const QString& key, const QString& title, const QString& icon, QWidget* parent = nullptr);

    QString key() const { return m_key; }
    QString summary() const;
    void setSummary(const QString& summary);
    void setMarker(bool shown);
    bool hasMarker() const;
    void setExpanded(bool open);
    bool isExpanded() const { return m_open; }
    void addEntry(AdminEntry* entry);
    QWidget* heading() const { return m_heading; }
    // A tap on the heading as a user makes it.
    void toggle();

signals:
    void toggled(bool open);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_key;
    QWidget* m_heading;
    QLabel* m_summary;
    velmora::IconLabel* m_marker;
    velmora::IconLabel* m_arrow;
    QWidget* m_body;
    QVBoxLayout* m_entries;
    bool m_open = false;
};

}  // namespace kelvanto
