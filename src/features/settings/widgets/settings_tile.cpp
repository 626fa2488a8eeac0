/*
 * Builds one clickable settings row and paints its feedback. The constructor lays out a hidden
 * leading box and the two labels; the setters then fill that box, append a chevron or turn
 * interaction off. The labels and marks are child widgets that draw themselves, so the tile's own
 * painting only adds a tint beneath them. Checked state lives in the button base class, and the
 * radio mark reads it from there.
 */
#include "features/settings/widgets/settings_tile.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

// The radio circle of a theme row, drawn from the owning tile's checked state.
class RadioMark : public QWidget {
public:
    // The owner is kept as a plain pointer, which holds because setRadio places the mark inside
    // the tile it watches.
    RadioMark(QAbstractButton* owner, QWidget* parent) : QWidget(parent), m_owner(owner) {
        setFixedSize(24, 24);
        // The empty overload drops the signal's bool, since painting asks the owner for its state
        // anyway.
        connect(owner, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
        const bool on = m_owner->isChecked();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Going through QRectF gives the true centre (12, 12) of the 24 by 24 square; the integer
        // QRect centre would be (11, 11) and push the circle off the middle.
        const QPointF c = QRectF(rect()).center();
        p.setPen(QPen(on ? s.primary : s.onSurfaceVariant, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 9, 9);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(s.primary);
            p.drawEllipse(c, 5, 5);
        }
    }

private:
    QAbstractButton* m_owner;
};

}  // namespace

SettingsTile::SettingsTile(const QString& title, const QString& subtitle, QWidget* parent)
    : velmora::RowButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(title);
    setText(title);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(16, 8, 16, 8);
    m_row->setSpacing(16);

    // While hidden, the box takes neither width nor spacing, so a plain row's title starts at 16
    // px; once shown, it starts at 16 + 24 + 16 = 56 px.
    m_leadingBox = new QWidget(this);
    m_leadingBox->setFixedWidth(24);
    auto* leading = new QVBoxLayout(m_leadingBox);
    leading->setContentsMargins(0, 0, 0, 0);
    m_leadingBox->hide();
    m_row->addWidget(m_leadingBox, 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    m_title = velmora::makeLabel(title, velmora::TextStyle::bodyLarge, "onSurface", this);
    m_title->setObjectName(QStringLiteral("tileTitle"));
    m_subtitle = velmora::makeLabel(subtitle, velmora::TextStyle::bodyMedium, "onSurfaceVariant", this);
    m_subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_row->addLayout(texts, 1);
    // The size hints below read this minimum back, so it must be set for them to keep short rows
    // at 56 or 72 px.
    setMinimumHeight(subtitle.isEmpty() ? 56 : 72);
}

QString SettingsTile::title() const {
    return m_title->text();
}

velmora::IconLabel* SettingsTile::setLeadingIcon(const QString& name, velmora::ColorRole role) {
    auto* icon = new velmora::IconLabel(name, 24, role, m_leadingBox);
    m_leadingBox->layout()->addWidget(icon);
    m_leadingBox->show();
    return icon;
}

// The tile must be checkable for toggled to fire and the mark to change. Nothing here unchecks
// other rows, so whoever owns a group must do that.
void SettingsTile::setRadio() {
    setCheckable(true);
    m_leadingBox->layout()->addWidget(new RadioMark(this, m_leadingBox));
    m_leadingBox->show();
}

void SettingsTile::setChevron() {
    // The texts hold the only stretch in the row, so a widget added after them lands at the far
    // end.
    m_row->addWidget(new velmora::IconLabel(QStringLiteral("chevron_right"), 24,
                                            velmora::ColorRole::onSurfaceVariant, this),
                     0, Qt::AlignVCenter);
}

void SettingsTile::setInteractive(bool interactive) {
    m_interactive = interactive;
    setCursor(interactive ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(interactive ? Qt::StrongFocus : Qt::NoFocus);
    // Mouse events pass through to the parent while the tile stays enabled, so its labels keep
    // their normal colours instead of the disabled look.
    setAttribute(Qt::WA_TransparentForMouseEvents, !interactive);
    update();
}

QSize SettingsTile::sizeHint() const {
    // The vertical policy is Fixed, so this hint decides the row's height: a 40 px layout is
    // raised to 56 px without a subtitle, and the width is left as it is.
    return layout()->sizeHint().expandedTo(QSize(0, minimumHeight()));
}

QSize SettingsTile::minimumSizeHint() const {
    return layout()->minimumSize().expandedTo(QSize(0, minimumHeight()));
}

void SettingsTile::paintEvent(QPaintEvent*) {
    if (!m_interactive) return;
    const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
    // Pressed rows darken more than hovered or keyboard-focused ones; idle rows draw nothing.
    const float alpha = isDown() ? 0.12f : (hovered() || keyboardFocused()) ? 0.06f : 0.0f;
    if (alpha == 0.0f) return;
    QColor overlay = s.onSurface;
    overlay.setAlphaF(alpha);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(overlay);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
}

}  // namespace kelvanto

#include "moc_settings_tile.cpp"
