/*
 * Supplies the parts of the look that the style sheet leaves to code. VelmoraStyle takes over the
 * check and radio indicators and passes other primitives on to Fusion; its painters read the
 * current theme at each paint, so a repaint is enough to pick up new colours. ComboListLook swaps
 * the row painter of combo boxes as they are polished, and chevronImageFile writes the arrow
 * images that the style sheet names by path.
 */
#include "velmora_design/velmora_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

#include "velmora_design/disabled_colors.h"
#include "velmora_design/velmora_themes.h"

namespace velmora {

namespace {
// Drawn at twice the size it is shown at, so it stays sharp on high-density screens too.
constexpr int kSide = 24;

// Strokes an open "v" from (5, 8.25) down to (12, 15.75) and up to (19, 8.25). The round pen adds
// 1.5 on each side, which still fits the 24 pixel image; a larger shape or pen may be clipped.
void paintChevron(QImage& image, const QColor& color) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = 14.0;
    const qreal h = 7.5;
    const QPointF c(kSide / 2.0, kSide / 2.0);
    QPainterPath path;
    path.moveTo(c.x() - w / 2, c.y() - h / 2);
    path.lineTo(c.x(), c.y() + h / 2);
    path.lineTo(c.x() + w / 2, c.y() - h / 2);
    p.setPen(QPen(color, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}
// Works as an event filter on the whole application, so it sees combo boxes wherever they are
// created. It acts on Polish, which Qt sends before a widget is first shown.
class ComboListLook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            if (auto* combo = qobject_cast<QComboBox*>(watched)) {
                const QByteArray painter = combo->itemDelegate()->metaObject()->className();
                // Qt keeps these two delegate classes private, so they can only be told by name.
                // The match is exact: a delegate of any other class is left in place.
                if (painter == "QComboBoxDelegate" || painter == "QComboMenuDelegate")
                    combo->setItemDelegate(new QStyledItemDelegate(combo));
            }
        return QObject::eventFilter(watched, event);
    }
};

QColor indicatorDisabledTone(const VelmoraTheme& theme) {
    return disabledColors(theme).content;
}

void paintCheckIndicator(QPainter* p, const QStyleOption* option) {
    const VelmoraTheme& theme = VelmoraThemes::current();
    const IndicatorColors colors = indicatorColors(theme);
    const bool enabled = option->state & QStyle::State_Enabled;
    // A partly ticked box counts as on: it gets the same fill, with a dash instead of the tick.
    const bool on = option->state & (QStyle::State_On | QStyle::State_NoChange);
    // Leaves one pixel free on each side and centres the square: an 18 by 18 rectangle gives a 16
    // pixel box.
    const qreal side = qMin(option->rect.width(), option->rect.height()) - 2;
    const QRectF box(option->rect.x() + (option->rect.width() - side) / 2.0,
                     option->rect.y() + (option->rect.height() - side) / 2.0, side, side);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QColor edge = enabled ? (on ? colors.fill : colors.edge) : indicatorDisabledTone(theme);
    if (on) {
        p->setPen(Qt::NoPen);
        p->setBrush(edge);
        p->drawRoundedRect(box, 2, 2);
        // The mark grows with the box but never gets thinner than 1.5: a side of 16 gives a pen of
        // 2, and sides under 12 stay at 1.5.
        QPen mark(enabled ? colors.mark : theme.scheme.surface, qMax(1.5, side / 8.0), Qt::SolidLine,
                  Qt::RoundCap, Qt::RoundJoin);
        p->setPen(mark);
        if (option->state & QStyle::State_NoChange) {
            p->drawLine(QPointF(box.left() + side * 0.25, box.center().y()),
                        QPointF(box.right() - side * 0.25, box.center().y()));
        } else {
            QPainterPath tick;
            tick.moveTo(box.left() + side * 0.22, box.top() + side * 0.52);
            tick.lineTo(box.left() + side * 0.42, box.top() + side * 0.72);
            tick.lineTo(box.left() + side * 0.78, box.top() + side * 0.30);
            p->drawPath(tick);
        }
    } else {
        const qreal pen = theme.mode == VelmoraThemeMode::highContrast ? 2.5 : 2.0;
        p->setPen(QPen(edge, pen));
        p->setBrush(Qt::NoBrush);
        // A pen straddles its path, so the path moves in by half the pen width to keep the whole
        // edge inside the box.
        p->drawRoundedRect(box.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2), 2, 2);
    }
    p->restore();
}

void paintRadioIndicator(QPainter* p, const QStyleOption* option) {
    const VelmoraTheme& theme = VelmoraThemes::current();
    const IndicatorColors colors = indicatorColors(theme);
    const bool enabled = option->state & QStyle::State_Enabled;
    const bool on = option->state & QStyle::State_On;
    const qreal side = qMin(option->rect.width(), option->rect.height()) - 2;
    const QRectF ring(option->rect.x() + (option->rect.width() - side) / 2.0,
                      option->rect.y() + (option->rect.height() - side) / 2.0, side, side);
    const QColor color = enabled ? (on ? colors.fill : colors.edge) : indicatorDisabledTone(theme);
    const qreal pen = theme.mode == VelmoraThemeMode::highContrast ? 2.5 : 2.0;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(color, pen));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(ring.adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2));
    if (on) {
        p->setPen(Qt::NoPen);
        p->setBrush(color);
        // A quarter of the side is taken off all round, so the dot is half as wide as the ring: 8
        // pixels in a ring of 16.
        const qreal dot = side * 0.25;
        p->drawEllipse(ring.adjusted(dot, dot, -dot, -dot));
    }
    p->restore();
}

class VelmoraStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        switch (element) {
            case PE_IndicatorCheckBox:
            case PE_IndicatorItemViewItemCheck:
                paintCheckIndicator(painter, option);
                return;
            case PE_IndicatorRadioButton:
                paintRadioIndicator(painter, option);
                return;
            default:
                QProxyStyle::drawPrimitive(element, option, painter, widget);
        }
    }
};

}  // namespace

IndicatorColors indicatorColors(const VelmoraTheme& theme) {
    const VelmoraColorScheme& s = theme.scheme;
    // The values are matched to IndicatorColors by position: edge, fill, mark.
    return {theme.mode == VelmoraThemeMode::highContrast ? s.onSurface : s.onSurfaceVariant, s.primary,
            s.onPrimary};
}

QStyle* makeVelmoraStyle() {
    // The proxy style takes ownership of the Fusion style it wraps.
    return new VelmoraStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void installComboListLook() {
    static QPointer<ComboListLook> look;
    // The application owns the filter, and the QPointer turns null when it is deleted, so a later
    // application can install a new one. Without an application nothing is remembered, and a later
    // call can still succeed.
    if (look || !qApp) return;
    look = new ComboListLook(qApp);
    qApp->installEventFilter(look);
}

QString chevronImageFile(const QColor& color) {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kelvanto-style-XXXXXX"));
    if (!folder.isValid()) return {};
    // The name holds alpha, red, green and blue as eight hex digits, so colours that differ only
    // in alpha get files of their own: opaque 336699 becomes chevron-ff336699.png.
    const QString path =
        folder.filePath(QStringLiteral("chevron-%1.png").arg(color.rgba(), 8, 16, QLatin1Char('0')));
    if (QFileInfo::exists(path)) return path;
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it has to be cleared before the chevron is
    // drawn.
    image.fill(Qt::transparent);
    paintChevron(image, color);
    return image.save(path, "PNG") ? path : QString();
}

}  // namespace velmora
