/*
 * Shows a narrow column of letter buttons and reports which one was pressed. The rail does not
 * remember a choice: a click only emits chosen(), and the owner calls setState() to say which
 * letters can be used and which one is marked. The button texts serve as keys throughout.
 */
#include "features/person_import/widgets/letter_rail.h"

#include "velmora_design/velmora_themes.h"

#include <QBoxLayout>
#include <QPainter>
#include <QToolButton>

namespace kelvanto {

using namespace Qt::StringLiterals;

LetterRail::LetterRail(QWidget* parent) : QWidget(parent) {
    setObjectName(u"letterRail"_s);
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(0);
    // This stretch and the one at the end keep the buttons together in the middle of a tall rail.
    column->addStretch();
    QStringList entries{u"✕"_s};
    for (char c = 'A'; c <= 'Z'; ++c) entries.append(QString(QLatin1Char(c)));
    entries.append(u"#"_s);
    for (const QString& e : entries) {
        auto* b = new QToolButton(this);
        b->setText(e);
        b->setAutoRaise(true);
        b->setFixedSize(kWidth, 16);
        b->setObjectName(u"letter_"_s + e);
        QFont f = b->font();
        f.setPointSize(10);
        b->setFont(f);
        connect(b, &QToolButton::clicked, this,
                [this, e] { emit chosen(e == u"✕"_s ? std::nullopt : std::optional<QString>(e)); });
        column->addWidget(b);
        m_buttons.append(b);
    }
    column->addStretch();
}

// Finds a button by its exact text, "✕" and "#" included; null when there is none.
QToolButton* LetterRail::button(const QString& letter) const {
    for (QToolButton* b : m_buttons)
        if (b->text() == letter) return b;
    return nullptr;
}

// "✕" can be pressed only while a letter is chosen, the others only when they are in the set. With
// "A" and "#" enabled and "A" chosen, "✕", "A" and "#" are live, "A" is bold in the primary
// colour, and "B" to "Z" are faint.
void LetterRail::setState(const QSet<QString>& enabled, const std::optional<QString>& chosen) {
    const auto& scheme = velmora::VelmoraThemes::current().scheme;
    for (QToolButton* b : m_buttons) {
        const bool clear = b->text() == u"✕"_s;
        const bool on = clear ? chosen.has_value() : enabled.contains(b->text());
        const bool isChosen = chosen && *chosen == b->text();
        b->setEnabled(on);
        QColor c = isChosen ? scheme.primary : scheme.onSurface;
        if (!on) c.setAlphaF(0.3f);
        // The colour is written with its alpha part, as the faint look of a disabled letter would
        // be lost without it.
        const QString style = u"QToolButton { color: %1; font-weight: %2; border: none; padding: 0; }"_s.arg(
            c.name(QColor::HexArgb), isChosen ? u"800"_s : u"400"_s);
        // Setting a style sheet restyles the button even when it is the same: skip that.
        if (b->styleSheet() != style) b->setStyleSheet(style);
    }
}

void LetterRail::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QColor c = velmora::VelmoraThemes::color(velmora::ColorRole::surfaceContainerHighest);
    c.setAlphaF(0.3f);
    p.fillRect(rect(), c);
}

}  // namespace kelvanto

#include "moc_letter_rail.cpp"
