#pragma once

#include <QSet>
#include <QWidget>

#include <optional>

class QToolButton;

namespace kelvanto {

// The column of "✕", "A" to "Z" and "#" at the list's right edge.
class LetterRail : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 22;
    explicit LetterRail(QWidget* parent = nullptr);
    void setState(const QSet<QString>& enabled, const std::optional<QString>& chosen);
    QToolButton* button(const QString& letter) const;

signals:
    // None for "✕".
    void chosen(const std::optional<QString>& letter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<QToolButton*> m_buttons;
};

}  // namespace kelvanto
