#include "velmora_design/busy_button.h"

#include "velmora_design/velmora_themes.h"

#include <QAbstractButton>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

namespace velmora {

namespace {

const char* const kBusyStateName = "velmoraBusyButtonState";

bool busyButtonOnAppBar(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (w->property("velmoraAppBar").toBool()) return true;
    return false;
}

// Held by a busy button: what it showed before, and the timer that turns the spinner. The
// spinner is the button's own icon, redrawn each turn, so the button's style places it exactly
// where an icon goes (or in the middle when there is no text).
class BusyButtonState : public QObject {
public:
    explicit BusyButtonState(QAbstractButton* button)
        : QObject(button),
          m_button(button),
          m_text(button->text()),
          m_icon(button->icon()),
          m_minimumSize(button->minimumSize()) {
        setObjectName(QLatin1String(kBusyStateName));
        // Kept at its size: a label giving way to a spinner must not make the row jump.
        button->setMinimumSize(button->minimumSize().expandedTo(button->size()));
        m_timer.setInterval(60);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_angle = (m_angle + 30) % 360;
            if (m_button->isVisible()) drawFrame();
        });
        m_timer.start();
        drawFrame();
    }

    void restore() {
        m_timer.stop();
        m_button->setMinimumSize(m_minimumSize);
        m_button->setText(m_text);
        m_button->setIcon(m_icon);
        m_button->setEnabled(true);
    }

private:
    void drawFrame() {
        const QSize size = m_button->iconSize().isValid() ? m_button->iconSize() : QSize(16, 16);
        const qreal dpr = m_button->devicePixelRatioF();
        QPixmap frame(size * dpr);
        frame.setDevicePixelRatio(dpr);
        frame.fill(Qt::transparent);
        {
            QPainter p(&frame);
            p.setRenderHint(QPainter::Antialiasing);
            const qreal stroke = 2.0;
            const qreal d = qMin(size.width(), size.height()) - stroke - 1;
            const QRectF r((size.width() - d) / 2.0, (size.height() - d) / 2.0, d, d);
            // On a top bar in the bar's foreground: the primary colour is the navy and black
            // bars' own colour.
            const QColor color =
                VelmoraThemes::color(busyButtonOnAppBar(m_button) ? ColorRole::onAppBar : ColorRole::primary);
            QColor track = color;
            track.setAlphaF(0.25f);
            p.setPen(QPen(track, stroke));
            p.drawEllipse(r);
            p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
            p.drawArc(r, -m_angle * 16, 100 * 16);
        }
        // The same frame when disabled: the style would grey a generated one into the background.
        QIcon icon;
        icon.addPixmap(frame, QIcon::Normal);
        icon.addPixmap(frame, QIcon::Disabled);
        m_button->setIcon(icon);
    }

    QPointer<QAbstractButton> m_button;
    QString m_text;
    QIcon m_icon;
    QSize m_minimumSize;
    QTimer m_timer;
    int m_angle = 0;
};

BusyButtonState* busyStateOf(const QAbstractButton* button) {
    // Found by name: the state is a plain QObject, with no meta-object of its own to cast to.
    return static_cast<BusyButtonState*>(
        button->findChild<QObject*>(QLatin1String(kBusyStateName), Qt::FindDirectChildrenOnly));
}

}  // namespace

void setButtonBusy(QAbstractButton* button, bool busy, const QString& text) {
    if (!button) return;
    BusyButtonState* state = busyStateOf(button);
    if (!busy) {
        if (!state) return;
        state->restore();
        delete state;
        return;
    }
    if (!state) new BusyButtonState(button);
    button->setEnabled(false);
    button->setText(text);
}

bool isButtonBusy(const QAbstractButton* button) {
    return button && busyStateOf(button);
}

}  // namespace velmora
