#include "velmora_design/snack_bar.h"

#include "velmora_design/bottom_bar.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegion>
#include <QStringList>
#include <QToolButton>
#include <QWidget>

#include <limits>
#include <utility>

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
// How often a message a person is at looks whether they have left it (real time, not scaled).
constexpr int kHoldPollMs = 200;
// How long a press where a message with an action just went reaches nothing (real time).
constexpr int kClickGuardMs = 700;

int scaledDuration(int durationMs) {
    // A message meant to stay (a day or more) scaled up for tests must not wrap round to an instant.
    const double scaled = double(durationMs) * timeScale();
    return int(qBound(1.0, scaled, double(std::numeric_limits<int>::max())));
}
}  // namespace

void SnackBarHost::setTimeScaleForTests(double scale) {
    timeScale() = scale;
}

bool readsAsWarning(const QString& text) {
    static const QStringList openings{QStringLiteral("Couldn’t"), QStringLiteral("Couldn't"),
                                      QStringLiteral("Could not"), QStringLiteral("Can’t"),
                                      QStringLiteral("Can't"),     QStringLiteral("Cannot"),
                                      QStringLiteral("Failed"),    QStringLiteral("Error")};
    const QString t = text.trimmed();
    for (const QString& opening : openings)
        if (t.startsWith(opening, Qt::CaseInsensitive)) return true;
    return t.contains(QStringLiteral(" failed"), Qt::CaseInsensitive);
}

namespace {

// A write the server never answered may have been done: the message saying so is no failure, but
// what it asks of the reader (look before doing it again) takes longer than a few seconds to read,
// so it stays as a lasting message does, with its close button.
bool readsAsUnanswered(const QString& text) {
    static const QStringList openings{QStringLiteral("No answer from the server in time"),
                                      QStringLiteral("Still no answer from the server")};
    const QString t = text.trimmed();
    for (const QString& opening : openings)
        if (t.startsWith(opening)) return true;
    return false;
}

}  // namespace

bool isInSnackBar(const QWidget* widget) {
    for (const QWidget* w = widget; w && !w->isWindow(); w = w->parentWidget())
        if (w->objectName() == QLatin1String("velmoraSnackBar")) return true;
    return false;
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
    // A message that stays (or offers an action) can always be closed.
    m_close = new QToolButton(m_frame);
    m_close->setObjectName(QStringLiteral("velmoraSnackClose"));
    m_close->setToolTip(QStringLiteral("Close"));
    m_close->setAccessibleName(QStringLiteral("Close"));
    m_close->setAutoRaise(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setIconSize(QSize(18, 18));
    row->addWidget(m_close, 0, Qt::AlignVCenter);
    m_frame->hide();

    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &SnackBarHost::timeUp);
    m_guardTimer.setSingleShot(true);
    connect(&m_guardTimer, &QTimer::timeout, this, [this] {
        m_guarded = QRect();
        qApp->removeEventFilter(this);
    });
    connect(m_action, &QPushButton::clicked, this, [this] {
        auto action = m_current.options.onAction;
        hideCurrent();
        if (action) action();
    });
    connect(m_close, &QToolButton::clicked, this, &SnackBarHost::hideCurrent);
    m_frame->installEventFilter(this);
    m_action->installEventFilter(this);
    m_close->installEventFilter(this);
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
    if (options.durationMs < kLastingSnackMs && readsAsUnanswered(text)) options.durationMs = kLastingSnackMs;
    Message m{text, std::move(options), m_turn, ++m_serial, announced};
    m.warning = m.options.warning.value_or(readsAsWarning(text));
    if (isShowing() && m_current.warning && !m_current.lasting() && !m.warning) {
        // A warning is read to the end: what is no warning follows it.
        m_queue.enqueue(std::move(m));
        return;
    }
    if (isShowing()) {
        Message covered = takeCurrent();
        if (covered.lasting()) m_covered.append(std::move(covered));
    }
    showMessage(std::move(m));
}

bool SnackBarHost::keepsThroughNavigation(const Message& m, quint64 keepFrom) const {
    if (m_turnEnding && m.turn == m_turn) return true;
    // An action belongs to the page that offered it; elsewhere it would do nothing.
    const bool hasAction = m.options.onAction && !m.options.actionLabel.isEmpty();
    return !hasAction && m.serial > keepFrom;
}

void SnackBarHost::hideOnNavigation(quint64 keepFrom) {
    if (!isShowing()) return;
    const auto gone = [this, keepFrom](const Message& m) { return !keepsThroughNavigation(m, keepFrom); };
    m_queue.removeIf(gone);
    m_covered.removeIf(gone);
    if (gone(m_current)) hideCurrent();
    if (!isShowing()) return;
    // What stays floats clear of the new page's own buttons (its main action, a bottom bar): placed
    // again now, and once the page is laid out.
    place();
    QTimer::singleShot(0, this, [this] {
        if (isShowing()) place();
    });
}

void SnackBarHost::showNext() {
    if (!m_queue.isEmpty()) {
        // What waited behind a warning: the newest is shown; older lasting ones lie covered by it.
        Message newest = m_queue.takeLast();
        while (!m_queue.isEmpty()) {
            Message older = m_queue.dequeue();
            if (older.lasting()) m_covered.append(std::move(older));
        }
        showMessage(std::move(newest));
        return;
    }
    if (!m_covered.isEmpty()) {
        Message back = m_covered.takeLast();
        back.announced = true;
        showMessage(std::move(back));
    }
}

void SnackBarHost::showMessage(Message m) {
    m_label->setText(m.text);
    const bool hasAction = SnackBarHost::hasAction(m.options);
    m_action->setText(m.options.actionLabel);
    m_action->setVisible(hasAction);
    m_close->setIcon(icon(QStringLiteral("close"), ColorRole::onInverseSurface));
    m_close->setVisible(hasAction || m.lasting());
    m_currentDuration = m.options.durationMs;
    int scaledMs = m.remainingMs;
    if (scaledMs < 0) scaledMs = scaledDuration(m.options.durationMs);
    const bool announce = !m.announced;
    const QString text = m.text;
    m.remainingMs = -1;
    m_current = std::move(m);
    m_held = false;
    place();
    m_frame->show();
    m_frame->raise();
    m_timer.start(qMax(1, scaledMs));
    if (announce) emit messageShown(text);
}

bool SnackBarHost::heldByUser() const {
    if (!isShowing() || !hasAction(m_current.options)) return false;
    if (m_frame->underMouse()) return true;
    const QWidget* focus = QApplication::focusWidget();
    return focus && m_frame->isAncestorOf(focus);
}

void SnackBarHost::timeUp() {
    if (heldByUser()) {
        m_held = true;
        m_timer.start(kHoldPollMs);
        return;
    }
    if (m_held) {
        // The person has left it: its time starts again.
        m_held = false;
        m_timer.start(scaledDuration(m_current.options.durationMs));
        return;
    }
    // A press meant for its action must not land on what lay beneath it.
    if (hasAction(m_current.options) && m_frame->isVisible()) guardClicksWhereItWas();
    hideCurrent();
}

void SnackBarHost::guardClicksWhereItWas() {
    m_guarded = QRect(m_frame->mapToGlobal(QPoint(0, 0)), m_frame->size());
    if (!m_guardTimer.isActive()) qApp->installEventFilter(this);
    m_guardTimer.start(kClickGuardMs);
}

SnackBarHost::Message SnackBarHost::takeCurrent() {
    Message m = std::move(m_current);
    m_current = Message{};
    m.remainingMs = m_held               ? scaledDuration(m.options.durationMs)
                    : m_timer.isActive() ? qMax(1, m_timer.remainingTime())
                                         : 1;
    m_held = false;
    m_timer.stop();
    m_frame->hide();
    m_currentDuration = 0;
    emit messageHidden(m.text);
    return m;
}

void SnackBarHost::hideCurrent() {
    if (!isShowing()) return;
    takeCurrent();
    showNext();
}

void SnackBarHost::clear() {
    m_queue.clear();
    m_covered.clear();
    hideCurrent();
}

void SnackBarHost::withdraw(const QString& text) {
    const auto same = [&text](const Message& m) { return m.text == text; };
    m_queue.removeIf(same);
    m_covered.removeIf(same);
    if (isShowing() && m_current.text == text) hideCurrent();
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

namespace {

// Whether `layout` (or a layout inside it) holds `widget`.
bool snackLayoutHolds(const QLayout* layout, const QWidget* widget) {
    if (!layout) return false;
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || snackLayoutHolds(item->layout(), widget)) return true;
    }
    return false;
}

// A button laid over a page that lays out its other children: a floating action ("Suggest").
bool floatsOverPage(const QWidget* button) {
    const QWidget* parent = button->parentWidget();
    return parent && parent->layout() && !snackLayoutHolds(parent->layout(), button);
}

// The part of `w` inside everything that holds it, in `window`'s coordinates (a button scrolled out
// of a sheet's view is no obstacle).
QRect shownRect(const QWidget* w, const QWidget* window) {
    QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
    for (const QWidget* p = w->parentWidget(); p && p != window; p = p->parentWidget())
        r &= QRect(p->mapTo(window, QPoint(0, 0)), p->size());
    return r;
}

}  // namespace

void SnackBarHost::place() {
    const int available = m_window->width() - 2 * kMargin;
    const int width = qBound(qMin(kMinWidth, available), qMin(kMaxWidth, available), kMaxWidth);
    m_frame->setFixedWidth(qMax(120, width));
    m_frame->adjustSize();
    const int h = m_frame->heightForWidth(m_frame->width()) > 0 ? m_frame->heightForWidth(m_frame->width())
                                                                : m_frame->sizeHint().height();
    m_frame->setFixedHeight(h);
    const int x = (m_window->width() - m_frame->width()) / 2;

    // A bottom sheet: above its panel, in the dimmed strip, where nothing of the sheet lies.
    if (auto* sheet = qobject_cast<BottomSheet*>(m_window); sheet && sheet->panel()->isVisible()) {
        const int top = sheet->panel()->mapTo(m_window, QPoint(0, 0)).y() - kGapAboveBar;
        if (top - h >= kGapAboveBar) {
            m_frame->move(x, top - h);
            return;
        }
    }

    // Otherwise the message never covers what a person needs next: a page's shown bottom bar, a
    // floating button, or the buttons of the sheet or dialog it is shown in. It floats just above
    // the highest of those under it.
    const bool dialog = m_window->isWindow() && (m_window->windowFlags() & Qt::WindowType_Mask) == Qt::Dialog;
    QList<QRect> obstacles;
    for (const QWidget* w : m_window->findChildren<QWidget*>()) {
        if (w->window() != m_window || m_frame->isAncestorOf(w) || w == m_frame || !w->isVisible()) continue;
        const bool bar = w->property(kBottomBarProperty).toBool();
        const bool button = qobject_cast<const QPushButton*>(w) && (dialog || floatsOverPage(w));
        if (!bar && !button) continue;
        const QRect r = shownRect(w, m_window);
        if (!r.isEmpty()) obstacles.append(r);
    }
    int bottom = m_window->height() - kMargin;
    for (bool moved = true; moved;) {
        moved = false;
        const QRect snack(x, bottom - h, m_frame->width(), h);
        for (const QRect& r : obstacles) {
            if (r.right() < snack.left() || r.left() > snack.right() || r.top() > snack.bottom() ||
                r.bottom() < snack.top())
                continue;
            bottom = r.top() - kGapAboveBar;
            moved = true;
        }
        // No room clear of them all: the top of the window, away from the action rows at its foot.
        if (bottom - h < 0) {
            bottom = h + kGapAboveBar;
            break;
        }
    }
    m_frame->move(x, qMax(0, bottom - h));
}

bool SnackBarHost::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (!m_guarded.isNull() && watched->isWidgetType() &&
        (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
         type == QEvent::MouseButtonDblClick)) {
        const auto* target = static_cast<QWidget*>(watched);
        const bool onMessage = m_frame->isVisible() && (target == m_frame || m_frame->isAncestorOf(target));
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (target->window() == m_window && !onMessage && m_guarded.contains(at)) return true;
    }
    // A person at a message with an action keeps it; leaving it starts its time again.
    if (watched == m_frame && type == QEvent::Enter && heldByUser()) {
        m_held = true;
        m_timer.start(kHoldPollMs);
    }
    if (m_held && ((watched == m_frame && type == QEvent::Leave) ||
                   ((watched == m_action || watched == m_close) && type == QEvent::FocusOut)))
        m_timer.start(0);
    if (event->type() == QEvent::KeyPress && isShowing() && m_close->isVisible()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Escape closes a message that stays: from its own buttons, and on a window where the key
        // went unanswered (never in a sheet or dialog, where Escape closes that).
        const bool inMessage = watched == m_action || watched == m_close;
        if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier &&
            (inMessage || (watched == m_window && !m_handsOver))) {
            hideCurrent();
            return true;
        }
    }
    if (watched == m_window && event->type() == QEvent::Hide && m_handsOver) handOver();
    if (watched == m_window && event->type() == QEvent::Resize && isShowing()) place();
    if (watched == m_window && event->type() == QEvent::ChildAdded && isShowing()) m_frame->raise();
    return QObject::eventFilter(watched, event);
}

void SnackBarHost::handOver() {
    // The messages of a closing sheet or dialog go on in the window that opened it.
    const QWidget* opener = m_window->parentWidget();
    SnackBarHost* below = opener ? find(opener) : nullptr;
    const auto pass = [below](Message m, int durationMs) {
        if (!below) return;
        // A lasting message stays a lasting one below: its close button, covered and not replaced.
        m.options.durationMs = m.lasting() ? qMax(durationMs, kLastingSnackMs) : durationMs;
        m.options.warning = m.warning;
        below->enqueue(m.text, std::move(m.options), true);
    };
    const double scale = timeScale() > 0 ? timeScale() : 1.0;
    const auto unscaled = [scale](int scaledMs) { return qMax(1, int(double(scaledMs) / scale)); };
    QList<Message> covered = std::exchange(m_covered, {});
    for (Message& m : covered) pass(m, unscaled(m.remainingMs));
    if (isShowing()) {
        Message m = takeCurrent();
        const int rest = unscaled(m.remainingMs);
        pass(std::move(m), rest);
    }
    while (!m_queue.isEmpty()) {
        Message m = m_queue.dequeue();
        const int duration = m.options.durationMs;
        pass(std::move(m), duration);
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

void withdrawSnack(const QString& text) {
    if (text.isEmpty()) return;
    for (QWidget* window : QApplication::topLevelWidgets())
        for (SnackBarHost* host : window->findChildren<SnackBarHost*>(QString(), Qt::FindDirectChildrenOnly))
            host->withdraw(text);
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
