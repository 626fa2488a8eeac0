/*
 * Puts a label, a line edit and a message line into one widget and keeps the field's border in
 * step with the message. The message label itself holds the error state: setErrorText() changes
 * it, and restyle() then reads it to pick the border. Typing and theme switches feed into the same
 * two methods. reserveErrorLines() is a free function, so the sign-in screen can use it for its
 * own message.
 */
#include "features/auth/widgets/auth_text_field.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace kelvanto {

AuthTextField::AuthTextField(const QString& name, const QString& label, const QString& iconName,
                             QWidget* parent)
    : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);

    m_label = velmora::makeLabel(label, velmora::TextStyle::labelLarge, "onSurfaceVariant", this);
    m_label->setObjectName(name + QStringLiteral("Label"));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(name);
    m_edit->setMinimumHeight(40);
    m_edit->setAccessibleName(label);
    m_edit->addAction(velmora::icon(iconName, velmora::ColorRole::onSurfaceVariant),
                      QLineEdit::LeadingPosition);
    m_label->setBuddy(m_edit);

    m_error = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "error", this);
    m_error->setObjectName(name + QStringLiteral("Error"));
    m_error->setWordWrap(true);
    m_error->hide();
    reserveErrorLines(m_error, 1);

    column->addWidget(m_label);
    column->addWidget(m_edit);
    column->addWidget(m_error);

    // textEdited is emitted for the user's edits but not for setText(), so filling the field from
    // code leaves a message standing.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { setErrorText(QString()); });
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            &AuthTextField::restyle);
}

void reserveErrorLines(QLabel* label, int lines) {
    // Applies the style sheet's font first; otherwise the height could be worked out from a
    // different font. With a line spacing of 16, two lines and no margins, the label is fixed at
    // 32.
    label->ensurePolished();
    const QMargins m = label->contentsMargins();
    label->setFixedHeight(label->fontMetrics().lineSpacing() * lines + m.top() + m.bottom());
    label->setAlignment((label->alignment() & Qt::AlignHorizontal_Mask) | Qt::AlignTop);
    QSizePolicy policy = label->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    label->setSizePolicy(policy);
}

QString AuthTextField::text() const {
    return m_edit->text();
}

void AuthTextField::setText(const QString& text) {
    m_edit->setText(text);
}

void AuthTextField::setErrorText(const QString& message) {
    // Typing calls this on each edit, so the style sheet is not set again when nothing changes.
    // Both the text and the hidden state must already match.
    if (message == m_error->text() && m_error->isHidden() == message.isEmpty()) return;
    m_error->setText(message);
    m_error->setVisible(!message.isEmpty());
    // Comes last, because restyle() reads the label's text and visibility.
    restyle();
}

QString AuthTextField::errorText() const {
    return m_error->isHidden() ? QString() : m_error->text();
}

QAction* AuthTextField::addTrailingAction(const QString& iconName, const QString& toolTip) {
    QAction* action = m_edit->addAction(velmora::icon(iconName, velmora::ColorRole::onSurfaceVariant),
                                        QLineEdit::TrailingPosition);
    action->setToolTip(toolTip);
    return action;
}

void AuthTextField::restyle() {
    // The theme's style sheet draws the field; only a field with a message gets its own border
    // colour, taken from the theme on show (and again after a theme switch).
    if (m_error->text().isEmpty() || m_error->isHidden()) {
        m_edit->setStyleSheet(QString());
        return;
    }
    const QString color = velmora::cssColor(velmora::VelmoraThemes::color(velmora::ColorRole::error));
    // The :focus rule repeats the colour so that a focus colour from the theme's sheet does not
    // replace it while the user is in the field.
    m_edit->setStyleSheet(
        QStringLiteral("QLineEdit { border-color: %1; } QLineEdit:focus { border-color: %1; }").arg(color));
}

}  // namespace kelvanto

#include "moc_auth_text_field.cpp"
