#include "core/help/suggest_button.h"

#include "core/help/help_button.h"
#include "velmora_design/velmora_icons.h"

namespace kelvanto {

SuggestButton::SuggestButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("suggestButton"));
    // Top bars are navy or black in some themes, like the help button beside it.
    setIcon(velmora::icon(QStringLiteral("lightbulb_outline"), velmora::ColorRole::onAppBar));
    setIconSize(QSize(22, 22));
    setToolTip(QStringLiteral("Suggest an improvement"));
    setAccessibleName(QStringLiteral("Suggest an improvement"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QToolButton::clicked, this, [this] { requestSuggestions(this, QString()); });
}

}  // namespace kelvanto

#include "moc_suggest_button.cpp"
