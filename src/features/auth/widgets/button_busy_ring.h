#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QPushButton;

namespace velmora {
class BusyIndicator;
}

namespace kelvanto {

// Shows the kit's progress ring on a push button while its action runs, either in place of the
// button's label or in place of its leading icon (the label stays). The button keeps its size.
class ButtonBusyRing : public QObject {
    Q_OBJECT
public:
    enum class Placement { label, icon };

    ButtonBusyRing(QPushButton* button, Placement placement, int diameter = 18);

    void setRunning(bool running);
    bool isRunning() const { return m_running; }
    velmora::BusyIndicator* ring() const { return m_ring; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void place();

    QPushButton* m_button;
    Placement m_placement;
    velmora::BusyIndicator* m_ring;
    bool m_running = false;
    QIcon m_icon;
    QString m_text;
};

}  // namespace kelvanto
