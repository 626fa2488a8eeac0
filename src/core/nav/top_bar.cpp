/*
 * Lays out a screen's bar as one row: the leading widget if there is one, the stretching title,
 * then the actions. The leading slot's methods keep m_leading and the left margin in step, 4 with
 * a widget and 16 without.
 */
#include "core/nav/top_bar.h"

#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>

namespace kelvanto {

TopBar::TopBar(const QString& title, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("topBar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setProperty("velmoraAppBar", true);  // the theme colours the bar and everything on it
    setFixedHeight(kHeight);
    m_layout = new QHBoxLayout(this);
    m_layout->setContentsMargins(16, 0, 8, 0);
    m_layout->setSpacing(4);
    m_title = velmora::makeLabel(title, velmora::TextStyle::titleLarge, nullptr, this);
    m_title->setObjectName(QStringLiteral("topBarTitle"));
    m_layout->addWidget(m_title, 1);
}

void TopBar::setTitle(const QString& title) {
    m_title->setText(title);
}
QString TopBar::title() const {
    return m_title->text();
}

// Actions are appended, so they stand from left to right in the order of the calls.
void TopBar::addAction(QWidget* action) {
    velmora::placeOnAppBar(action);
    m_layout->addWidget(action);
}

// The widget leaves the layout but stays a child of the bar until the caller gives it another
// parent.
QWidget* TopBar::takeLeading() {
    QWidget* w = m_leading;
    if (w) {
        m_layout->removeWidget(w);
        m_leading = nullptr;
        m_layout->setContentsMargins(16, 0, 8, 0);
    }
    return w;
}

void TopBar::setLeading(QWidget* widget) {
    if (m_leading) {
        m_layout->removeWidget(m_leading);
        // Deletion waits for the event loop, so a leading button can be replaced from within its
        // own click handler.
        m_leading->deleteLater();
    }
    m_leading = widget;
    if (widget) {
        widget->setParent(this);
        velmora::placeOnAppBar(widget);
        m_layout->insertWidget(0, widget);
        m_layout->setContentsMargins(4, 0, 8, 0);
    } else {
        m_layout->setContentsMargins(16, 0, 8, 0);
    }
}

}  // namespace kelvanto

#include "moc_top_bar.cpp"
