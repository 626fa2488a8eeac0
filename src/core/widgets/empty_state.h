#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QPushButton;

namespace kelvanto {

// The card shown when there is nothing to list: a large icon, a headline, an optional paragraph,
// optional ticked points and an optional call-to-action button. Centred and scrollable.
class EmptyState : public QWidget {
    Q_OBJECT
public:
    // `icon` is a velmora icon name ("inbox", "search_off"…). The button appears only when both
    // `actionLabel` and `onAction` are given.
    EmptyState(const QString& icon, const QString& title, const QString& message = {},
               const QStringList& bullets = {}, const std::optional<QString>& actionLabel = std::nullopt,
               std::function<void()> onAction = {}, QWidget* parent = nullptr);

    // The default face: an inbox icon and "Nothing here yet".
    static EmptyState* makeDefault(QWidget* parent = nullptr);

    QString title() const { return m_title; }
    // The call-to-action button, or null when there is none.
    QPushButton* actionButton() const { return m_action; }

private:
    QString m_title;
    QPushButton* m_action = nullptr;
};

}  // namespace kelvanto
