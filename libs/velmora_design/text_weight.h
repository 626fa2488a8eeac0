#pragma once

class QWidget;

namespace velmora {

// A kit text style (setTextStyle), like a button's look, sets its own weight in the theme's style
// sheet, and a sheet's weight wins over a font set on the widget. So that a weight a screen gives
// its widget stays, the weight is carried into the sheet as the widget's own:
// - setTextWeight sets it directly: 100 to 900 in steps of 100; 0 goes back to the style's own;
// - installSetWeightKeeper (installed once with the theme) does it for a widget whose code set a
//   font with a weight on it (setFont, setBold, setWeight) before the widget first showed.
void setTextWeight(QWidget* widget, int weight);
void installSetWeightKeeper();

}  // namespace velmora
