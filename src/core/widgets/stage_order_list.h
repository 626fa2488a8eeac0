#pragma once

#include <QCoro/QCoroTask>
#include <QListWidget>

#include <optional>

namespace kelvanto {

// The stages of a board in order, one row each (object name "stageList"): a row dragged to a new
// place, or moved with Alt+Up and Alt+Down, reports the whole new order. Each item carries its
// stage id under `kStageIdRole`.
class StageOrderList : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kStageIdRole = Qt::UserRole + 1;

    explicit StageOrderList(QWidget* parent = nullptr);

    // The stage ids top to bottom, as shown.
    QList<qint64> order() const;
    // Moves row `from` so that it ends up at row `to` of the list after the move.
    void moveRow(int from, int to);
    // Room around the rows inside the list (cards that should not touch its edges).
    void setRowMargins(const QMargins& margins) { setViewportMargins(margins); }

signals:
    void reordered(const QList<qint64>& order);

protected:
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

// Asks for a stage's name ("Stage name", "Save"); nothing when cancelled. Answers from the tests'
// queue of dialog answers first, as every name dialog does.
QCoro::Task<std::optional<QString>> askStageName(QWidget* parent, QString title, QString start);

}  // namespace kelvanto
