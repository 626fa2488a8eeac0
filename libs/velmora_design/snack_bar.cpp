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
    m_queue.enqueue(Message{text, std::move(options)});
    if (!isShowing()) showNext();
}

void SnackBarHost::showNext() {
    if (m_queue.isEmpty()) return;
    Message m = m_queue.dequeue();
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
    emit messageShown(m.text);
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
    if (watched == m_window && event->type() == QEvent::Resize && isShowing()) place();
    if (watched == m_window && event->type() == QEvent::ChildAdded && isShowing()) m_frame->raise();
    return QObject::eventFilter(watched, event);
}

bool showSnack(const QWidget* context, const QString& text, SnackOptions options) {
    SnackBarHost* host = SnackBarHost::find(context);
    if (!host) return false;
    host->show(text, std::move(options));
    return true;
}

void hideSnackOnNavigation(const QWidget* context) {
    if (SnackBarHost* host = SnackBarHost::find(context)) host->hideCurrent();
}

}  // namespace velmora

#include "moc_snack_bar.cpp"
