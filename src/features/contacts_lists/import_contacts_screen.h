#pragma once

#include <QWidget>

#include <optional>

namespace kelvanto {

// The page that imports contacts into a list. Until importing is in this build it shows its title
// and a short line; it is pushed above the current screen and popped with its back button.
class ImportContactsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ImportContactsScreen(std::optional<qint64> listId = std::nullopt, QWidget* parent = nullptr);
    std::optional<qint64> listId() const { return m_listId; }

private:
    std::optional<qint64> m_listId;
};

}  // namespace kelvanto
