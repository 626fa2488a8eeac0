#pragma once
// WCAG 2 relative luminance and contrast ratio, for the tests that check what a theme draws.
#include <QColor>
#include <QtGlobal>

#include <cmath>

namespace kelvanto::test {

inline double luminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

inline double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// `top` at `alpha` laid over the opaque `below`, as a tinted chip or a scrim is drawn.
inline QColor over(const QColor& top, double alpha, const QColor& below) {
    auto mix = [alpha](double t, double b) { return t * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
                            float(mix(top.blueF(), below.blueF())));
}

}  // namespace kelvanto::test
