/*
 * Shows one face of a screen at a time (loading, error, content or empty), with a note above it
 * when a reload is slow or fails, and repeats passing failures by itself. Each face is put up by
 * install(), which also clears the note and stops the slow-reload timer. showReloading(),
 * showWaitingForServer() and showReloadFailed() leave loaded content in place and change only the
 * note. An ErrorRecovery child holds the pending retry and checks the face and the note before
 * running it, so the state must be set through these methods.
 */
#include "core/widgets/state_view.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/error_text.h"
#include "core/health/backend_health_service.h"
#include "core/nav/shell_services.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view_recovery.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMargins>
#include <QPushButton>
#include <QRect>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>
#include <utility>

namespace kelvanto {

using namespace velmora;

namespace {

const char* kKeepAlive = "stateViewKeepAlive";
const char* kOwnFace = "stateViewOwnFace";

struct RecoveryDelays {
    std::chrono::milliseconds first{5'000};
    std::chrono::milliseconds longest{60'000};
};
RecoveryDelays& recoveryDelays() {
    static RecoveryDelays delays;
    return delays;
}

constexpr std::chrono::milliseconds kSlowReloadDelay{2'000};
std::chrono::milliseconds& slowReloadDelay() {
    static std::chrono::milliseconds delay = kSlowReloadDelay;
    return delay;
}

const QString kWaitingText = QStringLiteral("Waiting for the server — showing what was loaded before.");

const QString kRecoveryName = QStringLiteral("stateViewRecovery");

// A stack of faces that keeps to its margins (QStackedLayout gives its face the whole rectangle):
// the top margin is the note's room.
class FaceStack : public QStackedLayout {
public:
    using QStackedLayout::QStackedLayout;
    void setGeometry(const QRect& rect) override {
        const QMargins m = contentsMargins();
        QStackedLayout::setGeometry(rect.marginsRemoved(m));
    }
};

// Retries a failure that passes on a view's behalf: when the health check hears the backend
// again, else after a wait that doubles each time, and only while the view is shown.
class ErrorRecovery : public QObject {
public:
    explicit ErrorRecovery(StateView* view) : QObject(view), m_view(view) {
        setObjectName(kRecoveryName);
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, [this] { recover(); });
        m_delay = recoveryDelays().first;
        view->installEventFilter(this);
        // Looked up once, when the view is made. Without a service, the timer and the view's show
        // event are what bring a retry.
        if (BackendHealthService* health = ShellServices::get().backendHealth) {
            connect(health, &BackendHealthService::changed, this, [this, health] {
                if (health->state() == BackendHealth::up) recover();
            });
        }
    }

    // The wait uses m_delay as it stands, already lengthened by earlier retries, and a retry set
    // before is replaced.
    void arm(std::function<void()> retry) {
        m_retry = std::move(retry);
        m_whenShown = false;
        m_timer.start(m_delay);
    }

    bool armed() const { return bool(m_retry); }

    // `loaded` tells success from a mere change of state: only success puts the wait back to its
    // first length, so a server that keeps failing is asked less and less often.
    void drop(bool loaded) {
        m_timer.stop();
        m_retry = {};
        m_whenShown = false;
        if (loaded) m_delay = recoveryDelays().first;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        // Run from the event loop and not from here, because the retry may replace the face or the
        // view while the show event is still being delivered.
        if (watched == m_view && event->type() == QEvent::Show && m_whenShown)
            QTimer::singleShot(0, this, [this] { recover(); });
        return false;
    }

private:
    // The timer, the health service and the show event all end up here, and whichever comes first
    // stops the timer for the others.
    void recover() {
        m_timer.stop();
        // The error face, or what was shown kept while the server is waited for.
        if (!m_retry || (m_view->face() != StateFace::error && m_view->note() != StateView::Note::waiting))
            return;
        // A hidden view asks the server nothing. The retry stays armed, and eventFilter() brings
        // it back here when the view is shown.
        if (!m_view->isVisible()) {
            m_whenShown = true;
            return;
        }
        m_whenShown = false;
        // Lengthened before the retry runs, so that a new failure arms with the longer wait: 5,
        // 10, 20, 40, then 60 s by default. A retry brought on by the health check lengthens it
        // too.
        m_delay = std::min(m_delay * 2, recoveryDelays().longest);
        // The retry may replace the view's face, or the view: it runs from a copy, last.
        const std::function<void()> retry = std::exchange(m_retry, {});
        retry();
    }

    StateView* m_view;
    QTimer m_timer;
    std::function<void()> m_retry;
    std::chrono::milliseconds m_delay{0};
    bool m_whenShown = false;
};

// Found by name because ErrorRecovery has no Q_OBJECT to search for by type. The cast holds only
// while no other direct child of the view bears this name.
ErrorRecovery* recoveryOf(StateView* view) {
    return static_cast<ErrorRecovery*>(view->findChild<QObject*>(kRecoveryName, Qt::FindDirectChildrenOnly));
}

QWidget* loadingFace() {
    auto* w = new QWidget();
    w->setObjectName(QStringLiteral("stateLoading"));
    w->setProperty(kOwnFace, true);
    auto* col = new QVBoxLayout(w);
    col->addStretch();
    col->addWidget(new BusyIndicator(w), 0, Qt::AlignHCenter);
    col->addStretch();
    return w;
}

QWidget* errorFace(const ErrorDescription& d, std::function<void()> onRetry) {
    auto* w = new QWidget();
    w->setObjectName(QStringLiteral("stateError"));
    w->setProperty(kOwnFace, true);
    w->setProperty("tone", d.softTone ? QStringLiteral("soft") : QStringLiteral("error"));
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(0);
    col->addStretch();
    auto* icon = new IconLabel(d.icon, 48, d.softTone ? ColorRole::tertiary : ColorRole::error, w);
    icon->setObjectName(QStringLiteral("stateErrorIcon"));
    col->addWidget(icon, 0, Qt::AlignHCenter);
    col->addSpacing(16);
    auto* title = makeLabel(d.title, TextStyle::titleMedium, "onSurface", w);
    title->setObjectName(QStringLiteral("stateErrorTitle"));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    col->addWidget(title);
    col->addSpacing(8);
    auto* message = makeLabel(d.message, TextStyle::bodySmall, "onSurfaceVariant", w);
    message->setObjectName(QStringLiteral("stateErrorMessage"));
    message->setAlignment(Qt::AlignHCenter);
    message->setWordWrap(true);
    col->addWidget(message);
    if (onRetry) {
        col->addSpacing(20);
        auto* retry = makeButton(QStringLiteral("Retry"), ButtonKind::filled, QStringLiteral("refresh"), w);
        retry->setObjectName(QStringLiteral("stateRetry"));
        // The retry may replace this face while the button's click is still being handled;
        // install() therefore deletes the old face later and not at once.
        QObject::connect(retry, &QPushButton::clicked, w, [onRetry] { onRetry(); });
        col->addWidget(retry, 0, Qt::AlignHCenter);
    }
    col->addStretch();
    return w;
}

}  // namespace

// The order decides when several flags are set: loading hides an error, and an error hides data
// that is there. Content needs both hasData and not isEmpty; a view with no data that does not
// claim to be empty still gets the empty face.
StateFace chooseStateFace(bool loading, bool hasError, bool hasData, bool isEmpty) {
    if (loading) return StateFace::loading;
    if (hasError) return StateFace::error;
    if (!isEmpty && hasData) return StateFace::content;
    return StateFace::empty;
}

ErrorDescription describeError(const std::exception_ptr& error) {
    const QString wrong = QStringLiteral("Something went wrong");
    const QString outline = QStringLiteral("error_outline");
    try {
        // Rethrowing is how an exception_ptr is sorted by type. A null one throws nothing and
        // reaches the last return.
        if (error) std::rethrow_exception(error);
    } catch (const ReplyTooLarge& e) {
        // The server answered, with more than the program takes: not a connection to check.
        return {outline, QStringLiteral("Too much to load"), e.message(), false};
    } catch (const ApiException& e) {
        switch (e.statusCode()) {
            case 0:
                return {QStringLiteral("wifi_off"), QStringLiteral("Can’t reach the server"),
                        QStringLiteral("Check your connection and try again."), false};
            case 404:
                return {QStringLiteral("search_off"), QStringLiteral("Not found"),
                        QStringLiteral("This wasn’t available from Companies House."), false};
            case 429:
                return {QStringLiteral("hourglass_empty"), QStringLiteral("Companies House is busy"),
                        QStringLiteral(
                            "The service is rate-limited right now (this happens during a large import). "
                            "Wait a minute or two and tap Retry."),
                        true};
            default:
                return {outline, wrong, kelvanto::errorText(error), false};
        }
    } catch (const std::exception&) {
        return {outline, wrong, kelvanto::errorText(error), false};
    } catch (...) {
        return {outline, wrong, QStringLiteral("Unknown error"), false};
    }
    return {outline, wrong, QStringLiteral("Unknown error"), false};
}

// Decides what is repeated without being asked: status 0, 502, 503 and 504. Others, such as 429 or
// 500, wait for the user to press Retry, and a null error is not passing.
bool isPassingFailure(const std::exception_ptr& error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ReplyTooLarge&) {
        return false;
    } catch (const ApiException& e) {
        return e.statusCode() == 0 || e.statusCode() == 502 || e.statusCode() == 503 || e.statusCode() == 504;
    } catch (...) {
    }
    return false;
}

// A view already made keeps its current wait until something loads, while the new longest applies
// from its next retry. The upper limit is raised to `first` if given lower: 10 s and 3 s become 10
// s and 10 s.
void setStateViewRecoveryDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    recoveryDelays() = RecoveryDelays{first, std::max(first, longest)};
}

void resetStateViewRecoveryDelaysForTests() {
    recoveryDelays() = RecoveryDelays{};
}

void StateView::setSlowReloadDelay(std::chrono::milliseconds delay) {
    slowReloadDelay() = delay;
}

void StateView::resetSlowReloadDelayForTests() {
    slowReloadDelay() = kSlowReloadDelay;
}

StateView::StateView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("stateView"));
    m_stack = new FaceStack(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    // Owned by the view and reached through recoveryOf(). It has to exist before the first face is
    // put up, as install() uses it without a null check.
    new ErrorRecovery(this);
    m_slow = new QTimer(this);
    m_slow->setSingleShot(true);
    // This note has no Retry, since the read is still under way. The face is checked again because
    // the note belongs only above loaded content.
    connect(m_slow, &QTimer::timeout, this, [this] {
        if (keepsShown()) setNote(Note::waiting, kWaitingText);
    });
}

// The mark is read when the widget is replaced: install() then only hides it and leaves it in the
// stack, so the same widget can be shown again later.
void StateView::keepAlive(QWidget* widget) {
    if (!widget) return;
    widget->setProperty(kKeepAlive, true);
    // Made with its screen as parent but shown by no state view yet, it would float at the screen's
    // corner, over the top bar and its back arrow, while the screen loads.
    if (widget->parentWidget() && !qobject_cast<StateView*>(widget->parentWidget())) widget->hide();
}

void StateView::showLoading() {
    if (m_face == StateFace::loading && m_current) return;  // keep the spinner turning smoothly
    install(loadingFace(), StateFace::loading);
}

void StateView::setNotFoundTexts(const QString& title, const QString& message) {
    m_notFound = std::make_pair(title, message);
}

void StateView::showError(std::exception_ptr error, std::function<void()> onRetry) {
    ErrorDescription description = describeError(error);
    if (m_notFound) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const ApiException& e) {
            // Only the words are the screen's own; icon and tone stay those of describeError().
            if (e.statusCode() == 404) std::tie(description.title, description.message) = *m_notFound;
        } catch (...) {
        }
    }
    const bool passing = onRetry && isPassingFailure(error);
    install(errorFace(description, onRetry), StateFace::error);
    // Armed after install(), which drops any retry pending before. The button already has its
    // copy, so the original can be moved here.
    if (passing) recoveryOf(this)->arm(std::move(onRetry));
}

// An empty result counts as loaded, so a reload keeps it; a spinner or an error face holds nothing
// worth keeping.
bool StateView::keepsShown() const {
    return m_current && (m_face == StateFace::content || m_face == StateFace::empty);
}

void StateView::showReloading() {
    if (!keepsShown()) {
        showLoading();
        return;
    }
    // What was waiting to be read again is being read now; a note already waiting stays so, and
    // the wait for a slow answer runs once per reload, however often the screen says it reloads.
    recoveryOf(this)->drop(false);
    if (m_note == Note::waiting || m_slow->isActive()) return;
    setNote(Note::none);
    m_slow->start(slowReloadDelay());
}

void StateView::showWaitingForServer(std::function<void()> onRetry) {
    if (!keepsShown()) return;
    m_slow->stop();
    // Retry stays for the impatient.
    setNote(Note::waiting, kWaitingText, onRetry);
    // A retry already armed keeps its time, so a screen that reports its state repeatedly does not
    // push the retry further away.
    if (onRetry && !recoveryOf(this)->armed()) recoveryOf(this)->arm(std::move(onRetry));
}

// For a reload that ended well without a new face: the pending retry goes and the wait is short
// again.
void StateView::clearNote() {
    m_slow->stop();
    recoveryOf(this)->drop(true);
    if (m_note != Note::none) setNote(Note::none);
}

void StateView::showReloadFailed(std::exception_ptr error, std::function<void()> onRetry) {
    bool gone = false;
    try {
        if (error) std::rethrow_exception(error);
    } catch (const ApiException& e) {
        // A 404 means that what is shown no longer exists, so it gives way to the error face where
        // other failures would leave it.
        gone = e.statusCode() == 404;
    } catch (...) {
    }
    if (!keepsShown() || gone) {
        showError(std::move(error), std::move(onRetry));
        return;
    }
    // With a retry given, a 503 leads to the waiting note and a repeat by itself, while a 500 gets
    // the failed note and is repeated only by its button.
    if (onRetry && isPassingFailure(error)) {
        showWaitingForServer(std::move(onRetry));
        return;
    }
    m_slow->stop();
    // Cancels a repeat armed by an earlier failure but keeps the lengthened wait, as nothing has
    // loaded.
    recoveryOf(this)->drop(false);
    setNote(Note::failed, QStringLiteral("Couldn’t refresh: ") + kelvanto::errorText(error),
            std::move(onRetry));
}

void StateView::setNote(Note note, const QString& text, std::function<void()> onRetry) {
    // Said already: a screen that says its state on every change rebuilds nothing.
    const bool retry = bool(onRetry);
    // Only the presence of a retry is compared, as two functions cannot be: with the same words,
    // the button keeps the function it was first given.
    if (note == m_note && text == m_noteText && retry == m_noteRetry && (note == Note::none || m_noteBar))
        return;
    m_note = note;
    m_noteText = text;
    m_noteRetry = retry;
    if (note == Note::none) {
        if (m_noteBar) {
            m_noteBar->hide();
            // Deleted later because this call may come from a click on the note's own Retry
            // button.
            m_noteBar->deleteLater();
            m_noteBar = nullptr;
        }
        placeNote();
        return;
    }
    // Made anew each time: its words, icon and button differ by kind.
    if (m_noteBar) {
        m_noteBar->hide();
        m_noteBar->deleteLater();
    }
    m_noteBar = new QWidget(this);
    m_noteBar->setObjectName(QStringLiteral("stateNote"));
    m_noteBar->setProperty("note",
                           note == Note::waiting ? QStringLiteral("waiting") : QStringLiteral("failed"));
    auto* row = new QHBoxLayout(m_noteBar);
    row->setContentsMargins(16, 6, 8, 6);
    row->setSpacing(8);
    if (note == Note::waiting)
        row->addWidget(new BusyIndicator(m_noteBar, 16), 0, Qt::AlignVCenter);
    else
        row->addWidget(new IconLabel(QStringLiteral("error_outline"), 18, ColorRole::error, m_noteBar), 0,
                       Qt::AlignVCenter);
    QLabel* words = makeLabel(text, TextStyle::bodySmall, "onSurfaceVariant", m_noteBar);
    words->setObjectName(QStringLiteral("stateNoteText"));
    // The words can include an error's text, which must not be read as rich text.
    words->setTextFormat(Qt::PlainText);
    words->setWordWrap(true);
    row->addWidget(words, 1);
    if (onRetry) {
        auto* retry = makeButton(QStringLiteral("Retry"), ButtonKind::text, {}, m_noteBar);
        retry->setObjectName(QStringLiteral("stateNoteRetry"));
        QObject::connect(retry, &QPushButton::clicked, m_noteBar, [onRetry] { onRetry(); });
        row->addWidget(retry, 0, Qt::AlignVCenter);
    }
    // A child added to a parent already on screen stays hidden until it is shown explicitly.
    m_noteBar->show();
    placeNote();
}

void StateView::placeNote() {
    // Above the face, which gives it room: the note covers nothing of what is shown.
    const int height = m_noteBar ? m_noteBar->heightForWidth(width()) : 0;
    const int room = m_noteBar ? std::max(height, m_noteBar->sizeHint().height()) : 0;
    if (m_noteBar) {
        m_noteBar->setGeometry(0, 0, width(), room);
        m_noteBar->raise();
    }
    // FaceStack takes this margin off the rectangle it gives the face; with no note it is 0 and
    // the face fills the view again.
    m_stack->setContentsMargins(0, room, 0, 0);
}

void StateView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new width can wrap the words differently and so change the height of the note.
    if (m_noteBar) placeNote();
}

void StateView::showContent(QWidget* content) {
    if (!content) {
        showEmpty(nullptr);
        return;
    }
    install(content, StateFace::content);
}

void StateView::showEmpty(QWidget* empty) {
    install(empty ? empty : EmptyState::makeDefault(), StateFace::empty);
}

void StateView::install(QWidget* widget, StateFace face) {
    m_face = face;
    // A face shown anew says all there is to say: what was kept has been read again, or gave way.
    m_slow->stop();
    if (m_note != Note::none) setNote(Note::none);
    // Only a failure shown now is retried by itself; the wait starts short again once something
    // loaded.
    if (face != StateFace::loading) recoveryOf(this)->drop(face != StateFace::error);
    // Showing the same widget again has still cleared the note and the retry above; only the
    // exchange of faces is skipped.
    if (widget == m_current) return;
    QWidget* old = m_current;
    // A widget marked by keepAlive() may still be in the stack from before and must not be added
    // twice.
    if (m_stack->indexOf(widget) < 0) m_stack->addWidget(widget);
    m_stack->setCurrentWidget(widget);
    m_current = widget;
    if (old) {
        old->hide();
        // Faces without the mark belong to the view and end here. Deletion is deferred, as the old
        // face may hold the button whose click led to this call.
        if (!old->property(kKeepAlive).toBool()) {
            m_stack->removeWidget(old);
            old->deleteLater();
        }
    }
}

}  // namespace kelvanto

#include "moc_state_view.cpp"
