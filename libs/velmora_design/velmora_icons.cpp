/*
 * Draws icons as text glyphs from a bundled font, found by name in a table read from a resource on
 * first use. Both QIcon, through its own icon engine, and IconLabel end in paintIcon, which looks
 * the name up and draws the glyph. Colours given as a role are resolved at each paint, so a
 * repaint after a theme switch is enough to recolour them. The font needs Qt's application object,
 * so nothing here should be called before that exists.
 */
#include "velmora_design/velmora_icons.h"

#include "velmora_design/disabled_colors.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFontDatabase>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QTextStream>

#include <variant>

// Kept outside the namespace because Q_INIT_RESOURCE declares a function that must be found at
// global scope.
static void initVelmoraResources() {
    Q_INIT_RESOURCE(velmora_design);
}

namespace velmora {

namespace {

struct IconFont {
    QString family;
    QHash<QString, char32_t> codepoints;
};

const IconFont& iconFont() {
    // A function-local static runs the loading once, on the first call; later calls share the same
    // family and table.
    static const IconFont font = [] {
        initVelmoraResources();
        IconFont f;
        const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/velmora/material_icons.ttf"));
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        // A font that fails to load yields no families; the fixed name then lets Qt look for an
        // installed font instead.
        f.family = families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
        QFile list(QStringLiteral(":/velmora/material_icons_codepoints.txt"));
        if (list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            QTextStream in(&list);
            QString line;
            while (in.readLineInto(&line)) {
                const qsizetype space = line.indexOf(QLatin1Char(' '));
                // Skips lines without a space and lines with an empty name. A line "name e88a" is
                // stored as name to 0xe88a; anything after the space that is not one hex number is
                // dropped below.
                if (space <= 0) continue;
                bool ok = false;
                const uint code = line.mid(space + 1).toUInt(&ok, 16);
                if (ok) f.codepoints.insert(line.left(space), code);
            }
        }
        return f;
    }();
    return font;
}

QString glyphText(char32_t code) {
    // Goes through UCS-4 so that a code above 0xFFFF becomes a proper surrogate pair.
    return QString::fromUcs4(&code, 1);
}

class GlyphIconEngine : public QIconEngine {
public:
    GlyphIconEngine(QString name, std::variant<ColorRole, QColor> colour)
        : m_name(std::move(name)), m_colour(std::move(colour)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        QColor c = std::holds_alternative<QColor>(m_colour)
                       ? std::get<QColor>(m_colour)
                       : VelmoraThemes::color(std::get<ColorRole>(m_colour));
        // A disabled icon takes the theme's disabled grey: its own colour faded vanishes on a
        // greyed face (the dark theme's on-primary on a disabled filled button).
        if (mode == QIcon::Disabled) c = disabledColors(VelmoraThemes::current()).content;
        paintIcon(*painter, rect, m_name, c);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        // The pixmap is sized in device pixels but painted in logical ones: size 24 at scale 2
        // makes 48 by 48 pixels, while the rectangle below stays 24 by 24.
        QPixmap pm(size * scale);
        pm.setDevicePixelRatio(scale);
        // A new pixmap's content is undefined, so it must be cleared before the glyph is drawn.
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }
    QIconEngine* clone() const override { return new GlyphIconEngine(m_name, m_colour); }
    QString key() const override { return QStringLiteral("velmoraGlyph"); }
    bool isNull() override { return iconCodepoint(m_name) == 0; }

private:
    QString m_name;
    std::variant<ColorRole, QColor> m_colour;
};

}  // namespace

QString iconFontFamily() {
    return iconFont().family;
}

char32_t iconCodepoint(const QString& name) {
    return iconFont().codepoints.value(name, 0);
}

void paintIcon(QPainter& painter, const QRectF& rect, const QString& name, const QColor& color) {
    const char32_t code = iconCodepoint(name);
    // An unknown name draws nothing and leaves the painter untouched.
    if (code == 0) return;
    painter.save();
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont f(iconFontFamily());
    // The shorter side decides, so a 24 by 18 rectangle gives 18 pixels; the floor of 1 is there
    // because QFont rejects a pixel size of 0.
    f.setPixelSize(qMax(1, qRound(qMin(rect.width(), rect.height()))));
    f.setStyleStrategy(QFont::PreferAntialias);
    painter.setFont(f);
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, glyphText(code));
    painter.restore();
}

QIcon icon(const QString& name, ColorRole role) {
    if (iconCodepoint(name) == 0) qWarning() << "velmora: no icon named" << name;
    // QIcon takes ownership of the engine. An unknown name still gives an icon, one that reports
    // itself null.
    return QIcon(new GlyphIconEngine(name, role));
}

QIcon icon(const QString& name, const QColor& color) {
    return QIcon(new GlyphIconEngine(name, color));
}

IconLabel::IconLabel(const QString& name, int size, ColorRole role, QWidget* parent)
    : QWidget(parent), m_name(name), m_size(size), m_role(role) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
}

void IconLabel::setIconName(const QString& name) {
    m_name = name;
    update();
}

void IconLabel::setIconSize(int size) {
    m_size = size;
    updateGeometry();
    update();
}

void IconLabel::setRole(ColorRole role) {
    m_role = role;
    // Without this a colour set earlier through setColor would go on hiding the new role.
    m_fixed = QColor();
    update();
}

void IconLabel::setColor(const QColor& color) {
    m_fixed = color;
    update();
}

QColor IconLabel::effectiveColor() const {
    // Disabled comes first, so it overrides a fixed colour as well as the role.
    if (!isEnabled()) return disabledColors(VelmoraThemes::current()).content;
    return m_fixed.isValid() ? m_fixed : VelmoraThemes::color(m_role);
}

QSize IconLabel::sizeHint() const {
    return {m_size, m_size};
}

void IconLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Centres the glyph when a layout gives the widget another size: 30 wide with a 24 glyph
    // leaves 3 on each side.
    const QRectF r((width() - m_size) / 2.0, (height() - m_size) / 2.0, m_size, m_size);
    paintIcon(p, r, m_name, effectiveColor());
}

void IconLabel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

}  // namespace velmora

#include "moc_velmora_icons.cpp"
