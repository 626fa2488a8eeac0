#pragma once

class QWidget;

namespace velmora {

// A kit text style (setTextStyle) sets its own weight in the theme's style sheet, and that wins
// over a font set on the widget: a kit label made bold with setFont() stays as its style draws
// it. This sets the weight the sheet gives the widget instead: 600 or 700; 0 goes back to the
// style's own weight.
void setTextWeight(QWidget* widget, int weight);

}  // namespace velmora
