#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace velmora {
class IconLabel;
class LinearProgress;
}  // namespace velmora

namespace kelvanto {

class MasterContactsController;

// The auto-map band: the job's face (interrupted, paused, running, finished), Stop / Re-run /
// Dismiss, a 6-pixel bar and the counts line with "Review" and "Linked" once finished.
class AutoMapPanel : public QWidget {
    Q_OBJECT
public:
    explicit AutoMapPanel(MasterContactsController* controller, QWidget* parent = nullptr);
    velmora::LinearProgress* progressBar() const { return m_bar; }
    // Reads the controller again.
    void refresh();
    QString headline() const;
    QString countsLine() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<MasterContactsController> m_controller;
    velmora::IconLabel* m_icon;
    QLabel* m_text;
    QPushButton* m_stop;
    QPushButton* m_rerun;
    QToolButton* m_dismiss;
    velmora::LinearProgress* m_bar;
    QLabel* m_counts;
    QPushButton* m_review;
    QPushButton* m_linked;
    QColor m_band;
};

}  // namespace kelvanto
