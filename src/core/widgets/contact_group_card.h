#pragma once

#include <QCheckBox>
#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QToolButton;

namespace kelvanto {

// One company's contacts under a heading (title, optional subtitle), a count chip and, when the
// screen offers selection, a three-state check box. More than `collapseAbove` contacts make it a
// collapsible tile; fewer are listed straight under the heading.
class ContactGroupCard : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        std::optional<QString> subtitle;
        int count = 0;
        bool initiallyExpanded = false;
        int collapseAbove = 1;
        std::function<void()> onTap;
        std::optional<bool> selected = false;  // none: partly selected
        // Called with the state asked for: all selected from partly selected or clear, clear from
        // selected. The screen then rebuilds the card with its new selection.
        std::function<void(bool)> onSelected;
        QColor color;  // the card's colour; invalid: the theme's
    };

    // Takes ownership of `children` (the contact rows).
    ContactGroupCard(Options options, const QList<QWidget*>& children, QWidget* parent = nullptr);

    bool isCollapsible() const { return m_collapsible; }
    bool isExpanded() const;
    void setExpanded(bool expanded);
    // The selection box, or null when the screen offers no selection.
    QCheckBox* selectionBox() const { return m_box; }
    QWidget* heading() const { return m_heading; }

private:
    Options m_options;
    bool m_collapsible;
    QCheckBox* m_box = nullptr;
    QWidget* m_heading = nullptr;
    QWidget* m_body = nullptr;
    QToolButton* m_toggle = nullptr;
};

}  // namespace kelvanto
