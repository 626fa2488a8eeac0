#pragma once

#include <QWidget>

class QHBoxLayout;
class QLabel;

namespace kelvanto {

// A screen's top bar: an optional leading slot (the shell puts the menu button there on narrow
// windows, a pushed screen its back button), the title, and actions on the right. Kit buttons put
// on the bar draw their icons in the bar's foreground colour.
class TopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit TopBar(const QString& title, QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void addAction(QWidget* action);
    // Puts `widget` first, before the title (replacing what was there; null clears it).
    void setLeading(QWidget* widget);
    QWidget* leading() const { return m_leading; }
    // Removes the leading widget without deleting it and gives it back (null when none).
    QWidget* takeLeading();

private:
    QHBoxLayout* m_layout;
    QLabel* m_title;
    QWidget* m_leading = nullptr;
};

}  // namespace kelvanto
