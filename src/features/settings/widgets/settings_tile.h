#pragma once

#include "velmora_design/row_button.h"
#include "velmora_design/velmora_colors.h"

class QHBoxLayout;
class QLabel;

namespace velmora {
class IconLabel;
}

namespace kelvanto {

// One row of the settings list: something at the start (an icon or a radio mark), a title with an
// optional subtitle, and an optional chevron at the end. The whole row is the button.
class SettingsTile : public velmora::RowButton {
    Q_OBJECT
public:
    SettingsTile(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);

    QString title() const;
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

    // A leading icon in a theme colour.
    velmora::IconLabel* setLeadingIcon(const QString& name, velmora::ColorRole role);
    // A radio mark at the start that follows the tile's checked state (makes the tile checkable).
    void setRadio();
    // A chevron at the end: the row opens something.
    void setChevron();
    // Whether the row reacts to the pointer (the account row only informs).
    void setInteractive(bool interactive);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QHBoxLayout* m_row;
    QWidget* m_leadingBox;
    QLabel* m_title;
    QLabel* m_subtitle;
    bool m_interactive = true;
};

}  // namespace kelvanto
