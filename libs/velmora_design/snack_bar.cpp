#include "velmora_design/snack_bar.h"

#include "velmora_design/bottom_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QWidget>

#include <limits>

namespace velmora {

namespace {
double& timeScale() {
    static double s = 1.0;
    return s;
}
constexpr int kMargin = 24;
constexpr int kGapAboveBar = 8;
constexpr int kMaxWidth = 640;
constexpr int kMinWidth = 344;
}  // namespace

void SnackBarHost::setTimeScaleForTests(double scale) {
    timeScale() = scale;
}

SnackBarHost::SnackBarHost(QWidget* window) : QObject(window), m_window(window) {
    setObjectName(QStringLiteral("velmoraSnackBarHost"));
    m_frame = new QFrame(window);
    m_frame->setObjectName(QStringLiteral("velmoraSnackBar"));
    m_frame->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_frame);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    m_label = new QLabel(m_frame);
    m_label->setObjectName(QStringLiteral("velmoraSnackText"));
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setMinimumHeight(36);
    row->addWidget(m_label, 1);
    m_action = new QPushButton(m_frame);
    m_action->setObjectName(QStringLiteral("velmoraSnackAction"));
    m_action->setProperty("velmoraButton", QLatin1String("snack"));
    m_action->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    m_frame->hide();

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarHost::hideCurrent);
    connect(m_action, &QPushButton::clicked, this, [this] {
        auto action = m_onAction;
        hideCurrent();
        if (action) action();
    });
    window->installEventFilter(this);
}

SnackBarHost* SnackBarHost::install(QWidget* window) {
    if (!window) return nullptr;
    if (auto* existing = window->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new SnackBarHost(window);
}

SnackBarHost* SnackBarHost::installOver(QWidget* window, SnackBarHost* below) {
    SnackBarHost* host = install(window);
    if (!host->m_handsOver) {
        host->m_handsOver = true;
        below->m_above.removeIf([](const QPointer<SnackBarHost>& gone) { return gone.isNull(); });
        below->m_above.append(host);
        // Who listens to the window's messages hears those of its sheets and dialogs too.
        connect(host, &SnackBarHost::messageShown, below, &SnackBarHost::messageShown);
    }
    return host;
}

SnackBarHost* SnackBarHost::find(const QWidget* widget) {
    const QWidget* w = widget ? widget->window() : nullptr;
    while (w) {
        if (auto* host = w->findChild<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly)) return host;
        const QWidget* opener = w->parentWidget();
        w = opener ? opener->window() : nullptr;
    }
    return nullptr;
}

void SnackBarHost::show(const QString& text, SnackOptions options) {
    enqueue(text, std::move(options), false);
}

void SnackBarHost::enqueue(const QString& text, SnackOptions options, bool announced) {
    // Messages asked for in this turn of the event loop belong to what happens in it (a page that
    // says "Archived." and closes): navigation in the same turn does not hide them.
    if (!m_turnEnding) {
        m_turnEnding = true;
        QTimer::singleShot(0, this, [this] {
            ++m_turn;
            m_turnEnding = false;
        });
    }
    m_queue.enqueue(Message{text, std::move(options), m_turn, ++m_serial, announced});
    if (!isShowing()) showNext();
}

void SnackBarHost::hideOnNavigation(quint64 keepFrom) {
    if (!isShowing() || (m_turnEnding && m_currentTurn == m_turn) || m_currentSerial > keepFrom) return;
    hideCurrent();
}

void SnackBarHost::showNext() {
    if (m_queue.isEmpty()) return;
    Message m = m_queue.dequeue();
    m_currentTurn = m.turn;
    m_currentSerial = m.serial;
    m_label->setText(m.text);
    m_onAction = m.options.onAction;
    const bool hasAction = m.options.onAction && !m.options.actionLabel.isEmpty();
    m_action->setText(m.options.actionLabel);
    m_action->setVisible(hasAction);
    m_currentDuration = m.options.durationMs;
    place();
    m_frame->show();
    m_frame->raise();
    // A message meant to stay (a day or more) scaled up for tests must not wrap round to an instant.
    const double scaled = double(m.options.durationMs) * timeScale();
    m_timer.start(int(qBound(1.0, scaled, double(std::numeric_limits<int>::max()))));
    if (!m.announced) emit messageShown(m.text);
}

void SnackBarHost::hideCurrent() {
    if (!isShowing()) return;
    m_timer.stop();
    const QString text = m_label->text();
    m_frame->hide();
    m_onAction = {};
    m_currentDuration = 0;
    emit messageHidden(text);
    showNext();
}

void SnackBarHost::clear() {
    m_queue.clear();
    hideCurrent();
}

bool SnackBarHost::isShowing() const {
    return !m_frame->isHidden();
}

QString SnackBarHost::currentText() const {
    return isShowing() ? m_label->text() : QString();
}

QString SnackBarHost::seenText() const {
    for (auto it = m_above.crbegin(); it != m_above.crend(); ++it) {
        const SnackBarHost* above = it->data();
        if (above && above->m_window->isVisible() && above->isShowing()) return above->seenText();
    }
    return currentText();
}

void SnackBarHost::place() {
    const int available = m_window->width() - 2 * kMargin;
    const int width = qBound(qMin(kMinWidth, available), qMin(kMaxWidth, available), kMaxWidth);
    m_frame->setFixedWidth(qMax(120, width));
    m_frame->adjustSize();
    const int h = m_frame->heightForWidth(m_frame->width()) > 0 ? m_frame->heightForWidth(m_frame->width())
                                                                : m_frame->sizeHint().height();
    m_frame->setFixedHeight(h);
    const int x = (m_window->width() - m_frame->width()) / 2;
    // One rule for every page: the message never covers a shown bottom bar under it; it floats just
    // above the highest such bar instead.
    int bottom = m_window->height() - kMargin;
    for (const QWidget* bar : m_window->findChildren<QWidget*>()) {
        if (!bar->property(kBottomBarProperty).toBool() || !bar->isVisible() || bar->window() != m_window)
            continue;
        const QRect r(bar->mapTo(m_window, QPoint(0, 0)), bar->size());
        if (r.right() < x || r.left() > x + m_frame->width() || r.top() >= bottom) continue;
        bottom = r.top() - kGapAboveBar;
    }
    m_frame->move(x, qMax(0, bottom - h));
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Hide && m_handsOver) handOver();
    if (watched == m_window && event->type() == QEvent::Resize && isShowing()) place();
    if (watched == m_window && event->type() == QEvent::ChildAdded && isShowing()) m_frame->raise();
    return QObject::eventFilter(watched, event);
}

void SnackBarHost::handOver() {
    // The messages of a closing sheet or dialog go on in the window that opened it.
    const QWidget* opener = m_window->parentWidget();
    SnackBarHost* below = opener ? find(opener) : nullptr;
    if (isShowing()) {
        const double scale = timeScale() > 0 ? timeScale() : 1.0;
        SnackOptions rest;
        rest.durationMs = qMax(1, int(double(m_timer.remainingTime()) / scale));
        rest.actionLabel = m_action->isVisible() ? m_action->text() : QString();
        rest.onAction = m_onAction;
        const QString text = m_label->text();
        m_timer.stop();
        m_frame->hide();
        m_onAction = {};
        m_currentDuration = 0;
        if (below) below->enqueue(text, std::move(rest), true);
    }
    while (!m_queue.isEmpty()) {
        Message m = m_queue.dequeue();
        if (below) below->enqueue(m.text, std::move(m.options), true);
    }
}

bool showSnack(const QWidget* context, const QString& text, SnackOptions options) {
    SnackBarHost* host = SnackBarHost::find(context);
    if (!host) return false;
    // A message raised in a sheet or dialog shows above it, not on the window behind it.
    QWidget* window = context ? const_cast<QWidget*>(context)->window() : nullptr;
    const bool dialog = window && (window->windowFlags() & Qt::WindowType_Mask) == Qt::Dialog;
    if (dialog && host->m_window != window && window->isVisible())
        host = SnackBarHost::installOver(window, host);
    host->show(text, std::move(options));
    return true;
}

void hideSnackOnNavigation(const QWidget* context, std::optional<quint64> closingPageOpenedAt) {
    SnackBarHost* host = SnackBarHost::find(context);
    if (!host) return;
    host->hideOnNavigation(closingPageOpenedAt.value_or(host->mark()));
}

quint64 snackMark(const QWidget* context) {
    const SnackBarHost* host = SnackBarHost::find(context);
    return host ? host->mark() : 0;
}

}  // namespace velmora

#include "moc_snack_bar.cpp"
