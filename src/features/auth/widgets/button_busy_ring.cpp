/*
 * Covers a button's text or icon with a busy ring and later puts the original back. setRunning()
 * saves the content and blanks it, place() works out where the ring goes, and the event filter
 * calls place() again when the button changes size or style. Whoever uses it must not change the
 * saved text or icon while the ring runs, as stopping overwrites it. The object is a child of the
 * button and is deleted with it.
 */
#include "features/auth/widgets/button_busy_ring.h"

#include "velmora_design/busy_indicator.h"

#include <QEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace kelvanto {

ButtonBusyRing::ButtonBusyRing(QPushButton* button, Placement placement, int diameter)
    : QObject(button), m_button(button), m_placement(placement) {
    m_ring = new velmora::BusyIndicator(button, diameter);
    m_ring->setObjectName(button->objectName() + QStringLiteral("Ring"));
    m_ring->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_ring->hide();
    button->installEventFilter(this);
}

void ButtonBusyRing::setRunning(bool running) {
    // A repeated start must not get past this point: it would save the blanked text or icon as the
    // original, and the label would be lost.
    if (running == m_running) return;
    m_running = running;
    if (running) {
        if (m_placement == Placement::label) {
            m_text = m_button->text();
            // Screen readers take a button's name from its text, which is about to be emptied, so
            // the text is kept here meanwhile.
            m_button->setAccessibleName(m_text);
            m_button->setText(QString());
        } else {
            // A blank icon of the same size keeps the label where it was; the ring covers it.
            m_icon = m_button->icon();
            // Sized in device pixels: an 18 by 18 icon at a ratio of 2 needs a 36 by 36 pixmap,
            // which then counts as 18 by 18 in the layout.
            QPixmap blank(m_button->iconSize() * m_button->devicePixelRatio());
            blank.setDevicePixelRatio(m_button->devicePixelRatio());
            blank.fill(Qt::transparent);
            m_button->setIcon(QIcon(blank));
        }
        place();
        m_ring->show();
        m_ring->raise();
    } else {
        m_ring->hide();
        if (m_placement == Placement::label) {
            m_button->setText(m_text);
            m_button->setAccessibleName(QString());
        } else {
            m_button->setIcon(m_icon);
        }
    }
}

bool ButtonBusyRing::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_button && m_running &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
         event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
         event->type() == QEvent::Polish))
        place();
    // The events are only observed and still reach the button.
    return QObject::eventFilter(watched, event);
}

void ButtonBusyRing::place() {
    const QSize ring = m_ring->sizeHint();
    if (m_placement == Placement::label) {
        m_ring->setGeometry(QRect(
            QPoint((m_button->width() - ring.width()) / 2, (m_button->height() - ring.height()) / 2), ring));
        return;
    }
    // Where the style draws the icon: icon and label centred together in the contents, 4 apart.
    QStyleOptionButton option;
    option.initFrom(m_button);
    option.text = m_button->text();
    option.icon = m_button->icon();
    option.iconSize = m_button->iconSize();
    const QRect contents =
        m_button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, m_button);
    const QSize icon = m_button->iconSize();
    // Example: contents from x = 10 and 180 wide, an 18 wide icon and text 98 wide give 18 + 98 +
    // 4 = 120. The pair starts at 10 + (180 - 120) / 2 = 40, and the icon's centre is at 40 + 9 =
    // 49. Without text, the icon is centred alone.
    int labelWidth = icon.width();
    if (!option.text.isEmpty())
        labelWidth += m_button->fontMetrics()
                          .boundingRect(contents, Qt::AlignCenter | Qt::TextShowMnemonic, option.text)
                          .width() +
                      4;
    const QPoint iconCentre(contents.x() + (contents.width() - labelWidth) / 2 + icon.width() / 2,
                            contents.y() + contents.height() / 2);
    m_ring->setGeometry(QRect(iconCentre - QPoint(ring.width() / 2, ring.height() / 2), ring));
}

}  // namespace kelvanto

#include "moc_button_busy_ring.cpp"
