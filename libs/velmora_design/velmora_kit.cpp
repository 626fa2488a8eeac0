/*
 * Builds the kit's buttons, labels and dividers as ordinary Qt widgets and marks them with dynamic
 * properties that the application style sheet selects on. Icons do not follow the style sheet:
 * each is requested in a fixed colour role, so its name stays on the button and placeOnAppBar can
 * request it again in the bar's role. ElidedLabel keeps its full text apart from the shown text
 * and cuts it afresh after a change of text, size, font or style.
 */
#include "velmora_design/velmora_kit.h"

#include "velmora_design/input_guards.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_theme_service.h"

#include <QEvent>

namespace velmora {

namespace {
// The icon name a kit button was made with, so its icon can be redrawn in another role.
const char* const kIconProperty = "velmoraIcon";
}  // namespace

QPushButton* makeButton(const QString& text, ButtonKind kind, const QString& iconName, QWidget* parent) {
    // Button words never make keyboard shortcuts: an "&" in them is the character itself.
    auto* b = new QPushButton(literalText(text), parent);
    const char* kindName = "outlined";
    ColorRole iconRole = ColorRole::primary;
    switch (kind) {
        case ButtonKind::outlined:
            break;
        case ButtonKind::filled:
            kindName = "filled";
            iconRole = ColorRole::onPrimary;
            break;
        case ButtonKind::tonal:
            kindName = "tonal";
            iconRole = ColorRole::onSecondaryContainer;
            break;
        case ButtonKind::text:
            kindName = "text";
            break;
        case ButtonKind::danger:
            kindName = "danger";
            iconRole = ColorRole::onError;
            break;
    }
    // The style sheet has no rule for "outlined": such a button keeps the plain QPushButton look.
    b->setProperty("velmoraButton", QLatin1String(kindName));
    if (!iconName.isEmpty()) {
        b->setProperty(kIconProperty, iconName);
        b->setIcon(icon(iconName, iconRole));
        b->setIconSize(QSize(18, 18));
    }
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QToolButton* makeIconButton(const QString& iconName, const QString& toolTip, int iconSize, QWidget* parent) {
    auto* b = new QToolButton(parent);
    // Besides keeping the name for placeOnAppBar, this property is what the style sheet matches to
    // drop the menu arrow.
    b->setProperty(kIconProperty, iconName);
    b->setIcon(icon(iconName, ColorRole::onSurfaceVariant));
    b->setIconSize(QSize(iconSize, iconSize));
    b->setToolTip(toolTip);
    b->setAccessibleName(toolTip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

void placeOnAppBar(QWidget* widget) {
    if (!widget) return;
    // findChildren leaves out the widget itself, so a button passed in directly is added
    // separately.
    QList<QAbstractButton*> buttons = widget->findChildren<QAbstractButton*>();
    if (auto* self = qobject_cast<QAbstractButton*>(widget)) buttons.prepend(self);
    for (QAbstractButton* b : buttons) {
        const QString name = b->property(kIconProperty).toString();
        if (name.isEmpty()) continue;
        // A status tone stays a status colour on the bar, in the bar's shade of it.
        const QString tone = b->property("velmoraTone").toString();
        const ColorRole role = tone == QLatin1String("success") ? ColorRole::appBarSuccess
                               : tone == QLatin1String("error") ? ColorRole::appBarError
                                                                : ColorRole::onAppBar;
        b->setIcon(icon(name, role));
    }
}

QLabel* makeLabel(const QString& text, TextStyle style, const char* tone, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    setTextStyle(l, style);
    if (tone) setTone(l, tone);
    return l;
}

// Escaping comes before the line breaks are put in, since the other order would escape the break
// tags too.
QString plainToolTip(const QString& text) {
    if (text.isEmpty()) return {};
    // Rich text joins lines with a space: each line keeps its own.
    return QStringLiteral("<qt>") + text.toHtmlEscaped().replace(QLatin1Char('\n'), QStringLiteral("<br>")) +
           QStringLiteral("</qt>");
}

QFrame* makeDivider(QWidget* parent) {
    auto* f = new QFrame(parent);
    f->setProperty("velmoraDivider", true);
    // The visible line is the background the style sheet paints, held to the divider's thickness
    // by a minimum and maximum height.
    f->setFrameShape(QFrame::NoFrame);
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return f;
}

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent), m_full(text) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored lets a layout make the label narrower than its text, so a long text cannot force the
    // window wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    refresh();
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    // The size hint follows the full text, and refresh may find the shown part unchanged and so
    // announce no new size.
    updateGeometry();
    refresh();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + 8, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_full) + 2, QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) refresh();
}

void ElidedLabel::refresh() {
    const QString shown = fontMetrics().elidedText(m_full, Qt::ElideRight, qMax(0, width()));
    // QLabel::setText can ask for a new layout, so an unchanged text is not set again on every
    // resize.
    if (shown != text()) QLabel::setText(shown);
    setToolTip(shown == m_full ? QString() : plainToolTip(m_full));
}

}  // namespace velmora

#include "moc_velmora_kit.cpp"
