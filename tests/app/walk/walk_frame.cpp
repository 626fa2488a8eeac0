/*
 * Drives the real program window by synthetic mouse and keyboard input and reports the first thing
 * that does not open, close, recover or stay quiet as it should. WalkFrame::start sets up the
 * environment, the in-process backend and an administrator, then starts the program and signs in;
 * the walk functions need that to have succeeded. They run Steps, closures that act on a
 * WalkContext and leave their reason for failing in its `why`. The backend answers on the same
 * thread as the window, so waiting has to turn the event loop, and a widget found before a wait
 * may be gone after it. Qt's warnings are gathered in one list for the whole process, so only one
 * WalkFrame can be alive at a time.
 */
#include "walk_frame.h"

#include "auth_emulator.h"
#include "emulators/firestore/firestore_emulator_env.h"
#include "rules/trial_rules.h"
#include "trial_store.h"

#include "app/auth_gate.h"
#include "app/kelvanto_app.h"
#include "app/startup.h"
#include "core/features/beta_features.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/navigator.h"
#include "core/widgets/state_view_recovery.h"
#include "platform/firebase_core/firebase_app.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QTest>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QUuid>
#include <QWidgetAction>

#include <cstdio>

namespace kelvanto::test {

// Pages are left by the back arrow and by Alt+Left on alternate rounds.
constexpr bool kLeaveByAltLeft = true;

namespace {

// Every warning Qt prints while a frame runs; the previous handler still gets each message.
QStringList* g_warnings = nullptr;
// Also the sign that start() got as far as installing keepWarnings: the destructor puts a handler
// back only when this is set.
QtMessageHandler g_previousHandler = nullptr;

// The offscreen platform the walk runs on says so whenever a window asks for what only a real
// screen does (raise, grab the keyboard, size hints): that is the test platform, not the program.
bool offscreenPlatformNotice(const QString& message) {
    // Only the start of the message is compared, so the notice is recognised whichever call it
    // names: "This plugin does not support raise()" is left out of the list, while another warning
    // from the same platform is kept.
    return message.startsWith(QLatin1String("This plugin does not support "));
}

// Installed as Qt's message handler, so it runs in the middle of whatever code printed the
// message. It only records; the walk functions pick the list up later through takeWarnings and
// fail the row there.
void keepWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (g_warnings && (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) &&
        !offscreenPlatformNotice(message))
        g_warnings->append(message);
    // Passed on whatever its type, so messages that are not recorded, such as debug output and the
    // platform's notices, still reach the log.
    if (g_previousHandler) g_previousHandler(type, context, message);
}

// A JSON request to one of the emulators, answered synchronously; null on failure.
QJsonObject postJson(const QUrl& url, const QJsonObject& body, const QByteArray& bearer = {}) {
    // The manager lives only for this call, so no connection or cookie is carried from one request
    // to the next.
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearer.isEmpty()) request.setRawHeader("Authorization", "Bearer " + bearer);
    // This bounds the loop below, which has no limit of its own: a request cut off by the timeout
    // still emits finished, with an error set.
    request.setTransferTimeout(15000);
    QNetworkReply* reply = nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QEventLoop loop;
    // The reply finishes from the event loop, not inside post(), so connecting after the request
    // was sent cannot miss the signal.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    // An HTTP error status, a broken connection and a body that is not a JSON object all come out
    // as an empty object. Callers therefore test for the field they need, as start() does with
    // localId.
    const QJsonObject answer = reply->error() == QNetworkReply::NoError
                                   ? QJsonDocument::fromJson(reply->readAll()).object()
                                   : QJsonObject();
    reply->deleteLater();
    return answer;
}

// Turns a control's text into what the user reads. The doubled ampersands are set aside first, as
// the removal would otherwise take both: "Save && &close" becomes "Save \x01 &close", then "Save
// \x01 close", then "Save & close".
QString withoutMnemonic(QString text) {
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return text;
}

// Accepts a null pointer, so results of findChild can be passed straight in. A widget scrolled out
// of its area still counts as visible here, which is why clickWidget brings it into view before
// clicking.
bool reallyVisible(const QWidget* w) {
    return w && w->isVisible() && w->width() > 0 && w->height() > 0 && w->window()->isVisible();
}

// Scrolls every scroll area around `w` so it shows, as a user scrolls to a control.
void bringIntoView(QWidget* w) {
    // Goes from the nearest parent outwards, so with nested scroll areas the inner one is scrolled
    // before the one that holds it.
    for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(p)) {
            // Being below the area is not enough: its own scroll bars are too. Only what lies
            // inside the scrolled content can be brought into view.
            if (area->widget() && area->widget()->isAncestorOf(w)) area->ensureWidgetVisible(w, 8, 8);
        }
        if (p->isWindow()) break;
    }
    // Lets the scrolling and any new layout take effect before positions are read. Events handled
    // here may also delete `w`, so callers hold it in a QPointer.
    QCoreApplication::processEvents();
}

// A tool tip as the user reads it (the kit writes them as escaped rich text).
QString toolTipText(const QWidget* w) {
    const QString tip = w->toolTip();
    if (!tip.startsWith(QLatin1Char('<'))) return tip;
    return QTextDocumentFragment::fromHtml(tip).toPlainText().trimmed();
}

// The whole text must be equal, case included; no part of it is enough. An icon button without
// words is found through its tool tip or accessible name, so a text such as "Help" reaches
// labelled and unlabelled buttons alike.
bool matchesText(const QWidget* w, const QString& text) {
    if (auto* b = qobject_cast<const QAbstractButton*>(w)) {
        if (withoutMnemonic(b->text()).trimmed() == text) return true;
    }
    if (auto* l = qobject_cast<const QLabel*>(w)) {
        // A label shows "&" as it is unless it is some control's buddy.
        if (withoutMnemonic(l->text()).trimmed() == text || l->text().trimmed() == text) return true;
    }
    return toolTipText(w) == text || w->accessibleName() == text;
}

QWidget* findVisible(QWidget* scope, const std::function<bool(QWidget*)>& match) {
    if (!scope) return nullptr;
    // Buttons first: a label beside a button may show the same words.
    QWidget* fallback = nullptr;
    // Lists the descendants only, so the scope itself is never a match.
    const QList<QWidget*> all = scope->findChildren<QWidget*>();
    for (QWidget* w : all) {
        // A dialog may be a child of the window in the object tree and yet be a window of its own.
        // Comparing windows keeps its controls out of a search meant for the page beneath it.
        if (!reallyVisible(w) || w->window() != scope->window() || !match(w)) continue;
        if (qobject_cast<QAbstractButton*>(w)) return w;
        if (!fallback) fallback = w;
    }
    // The first match that is not a button, or null. Labels, list views and text fields are found
    // this way, since none of them is a button.
    return fallback;
}

// False when the control went away before it could be clicked (a list rebuilt as it loads, while
// it was scrolled into view).
bool clickWidget(QWidget* control, QPoint at = {}) {
    // The click goes through several turns of the event loop, and a list that reloads can delete
    // the control in any of them. The pointer turns null then, and the checks below give the
    // caller the chance to look again.
    const QPointer<QWidget> w(control);
    bringIntoView(w);
    if (!w) return false;
    // A null point stands for "the middle", so the exact corner (0, 0) cannot be asked for.
    if (at.isNull()) at = w->rect().center();
    // The pointer is moved there first, so that a control which reacts to hovering does so before
    // the press, as under a real mouse.
    QTest::mouseMove(w, at);
    if (!w) return false;
    // A tool button that pops its menu up on the press runs the menu in a loop of its own, where
    // a synthetic click would wait until the menu closes: the same menu is popped up in place.
    if (auto* tool = qobject_cast<QToolButton*>(w);
        tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup) {
        // Placed under the button's lower left corner. popup() returns at once, unlike exec(), so
        // the step ends and the caller can go on to look for the open menu.
        tool->menu()->popup(tool->mapToGlobal(QPoint(0, tool->height())));
        return true;
    }
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at);
    return true;
}

QWidget* mainWindowOf(WalkFrame& frame) {
    return static_cast<QWidget*>(&frame.window());
}

// Waits for `condition`, handling events meanwhile.
bool waitFor(const std::function<bool()>& condition, int ms = 10000) {
    // The condition is tried again after each short turn of the event loop until it holds, so it
    // has to bear being run many times. The default of ten seconds lies below kStepLimitMs, so a
    // single wait normally fails with its own reason before the step's limit is reached.
    return QTest::qWaitFor(condition, ms);
}

// Clicks the first visible control of the window on top that `match` accepts, as soon as there is
// one; a control rebuilt before it could be clicked is looked for again.
bool clickFirst(WalkContext& c, const std::function<bool(QWidget*)>& match) {
    // The click is part of the condition being polled. It ends the wait as soon as it has been
    // delivered, so repeated polls do not click twice, and the scope is asked for anew each time
    // because a dialog may open or close meanwhile.
    return waitFor([&] {
        QWidget* w = findVisible(c.scope(), match);
        return w && clickWidget(w);
    });
}

// Windows that are no QDialog are ignored, so a menu or pop-up that came up in between is not
// mistaken for what the row opened. Null means "not yet" and is polled for by the callers.
QDialog* newDialog(const QSet<QWidget*>& before, const QWidget* main) {
    for (QWidget* w : openWindows(main)) {
        if (before.contains(w)) continue;
        if (auto* d = qobject_cast<QDialog*>(w)) return d;
    }
    return nullptr;
}

// Hidden arrows are skipped, and of the visible ones the first in child order wins, whichever of
// the two kinds it is. Null means that the page cannot be left by an arrow; goTo then stops
// leaving pages, while the walk functions treat it as a failure.
QWidget* backButtonOf(QWidget* page) {
    if (!page) return nullptr;
    // The shared back arrow, or a page's own arrow titled "Back".
    for (QWidget* w : page->findChildren<QWidget*>()) {
        if (!reallyVisible(w)) continue;
        if (w->objectName() == QStringLiteral("backButton")) return w;
        if (qobject_cast<QAbstractButton*>(w) && toolTipText(w) == QStringLiteral("Back")) return w;
    }
    return nullptr;
}

// No step of a walk waits longer than this. Past it the step fails, naming its row and step and
// what it was waiting in, and every pop-up and modal window is closed, so that a loop of their own
// (a menu's, a dialog's) returns rather than holding the walk for minutes.
constexpr int kStepLimitMs = 30000;

// Used only to word messages. The pop-up, the modal window, the held replies and the last request
// are listed when present, so "nothing open" comes out only if all four are absent.
QString holdingNow(const FakeBackend& backend) {
    QStringList held;
    if (QWidget* p = QApplication::activePopupWidget())
        held << QStringLiteral("pop-up %1").arg(QString::fromLatin1(p->metaObject()->className()));
    if (QWidget* m = QApplication::activeModalWidget())
        held << QStringLiteral("modal %1 \"%2\"")
                    .arg(QString::fromLatin1(m->metaObject()->className()), m->windowTitle());
    if (backend.delayedInFlight() > 0)
        held << QStringLiteral("%1 replies held back").arg(backend.delayedInFlight());
    if (!backend.requests().isEmpty()) {
        const FakeRequest& last = backend.requests().constLast();
        held << QStringLiteral("last request %1 %2").arg(QString::fromLatin1(last.method), last.decodedPath);
    }
    return held.isEmpty() ? QStringLiteral("nothing open") : held.join(QStringLiteral(", "));
}

// Watches one step for as long as the object lives. It cannot interrupt the step: it records that
// time ran out and closes what may be blocking, and the caller must ask expired() afterwards. That
// question comes before the step's own result, since a step may seem to end normally just because
// its window was closed. The timer fires inside a menu's or dialog's own event loop, but not while
// code runs without any loop.
class StepWatch {
public:
    StepWatch(WalkFrame& frame, QString what) : m_what(std::move(what)) {
        m_timer.setSingleShot(true);
        // The lambda uses `this` and the frame. The timer is a member, so it ends with the watch
        // and cannot fire into a dead one; the frame has to outlive the watch.
        QObject::connect(&m_timer, &QTimer::timeout, [this, &frame] {
            // Worded before anything is closed, as holdingNow describes what is open at this
            // moment.
            m_expired = QStringLiteral("%1 took over %2 s (waiting with %3)")
                            .arg(m_what)
                            .arg(kStepLimitMs / 1000)
                            .arg(holdingNow(frame.backend()));
            std::fprintf(stderr, "walk: %s\n", qPrintable(m_expired));
            std::fflush(stderr);
            // Closing one window may uncover another, so several are taken in turn, pop-ups before
            // the modal window beneath them. The bound keeps a window that refuses to close from
            // holding this loop for ever.
            for (int i = 0; i < 8; ++i) {
                QWidget* w = QApplication::activePopupWidget();
                if (!w) w = QApplication::activeModalWidget();
                if (!w) break;
                w->close();
            }
        });
        m_timer.start(kStepLimitMs);
    }
    // Why the step failed by time, or empty.
    const QString& expired() const { return m_expired; }

private:
    QString m_what;
    QString m_expired;
    QTimer m_timer;
};

}  // namespace

// The list exists before start() installs the handler, and takeWarnings relies on it from the
// first call.
WalkFrame::WalkFrame() {
    g_warnings = new QStringList;
}

// The order matters: the program goes first, while the handler and list are still there for
// messages printed as it shuts down. Then the old handler is put back, and only after that is the
// list deleted.
WalkFrame::~WalkFrame() {
    m_app.reset();
    if (g_previousHandler) {
        qInstallMessageHandler(g_previousHandler);
        g_previousHandler = nullptr;
    }
    delete g_warnings;
    g_warnings = nullptr;
}

// Valid only once start() has created the program; there is no check here. The same holds for
// navigator().
KelvantoApp& WalkFrame::window() const {
    return *m_app->window;
}
Navigator& WalkFrame::navigator() const {
    return m_app->window->navigator();
}

// Empties the list as it reads it, so each check sees only what was printed since the one before.
QStringList WalkFrame::takeWarnings() {
    QStringList out = *g_warnings;
    g_warnings->clear();
    return out;
}

// Run once, before anything else is asked of the frame. The environment, the preferences and the
// services shared by the process have to be in place before startKelvanto, and the backend has to
// be listening before its address can be passed on. On false, `*why` says which stage stopped, and
// the stages after it have not been run.
bool WalkFrame::start(QString* why) {
    const QString authHost = AuthEmulator::host();
    if (authHost.isEmpty()) {
        *why = QStringLiteral("the Authentication emulator fixture did not run");
        return false;
    }
    // A home, store and preferences of its own.
    const QString home = m_dir.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/Documents"));
    qputenv("HOME", home.toUtf8());
    // With these unset, the standard data, configuration and cache folders are derived from HOME,
    // which now points into the frame's own folder. Left set, they would lead the program to the
    // real user's files.
    for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) qunsetenv(v);
    // The preferences and the reset services belong to the process, not to the frame, so an
    // earlier frame in the same process would otherwise leave its theme, features and sign-in
    // state behind.
    Preferences::useFile(m_dir.filePath(QStringLiteral("prefs.ini")));
    velmora::VelmoraThemeService::resetForTests();
    BetaFeatures::resetForTests();
    FirebaseApp::resetForTests();

    // Firebase as the trial stack runs it: the emulators, with a project and key of the trial's.
    const QString project = QString::fromLatin1(AuthEmulator::projectId);
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", authHost.toUtf8());
    qputenv("KELVANTO_FIREBASE_API_KEY", "fake-api-key");
    qputenv("KELVANTO_FIREBASE_PROJECT_ID", project.toUtf8());
    // An empty host means that there is no Firestore emulator to fill. The groups are then not
    // seeded further down, and steps that name a seeded group will not find it.
    const QString firestoreHost = useFirestoreEmulator();

    // The trial backend, in process.
    m_store = std::make_unique<trial::TrialStore>(m_backend);
    QString seedError;
    // Only a negative count is an error; a folder that yields no items passes.
    if (m_store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &seedError) < 0) {
        *why = QStringLiteral("the trial seed did not load: ") + seedError;
        return false;
    }
    trial::installTrialRules(*m_store);
    // Must come before the address is read below, where it is handed to the program and, later, to
    // the seeding script.
    if (!m_backend.start()) {
        *why = QStringLiteral("the fake backend cannot listen");
        return false;
    }
    qputenv("KELVANTO_BACKEND_URL", m_backend.baseUrl().toString().toUtf8());

    // An administrator, as an administrator's console makes one.
    const QString email = AuthEmulator::uniqueEmail(QStringLiteral("walk"));
    // A new password for each run: "walk-" followed by twelve hexadecimal digits, seventeen
    // characters in all.
    const QString password = QStringLiteral("walk-") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    // The token this answer carries is not used. The program signs in by itself later, after the
    // claims have been set.
    const QJsonObject signedUp = postJson(
        QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1/accounts:signUp?key=fake-api-key")
                 .arg(authHost)),
        QJsonObject{{QStringLiteral("email"), email},
                    {QStringLiteral("password"), password},
                    {QStringLiteral("returnSecureToken"), true}});
    const QString uid = signedUp.value(QStringLiteral("localId")).toString();
    // Custom claims appear only in tokens issued after they were set, so this has to happen before
    // the sign-in below. A sign-up that failed shows as an empty uid, as postJson answers with an
    // empty object.
    if (uid.isEmpty() || !AuthEmulator::setCustomClaims(
                             uid, QJsonObject{{QStringLiteral("admin"), true},
                                              {QStringLiteral("status"), QStringLiteral("authorised")}})) {
        *why = QStringLiteral("the administrator could not be made on the Authentication emulator");
        return false;
    }
    // The trial's company groups, loaded as the trial stack loads them: into the cloud store and
    // the backend's copy alike.
    if (!firestoreHost.isEmpty()) {
        QProcess seed;
        // The groups' ids must match those the walks ask for. walkGroupId with an empty id gives
        // just the ending, for instance "-walk4321" in process 4321, which the script receives
        // beside the file of groups.
        seed.start(
            QStringLiteral("python3"),
            {QStringLiteral(KELVANTO_SOURCE_DIR "/tools/trial_backend/seed_firestore.py"), firestoreHost,
             project, uid, QStringLiteral(KELVANTO_SOURCE_DIR "/tests/fixtures/seed/groups.json"),
             walkGroupId(QString()), QStringLiteral("--backend"), m_backend.baseUrl().toString()});
        // The backend in process answers the script while this waits.
        if (!waitFor([&seed] { return seed.state() == QProcess::NotRunning; }, 30000) ||
            seed.exitStatus() != QProcess::NormalExit || seed.exitCode() != 0) {
            *why = QStringLiteral("the trial groups did not load: ") +
                   QString::fromUtf8(seed.readAllStandardError());
            return false;
        }
    }

    // The program, as main starts it.
    m_app = startKelvanto(StartupOptions{m_dir.filePath(QStringLiteral("boxes")), {}});
    // Installed once the program has been created, so messages from its construction are not
    // recorded. From here on a warning is charged to whichever check next calls takeWarnings.
    g_previousHandler = qInstallMessageHandler(keepWarnings);
    // goTo can fall back on the drawer, but enterInTrouble and reenterWhileLoading click rail
    // tiles only, so the window must stay wide enough for the rail to show.
    m_app->window->resize(1280, 800);
    m_app->window->show();
    if (!QTest::qWaitForWindowExposed(m_app->window.get())) {
        *why = QStringLiteral("the window never showed");
        return false;
    }

    // Signing in as a user does: type, then press the button.
    QWidget* main = m_app->window.get();
    QLineEdit* emailEdit = nullptr;
    QLineEdit* passwordEdit = nullptr;
    const bool signInShown = waitFor(
        [&] {
            // Both fields are looked up again on each poll, since the screen may still be building
            // or replacing them.
            emailEdit = main->findChild<QLineEdit*>(QStringLiteral("emailField"));
            passwordEdit = main->findChild<QLineEdit*>(QStringLiteral("passwordField"));
            return reallyVisible(emailEdit) && reallyVisible(passwordEdit);
        },
        30000);
    if (!signInShown) {
        *why = QStringLiteral("the sign-in screen never showed");
        return false;
    }
    clickWidget(emailEdit);
    QTest::keyClicks(emailEdit, email);
    clickWidget(passwordEdit);
    QTest::keyClicks(passwordEdit, password);
    clickWidget(main->findChild<QWidget*>(QStringLiteral("submitButton")));
    // A destination is known only when a scaffold is on show, so this waits for the whole sign-in
    // to finish, not just for the form to disappear.
    if (!waitFor([&] { return shownDestination().has_value(); }, 30000)) {
        *why = QStringLiteral("signing in never reached a destination");
        return false;
    }
    // Lets the first screen finish loading, so that its requests do not run into the first row.
    settle();
    return true;
}

// Brings the program back to its bare window after a row that stopped half way. Pages still on the
// navigator are left alone; the next goTo leaves those.
void WalkFrame::closeLeftovers() {
    QWidget* main = m_app->window.get();
    // Pop-ups come first, then the modal window, then other open windows, since one above may
    // block those below. Sixteen turns are the limit, in case a window will not close.
    for (int i = 0; i < 16; ++i) {
        QWidget* w = QApplication::activePopupWidget();
        if (!w) w = QApplication::activeModalWidget();
        if (!w) {
            const QList<QWidget*> open = openWindows(main);
            if (!open.isEmpty()) w = open.constLast();
        }
        if (!w) break;
        w->close();
        // The close may be carried out through the event loop, so it gets a turn before the next
        // look at what is open.
        QCoreApplication::processEvents();
    }
    settle();
    // Whatever the abandoned row printed is thrown away, or the next row would be blamed for it.
    takeWarnings();
}

// Waits until the program has stopped asking the backend for things. It turns the event loop all
// the while, so timers, animations and replies go on as usual.
bool WalkFrame::settle(int quietMs, int limitMs) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer quiet;
    quiet.start();
    // The backend answers on this thread: a request the program sends after handling a reply
    // reaches it within a turn or two of the event loop, however long the handling took. So quiet
    // means a few turns without a request as well as `quietMs` of time.
    constexpr int kQuietTurns = 4;
    int quietTurns = 0;
    // Requests are counted rather than inspected: any change in the count, even by a request
    // already answered, starts the quiet period again.
    qsizetype seen = m_backend.requests().size();
    while (total.elapsed() < limitMs) {
        QTest::qWait(10);
        const qsizetype now = m_backend.requests().size();
        // A reply still held back counts as activity, since handling it may send the next request.
        // With quietMs at 100, a request seen after 90 ms of quiet starts the whole 100 ms again;
        // and as four turns of 10 ms are needed as well, a quietMs under 40 makes no difference.
        if (now != seen || m_backend.delayedInFlight() > 0) {
            seen = now;
            quiet.restart();
            quietTurns = 0;
        } else if (++quietTurns >= kQuietTurns && quiet.elapsed() >= quietMs) {
            return true;
        }
    }
    // Not a failure by itself (a screen may poll), but worth seeing when a walk runs long.
    std::fprintf(stderr, "walk: the backend was not quiet within %d ms (%s)\n", limitMs,
                 qPrintable(holdingNow(m_backend)));
    // Most callers ignore this and carry on. goTo passes it on when told to wait for the load, so
    // there a backend that does not fall quiet counts as a failure to arrive.
    return false;
}

// Holds back each reply by this much; 0 ends the delay. Callers must set it back themselves, also
// when the steps in between have failed.
void WalkFrame::delayReplies(int ms) {
    m_backend.setExtraDelay(std::chrono::milliseconds(ms));
}

// Trouble::none undoes both kinds of trouble, so it can be called whatever was set before. The
// short retry delays are not put back with it, because the recovery that follows depends on them.
void WalkFrame::setTrouble(Trouble trouble) {
    // Screens retry a failure that passes by themselves; here within moments rather than seconds,
    // so that the walk sees them recover without waiting.
    if (trouble != Trouble::none)
        setStateViewRecoveryDelays(std::chrono::milliseconds(100), std::chrono::milliseconds(400));
    // The override answers with a 503 and a JSON message in place of the usual reply; an empty
    // optional removes it. It is set or cleared on every call, so going from one kind of trouble
    // to another leaves nothing of the first.
    m_backend.setOverride(trouble == Trouble::unavailable
                              ? std::optional<FakeReply>(FakeReply::json(
                                    QJsonObject{{QStringLiteral("message"), QStringLiteral("Service unavailable")}},
                                    503))
                              : std::nullopt);
    // While paused, requests are taken but not answered. Resuming answers what was kept, so
    // screens left waiting receive their replies then.
    if (trouble == Trouble::hangs)
        m_backend.pause();
    else if (m_backend.isPaused())
        m_backend.resume();
}

std::optional<AppDestination> WalkFrame::shownDestination() const {
    // Also called while signing in and by polls, so a program that is not up yet gives an empty
    // result instead of a null access.
    if (!m_app || !m_app->window) return std::nullopt;
    QWidget* top = navigator().current();
    // The gate stays the navigator's page after signing in and shows the real screen inside
    // itself, so it has to be looked through first.
    if (auto* gate = qobject_cast<AuthGate*>(top)) top = gate->shown();
    if (auto* scaffold = qobject_cast<AppScaffold*>(top)) return scaffold->destination();
    // A destination screen may hold its scaffold inside.
    if (top) {
        // Only direct children are searched, so a scaffold buried deeper, perhaps in some other
        // part of the page, is not taken for the screen's own.
        if (auto* inner = top->findChild<AppScaffold*>(QString(), Qt::FindDirectChildrenOnly))
            return inner->destination();
    }
    return std::nullopt;
}

// Leaves the pushed pages, then clicks the destination's rail tile or drawer entry. False means
// that no such control was found, that the screen did not change, or, when waiting for the load,
// that the backend did not fall quiet.
bool WalkFrame::goTo(AppDestination destination, bool waitForLoad) {
    // Pages pushed above the root are left first, by their back arrow (a destination reached from
    // a pushed page would open above them).
    for (int i = 0; i < 8 && navigator().depth() > 1; ++i) {
        QWidget* back = backButtonOf(navigator().current());
        // A page without an arrow ends the leaving but not the attempt: the tile is still looked
        // for. The bound of eight pages keeps an arrow that does nothing from repeating for ever.
        if (!back) break;
        const int depth = navigator().depth();
        clickWidget(back);
        waitFor([&] { return navigator().depth() < depth; });
        settle();
    }
    // Already there counts as arrived. Nothing is clicked and nothing reloads, so a caller that
    // needs a fresh load has to go elsewhere first.
    if (shownDestination() == destination) return true;
    QWidget* main = m_app->window.get();
    const auto findTile = [&] {
        return findVisible(main, [&](QWidget* w) {
            return w->objectName() == QStringLiteral("railTile_") + destinationName(destination);
        });
    };
    // A rail rebuilt a moment ago (a theme change) shows its new tiles on the next turn of the
    // event loop.
    QWidget* tile = nullptr;
    // The result is not checked: `tile` stays null when the second runs out, and that is what
    // leads to the drawer. The wait is short because a narrow window goes through it in full each
    // time.
    waitFor([&] { return (tile = findTile()) != nullptr; }, 1000);
    // Narrower than the rail's breakpoint, the destinations are in the drawer behind the menu button.
    if (!tile) {
        QWidget* menu =
            findVisible(main, [](QWidget* w) { return w->objectName() == QStringLiteral("menuButton"); });
        if (menu) {
            clickWidget(menu);
            waitFor(
                [&] {
                    return (tile = findVisible(main, [&](QWidget* w) {
                                return w->objectName() ==
                                       QStringLiteral("drawerEntry_") + destinationName(destination);
                            })) != nullptr;
                },
                3000);
        }
    }
    if (!tile) return false;
    clickWidget(tile);
    if (!waitFor([&] { return shownDestination() == destination; })) return false;
    return !waitForLoad || settle();
}

// The place where the user's next click would land. It is worked out anew on each call, so a step
// that opened a dialog is followed by steps that search that dialog, without naming it.
QWidget* WalkContext::scope() const {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    const QList<QWidget*> open = openWindows(mainWindowOf(frame));
    // For dialogs that are not modal: the last one listed is taken. Other open windows are passed
    // over, and without any dialog the main window is the scope.
    for (auto it = open.crbegin(); it != open.crend(); ++it)
        if (qobject_cast<QDialog*>(*it)) return *it;
    return mainWindowOf(frame);
}

// Hidden windows do not count, so a dialog that is closed but not yet deleted is already gone as
// far as the walk can tell. The checks for windows left open rest on this.
QList<QWidget*> openWindows(const QWidget* mainWindow) {
    QList<QWidget*> out;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == mainWindow || !w->isVisible()) continue;
        if (w->inherits("QTipLabel")) continue;  // a tool tip is no window a user opened
        out.append(w);
    }
    return out;
}

// The text is captured by value, as the Step is kept and run long after this function has
// returned. Being enabled is part of the match, so a button that is grey while its form loads is
// waited for.
Step click(const QString& text) {
    return [text](WalkContext& c) {
        if (clickFirst(c, [&](QWidget* x) { return matchesText(x, text) && x->isEnabled(); })) return true;
        c.why = QStringLiteral("no visible, enabled control shows \"%1\"").arg(text);
        return false;
    };
}

// For controls without words of their own, or whose words appear more than once on the screen.
// Object names are compared exactly.
Step clickNamed(const QString& objectName) {
    return [objectName](WalkContext& c) {
        if (clickFirst(c, [&](QWidget* x) { return x->objectName() == objectName && x->isEnabled(); }))
            return true;
        c.why = QStringLiteral("no visible, enabled widget is named %1").arg(objectName);
        return false;
    };
}

// `where` is a point in the row given as fractions of its width and height, so it holds at any
// window size. An empty view name accepts any visible list that has enough rows.
Step clickRow(const QString& viewName, int row, QPointF where) {
    return [viewName, row, where](WalkContext& c) {
        QAbstractItemView* view = nullptr;
        waitFor([&] {
            QWidget* w = findVisible(c.scope(), [&](QWidget* x) {
                auto* v = qobject_cast<QAbstractItemView*>(x);
                // More than `row` rows are needed, so for row 0 a list still loading, or an empty
                // one, is not accepted, and the search goes on to the next view of the same name.
                return v && (viewName.isEmpty() || v->objectName() == viewName) && v->model() &&
                       v->model()->rowCount(v->rootIndex()) > row;
            });
            view = qobject_cast<QAbstractItemView*>(w);
            return view != nullptr;
        });
        if (!view) {
            c.why = QStringLiteral("no visible list %1 with a row %2").arg(viewName).arg(row);
            return false;
        }
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        // Only a row scrolled into view can be clicked, and visualRect gives its place after the
        // scrolling. The events in between let the view carry that out.
        view->scrollTo(index);
        QCoreApplication::processEvents();
        const QRect r = view->visualRect(index);
        // In the viewport's coordinates, which is why the events go to the viewport and not to the
        // view. A row at (0, 120) of 400 by 60 with `where` {0.25, 0.5} is clicked at (100, 150).
        const QPoint at(r.left() + int(r.width() * where.x()), r.top() + int(r.height() * where.y()));
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    };
}

// The entry is looked for only after the click has succeeded, so `why` keeps the reason of
// whichever half failed. No settling is needed in between, since choose waits for the menu by
// itself.
Step menu(const QString& button, const QString& entry) {
    return [button, entry](WalkContext& c) { return click(button)(c) && choose(entry)(c); };
}

// Finds the field by object name, accessible name or placeholder, and types as a keyboard would,
// so that validation and searching while typing take place.
Step type(const QString& field, const QString& text) {
    return [field, text](WalkContext& c) {
        QWidget* edit = nullptr;
        waitFor([&] {
            edit = findVisible(c.scope(), [&](QWidget* x) {
                // Some other widget may carry the same name as the field, a label for instance, so
                // a matching name counts only on a widget that takes text.
                if (x->objectName() == field || x->accessibleName() == field) {
                    return qobject_cast<QLineEdit*>(x) || qobject_cast<QTextEdit*>(x) ||
                           qobject_cast<QPlainTextEdit*>(x);
                }
                if (auto* l = qobject_cast<QLineEdit*>(x)) return l->placeholderText() == field;
                if (auto* t = qobject_cast<QTextEdit*>(x)) return t->placeholderText() == field;
                if (auto* p = qobject_cast<QPlainTextEdit*>(x)) return p->placeholderText() == field;
                return false;
            });
            return edit != nullptr;
        });
        if (!edit) {
            c.why = QStringLiteral("no visible text field \"%1\"").arg(field);
            return false;
        }
        // The click that gives the field the focus also turns the event loop, and a form that
        // rebuilds itself may delete the field in that time.
        const QPointer<QWidget> target(edit);
        if (!clickWidget(edit) || !target) {
            c.why = QStringLiteral("the text field \"%1\" went away").arg(field);
            return false;
        }
        // With the old text selected, the typing replaces it, so a second round does not add to
        // the first. Only single-line fields get this; in the two multi-line kinds the text goes
        // in at the cursor.
        if (auto* l = qobject_cast<QLineEdit*>(edit)) l->selectAll();
        QTest::keyClicks(edit, text);
        return true;
    };
}

Step key(Qt::Key k, Qt::KeyboardModifiers modifiers) {
    return [k, modifiers](WalkContext& c) {
        QWidget* target = c.scope();
        // Keys go to the widget with the focus, as from a real keyboard, but only if it is in the
        // window on top. Otherwise that window itself receives the key.
        if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == target->window())
            target = focus;
        QTest::keyClick(target, k, modifiers);
        return true;
    };
}

// Runs its steps in order and stops at the first that fails, whose reason is left in `why`. The
// result is a Step itself, so sequences can be nested.
Step steps(std::vector<Step> all) {
    return [all](WalkContext& c) {
        for (const Step& s : all) {
            if (!s(c)) return false;
            // Done after the last step too, so what follows the sequence meets a loaded screen.
            // Some steps look only once, without waiting, and count on this. Running out of time
            // here does not fail the sequence.
            c.frame.settle();
        }
        return true;
    };
}

namespace {

QString describeWindow(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
}

// Closes a window in the way asked for and waits until it is gone. False leaves the reason in
// `why`. Close::back does nothing to it here, so with that the window has to go by itself.
bool closeOpened(WalkContext& c, QWidget* opened, Close how, const Step& action) {
    // A dialog may delete itself on closing, so it is watched through a guard. Being hidden or
    // being deleted both count as closed.
    QPointer<QWidget> guard(opened);
    switch (how) {
        case Close::escape: {
            QWidget* target = opened;
            if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == opened)
                target = focus;
            QTest::keyClick(target, Qt::Key_Escape);
            break;
        }
        case Close::cancel: {
            // An information dialog's one button dismisses it as Cancel does.
            static const QStringList cancels{QStringLiteral("Cancel"), QStringLiteral("Close"),
                                             QStringLiteral("Not now"), QStringLiteral("No"),
                                             QStringLiteral("Got it")};
            QWidget* button = nullptr;
            // The labels are tried in the order of the list, each over the whole window, so
            // "Cancel" wins over "Close" when both are shown.
            for (const QString& t : cancels) {
                button = findVisible(opened, [&](QWidget* x) {
                    return qobject_cast<QAbstractButton*>(x) && matchesText(x, t) && x->isEnabled();
                });
                if (button) break;
            }
            if (button) {
                clickWidget(button);
                break;
            }
            // A sheet without a Cancel button is dismissed with a tap on the dimmed window above it.
            if (auto* sheet = qobject_cast<velmora::BottomSheet*>(opened)) {
                // The click goes half way between the sheet's top edge and its panel, in the
                // middle of its width: a panel starting at 200 is dismissed at y = 100. A panel
                // that starts at 4 or less leaves no room to tap, and the failure below is
                // reported.
                const QRect panel = sheet->panel()->geometry();
                const QPoint above(sheet->width() / 2, qMax(2, panel.top() / 2));
                if (panel.top() > 4) {
                    QTest::mouseClick(sheet, Qt::LeftButton, Qt::NoModifier, above);
                    break;
                }
            }
            c.why = QStringLiteral("%1 has no Cancel or Close button").arg(describeWindow(opened));
            return false;
        }
        case Close::action:
            // The opened window is on top now, so the action's steps search in it. They must end
            // with the click that closes it, as the wait below expects it gone.
            if (!action(c)) return false;
            break;
        case Close::back:
            break;
    }
    if (!waitFor([&] { return !guard || !guard->isVisible(); })) {
        c.why = QStringLiteral("%1 did not close").arg(guard ? describeWindow(guard) : QString());
        return false;
    }
    return true;
}

// Goes to the row's destination and walks the way to its control, each within its time; false with
// the reason in `*why` when it cannot.
bool reachControl(WalkFrame& frame, const WalkRow& row, WalkContext& c, QString* why) {
    const auto stop = [why](const QString& text) {
        *why = text;
        return false;
    };
    {
        // The watch lives only in this block, so the way to the control gets a full time limit of
        // its own rather than what is left of this one.
        const StepWatch watch(frame, QStringLiteral("going to ") + destinationName(row.destination));
        const bool there = frame.goTo(row.destination);
        if (!watch.expired().isEmpty()) return stop(watch.expired());
        if (!there) return stop(QStringLiteral("its destination did not open"));
    }
    // An empty path means that the control is on the destination itself.
    if (row.path) {
        const StepWatch watch(frame, QStringLiteral("the way to the control"));
        const bool there = row.path(c);
        if (!watch.expired().isEmpty()) return stop(watch.expired());
        if (!there) return stop(QStringLiteral("on the way: ") + c.why);
        frame.settle();
    }
    return true;
}

}  // namespace

// The helpers below fix what the control must open and leave the number of rounds to WalkRow's
// default. An empty action is allowed: walkRow then cancels in the rounds where it would have used
// it.
WalkRow sheetRow(const QString& name, AppDestination d, Step path, Step open, Step action) {
    return {name, d, std::move(path), std::move(open), Opens::sheet, std::move(action)};
}
WalkRow dialogRow(const QString& name, AppDestination d, Step path, Step open, Step action) {
    return {name, d, std::move(path), std::move(open), Opens::dialog, std::move(action)};
}
// Pages and menus take no action, since they are closed in the same ways for every row: by the
// back arrow or Alt+Left, and by Escape.
WalkRow pageRow(const QString& name, AppDestination d, Step path, Step open) {
    return {name, d, std::move(path), std::move(open), Opens::page, {}};
}
WalkRow menuRow(const QString& name, AppDestination d, Step path, Step open) {
    return {name, d, std::move(path), std::move(open), Opens::menu, {}};
}

// Opens and closes the row's control again and again, and after each round expects the same page,
// no new window and no warning. Repeating shows what a single visit hides, such as a dialog that
// leaves something behind. It returns at the first failure without tidying up, so what was open
// stays open.
bool walkRow(WalkFrame& frame, const WalkRow& row, QString* why) {
    const auto fail = [&](const QString& text) {
        *why = row.name + QStringLiteral(": ") + text;
        return false;
    };
    WalkContext c{frame, {}};
    if (QString stopped; !reachControl(frame, row, c, &stopped)) return fail(stopped);
    Navigator& nav = frame.navigator();
    QWidget* const main = static_cast<QWidget*>(&frame.window());
    // The state to come back to is taken after the way has been walked, so a page or selection the
    // path opened belongs to the start and is not held against the row.
    const int startDepth = nav.depth();
    // If the page is deleted and replaced by an equal one, this turns null and the comparison at
    // the end of the round fails.
    QPointer<QWidget> startPage = nav.current();
    const QList<QWidget*> startList = openWindows(main);
    const QSet<QWidget*> startWindows(startList.cbegin(), startList.cend());
    for (int round = 0; round < row.rounds; ++round) {
        const QString roundName = QStringLiteral("round %1").arg(round + 1);
        const QList<QWidget*> beforeList = openWindows(main);
        // Taken before each opening, so that newDialog can tell what this round opened from what
        // was there already.
        const QSet<QWidget*> before(beforeList.cbegin(), beforeList.cend());
        c.why.clear();
        {
            const StepWatch watch(frame, roundName + QStringLiteral(": opening"));
            const bool opened = row.open(c);
            // The time limit is looked at first: its message also says what was open and what the
            // backend was doing, which the step's own reason does not.
            if (!watch.expired().isEmpty()) return fail(watch.expired());
            if (!opened) return fail(roundName + QStringLiteral(": ") + c.why);
        }
        const StepWatch watch(frame, roundName + QStringLiteral(": closing what opened"));
        const auto timedOut = [&] { return !watch.expired().isEmpty(); };
        if (row.opens == Opens::page) {
            // Exactly one page deeper; a click that pushes two pages is not accepted.
            if (!waitFor([&] { return nav.depth() == startDepth + 1; }))
                return fail(roundName + QStringLiteral(": no page was pushed"));
            frame.settle();
            QWidget* page = nav.current();
            const int depth = nav.depth();
            // Round 1 leaves by the arrow, round 2 by Alt+Left, round 3 by the arrow again. With
            // kLeaveByAltLeft false, the arrow is used every time.
            if (round % 2 == 0 || !kLeaveByAltLeft) {
                QWidget* back = backButtonOf(page);
                if (!back) return fail(QStringLiteral("the page has no back arrow"));
                clickWidget(back);
            } else {
                QTest::keyClick(main, Qt::Key_Left, Qt::AltModifier);
            }
            if (!waitFor([&] { return nav.depth() == depth - 1; }))
                return fail(roundName + QStringLiteral(": the page did not go back"));
        } else if (row.opens == Opens::menu) {
            QMenu* shown = nullptr;
            if (!waitFor([&] {
                    // Other pop-ups, such as the list of a combo box, do not pass for a menu.
                    shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return shown != nullptr;
                }))
                return fail(roundName + QStringLiteral(": no menu opened"));
            QPointer<QMenu> guard(shown);
            QTest::keyClick(shown, Qt::Key_Escape);
            if (!waitFor([&] { return !guard || !guard->isVisible(); }))
                return fail(QStringLiteral("the menu did not close"));
        } else {
            QDialog* opened = nullptr;
            if (!waitFor([&] {
                    opened = newDialog(before, main);
                    return opened != nullptr;
                }))
                return fail(roundName + QStringLiteral(": nothing opened"));
            const bool isSheet = qobject_cast<velmora::BottomSheet*>(opened) != nullptr;
            // Sheets are dialogs too, so the first new dialog is taken and its kind checked here.
            // A control that changed from one to the other is reported by name instead of passing.
            if (isSheet != (row.opens == Opens::sheet))
                return fail(QStringLiteral("opened %1, not a %2")
                                .arg(describeWindow(opened), row.opens == Opens::sheet
                                                                 ? QStringLiteral("sheet")
                                                                 : QStringLiteral("dialog")));
            // What opened is given time to load first, so this walk closes finished windows.
            // Closing them during a load is left to walkRowInTrouble.
            frame.settle();
            // The three ways take turns: rounds 1, 4 and 7 cancel, rounds 2, 5 and 8 escape,
            // rounds 3, 6 and 9 run the row's action. A row therefore needs at least three rounds
            // for its action to run at all.
            const Close how = round % 3 == 0   ? Close::cancel
                              : round % 3 == 1 ? Close::escape
                              : row.action     ? Close::action
                                               : Close::cancel;
            WalkContext inner{frame, {}};
            const bool closed = closeOpened(inner, opened, how, row.action);
            if (timedOut()) return fail(watch.expired());
            if (!closed) return fail(roundName + QStringLiteral(": ") + inner.why);
        }
        frame.settle();
        if (timedOut()) return fail(watch.expired());
        // The depth alone would not do: another page may have taken the place of the first at the
        // same depth.
        if (nav.depth() != startDepth || nav.current() != startPage)
            return fail(roundName + QStringLiteral(" did not end where it began"));
        const QList<QWidget*> afterList = openWindows(main);
        // Compared with the windows of the very start, not of this round, so a window left by an
        // earlier round cannot become part of the baseline.
        for (QWidget* w : afterList)
            if (!startWindows.contains(w))
                return fail(roundName + QStringLiteral(" left %1 open").arg(describeWindow(w)));
        const QStringList warnings = frame.takeWarnings();
        if (!warnings.isEmpty())
            return fail(roundName + QStringLiteral(" printed warnings:\n  ") +
                        warnings.join(QStringLiteral("\n  ")));
    }
    return true;
}

namespace {

// Whatever opens must show within this, however the backend fares.
constexpr int kShowLimitMs = 1000;
// A screen shows no failure this long after the backend is well again (its retry comes within
// moments; the rest is the load itself, slower under the sanitizers).
constexpr int kRecoverLimitMs = 8000;

QString troubleName(WalkFrame::Trouble trouble) {
    switch (trouble) {
        case WalkFrame::Trouble::hangs: return QStringLiteral("not answering");
        case WalkFrame::Trouble::unavailable: return QStringLiteral("answering 503");
        case WalkFrame::Trouble::none: break;
    }
    return QStringLiteral("well");
}

// What holds input while nothing shows for it: a modal window not on screen, or the window
// disabled. Empty when nothing does.
QString inputHeld(const QWidget* main) {
    // An active modal window that is hidden or has no size still blocks the program, and the user
    // sees only a window that does not react.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && !reallyVisible(modal))
        return QStringLiteral("the unseen modal %1 holds input").arg(describeWindow(modal));
    // A window blocked by a modal dialog still reports itself enabled, so this is about the window
    // having been disabled outright.
    if (!main->isEnabled()) return QStringLiteral("the window is disabled with nothing open");
    return {};
}

// Looks at the class names of the widget and all its parents, so a label nested anywhere inside
// such a bar is recognised without including its header.
bool insideSnackBar(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (QString::fromLatin1(p->metaObject()->className()).contains(QLatin1String("Snack"))) return true;
    return false;
}

// A failure still on show: an error face, or a label saying the server cannot be reached (the
// status strip's offline banner, which follows the health check, and passing messages aside).
QWidget* failureShown(QWidget* main) {
    QList<QWidget*> scopes{main};
    scopes += openWindows(main);
    for (QWidget* scope : scopes) {
        for (QWidget* w : scope->findChildren<QWidget*>()) {
            if (!reallyVisible(w)) continue;
            // The common error face is known by its object name. The labels further down are for
            // screens that word the failure themselves.
            if (w->objectName() == QStringLiteral("stateError")) return w;
            auto* label = qobject_cast<QLabel*>(w);
            if (!label || insideSnackBar(label)) continue;
            const QString text = label->text();
            // These are compared as shown, with the typographic apostrophe of the first two. If a
            // screen's wording changes, its failure is no longer noticed here, so the two have to
            // be changed together.
            if ((text.startsWith(QStringLiteral("Can’t reach the server")) &&
                 !text.contains(QStringLiteral("the app is offline"))) ||
                text.startsWith(QStringLiteral("Couldn’t reach the server")) ||
                text.startsWith(QStringLiteral("Could not reach the server")))
                return w;
        }
    }
    return nullptr;
}

QString describeFailureShown(QWidget* w) {
    QStringList words;
    for (QLabel* l : w->findChildren<QLabel*>())
        if (!l->text().isEmpty()) words << l->text();
    if (auto* l = qobject_cast<QLabel*>(w)) words << l->text();
    QString where;
    // Names the nearest parent that has an object name, to show which screen or card it was.
    // "stateView" is passed over, as it would say no more than that a failure is shown.
    for (QWidget* p = w->parentWidget(); p && where.isEmpty(); p = p->parentWidget())
        if (!p->objectName().isEmpty() && p->objectName() != QStringLiteral("stateView"))
            where = p->objectName();
    return QStringLiteral("\"%1\" (in %2)").arg(words.join(QStringLiteral(" / ")), where);
}

// The backend made well again: what it kept is answered, and every screen must then show no
// failure without anyone pressing Retry.
bool recoversWhenWell(WalkFrame& frame, QString* why) {
    // The order counts: the backend must be well before the wait, as the screens' own retries
    // bring the recovery. Nothing is clicked here, so a screen that needs its Retry button keeps
    // its failure on show and is reported.
    frame.setTrouble(WalkFrame::Trouble::none);
    frame.settle();
    QWidget* main = static_cast<QWidget*>(&frame.window());
    QWidget* failure = nullptr;
    // The pointer is renewed on each poll, so after a timeout it is the failure seen last that
    // gets described.
    if (waitFor([&] { return (failure = failureShown(main)) == nullptr; }, kRecoverLimitMs)) return true;
    *why = QStringLiteral("still shows %1 once the backend is back, until Retry").arg(describeFailureShown(failure));
    return false;
}

}  // namespace

// One visit to the row with the backend in trouble: what the click opens must show within a
// second, can be closed at once, and must leave nothing behind when the backend is well again.
// Whether a sheet or a dialog opened is not compared here; walkRow does that.
bool walkRowInTrouble(WalkFrame& frame, const WalkRow& row, WalkFrame::Trouble trouble, QString* why) {
    const auto fail = [&](const QString& text) {
        // Each failure makes the backend well again first, so the trouble does not spread to the
        // next row.
        frame.setTrouble(WalkFrame::Trouble::none);
        *why = row.name + QStringLiteral(" (backend ") + troubleName(trouble) + QStringLiteral("): ") + text;
        return false;
    };
    WalkContext c{frame, {}};
    if (QString stopped; !reachControl(frame, row, c, &stopped)) return fail(stopped);
    Navigator& nav = frame.navigator();
    QWidget* const main = static_cast<QWidget*>(&frame.window());
    const int startDepth = nav.depth();
    QPointer<QWidget> startPage = nav.current();
    const QList<QWidget*> startList = openWindows(main);
    const QSet<QWidget*> startWindows(startList.cbegin(), startList.cend());
    const bool hangs = trouble == WalkFrame::Trouble::hangs;

    // Set only now, after the way has been walked with a working backend, so the trouble meets the
    // opening itself and not the pages before it.
    frame.setTrouble(trouble);
    {
        const StepWatch watch(frame, QStringLiteral("opening"));
        const bool opened = row.open(c);
        if (!watch.expired().isEmpty()) return fail(watch.expired());
        if (!opened) return fail(c.why);
    }
    const StepWatch watch(frame, QStringLiteral("closing what opened"));
    const auto noneWithin = [&](const QString& what) {
        const QString held = inputHeld(main);
        return fail(QStringLiteral("no %1 showed within a second%2")
                        .arg(what, held.isEmpty() ? QString() : QStringLiteral(", and ") + held));
    };
    if (row.opens == Opens::page) {
        // The page must be on the navigator and also visible with a size, since one that is pushed
        // but waits for its data before showing leaves the user looking at nothing.
        if (!waitFor([&] { return nav.depth() == startDepth + 1 && reallyVisible(nav.current()); }, kShowLimitMs))
            return noneWithin(QStringLiteral("page"));
        const int depth = nav.depth();
        // Each kind of trouble tries one way out, so a row walked with both covers the arrow and
        // Alt+Left without a second round. Dialogs are split in the same manner into Cancel and
        // Escape.
        if (hangs) {
            QWidget* back = backButtonOf(nav.current());
            if (!back) return fail(QStringLiteral("the page has no back arrow"));
            clickWidget(back);
        } else {
            QTest::keyClick(main, Qt::Key_Left, Qt::AltModifier);
        }
        if (!waitFor([&] { return nav.depth() == depth - 1; }))
            return fail(hangs ? QStringLiteral("the back arrow did not go back")
                              : QStringLiteral("Alt+Left did not go back"));
    } else if (row.opens == Opens::menu) {
        QMenu* shown = nullptr;
        if (!waitFor(
                [&] {
                    shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                    return shown != nullptr;
                },
                kShowLimitMs))
            return noneWithin(QStringLiteral("menu"));
        QPointer<QMenu> guard(shown);
        QTest::keyClick(shown, Qt::Key_Escape);
        if (!waitFor([&] { return !guard || !guard->isVisible(); }))
            return fail(QStringLiteral("the menu did not close"));
    } else {
        QDialog* opened = nullptr;
        if (!waitFor(
                [&] {
                    opened = newDialog(startWindows, main);
                    return opened && reallyVisible(opened);
                },
                kShowLimitMs))
            return noneWithin(row.opens == Opens::sheet ? QStringLiteral("sheet") : QStringLiteral("dialog"));
        const QPointer<QDialog> guard(opened);
        // Escape reaches a dialog only when its window is active, so one that shows behind the
        // main window's focus is reported before closing is tried.
        if (!waitFor([&] { return guard && guard->isActiveWindow(); }, kShowLimitMs))
            return fail(QStringLiteral("%1 showed without the focus")
                            .arg(guard ? describeWindow(guard) : QStringLiteral("it")));
        WalkContext inner{frame, {}};
        // The action is left empty because neither of these two ways uses it. With a failing
        // backend an action could not be expected to finish.
        const bool closed = closeOpened(inner, opened, hangs ? Close::cancel : Close::escape, {});
        if (!watch.expired().isEmpty()) return fail(watch.expired());
        if (!closed) return fail((hangs ? QStringLiteral("Cancel: ") : QStringLiteral("Escape: ")) + inner.why);
    }
    // Checked after the closing and before the backend recovers, as the recovery might release
    // what was stuck and hide it.
    if (const QString held = inputHeld(main); !held.isEmpty()) return fail(held);
    for (QWidget* w : openWindows(main))
        if (!startWindows.contains(w)) return fail(QStringLiteral("left %1 open").arg(describeWindow(w)));
    QString notRecovered;
    if (!recoversWhenWell(frame, &notRecovered)) return fail(notRecovered);
    if (!watch.expired().isEmpty()) return fail(watch.expired());
    if (nav.depth() != startDepth || nav.current() != startPage)
        return fail(QStringLiteral("it did not end where it began"));
    // Read last, so warnings printed while late replies arrive for a window already closed are
    // counted too.
    const QStringList warnings = frame.takeWarnings();
    if (!warnings.isEmpty())
        return fail(QStringLiteral("printed warnings:\n  ") + warnings.join(QStringLiteral("\n  ")));
    return true;
}

// The same trial for a whole destination: its screen has to appear within a second although its
// data does not come, and has to load by itself once the backend is well.
bool enterInTrouble(WalkFrame& frame, AppDestination destination, WalkFrame::Trouble trouble, QString* why) {
    const auto fail = [&](const QString& text) {
        frame.setTrouble(WalkFrame::Trouble::none);
        *why = destinationName(destination) + QStringLiteral(" (backend ") + troubleName(trouble) +
               QStringLiteral("): ") + text;
        return false;
    };
    // The destination must be entered anew, and clicking the tile of the screen already shown
    // would not do that. Settings is the waiting place, or the watch list when Settings is itself
    // the one tried.
    const AppDestination elsewhere =
        destination == AppDestination::settings ? AppDestination::watch : AppDestination::settings;
    if (!frame.goTo(elsewhere)) return fail(QStringLiteral("%1 did not open").arg(destinationName(elsewhere)));
    QWidget* main = static_cast<QWidget*>(&frame.window());
    const StepWatch watch(frame, QStringLiteral("entering"));
    // After the other screen has loaded, so that only the destination meets the trouble.
    frame.setTrouble(trouble);
    // Looked for once and only on the rail, without the wait or the drawer that goTo has.
    QWidget* tile = findVisible(main, [&](QWidget* w) {
        return w->objectName() == QStringLiteral("railTile_") + destinationName(destination);
    });
    if (!tile) return fail(QStringLiteral("its rail tile is not shown"));
    clickWidget(tile);
    if (!waitFor([&] { return frame.shownDestination() == destination; }, kShowLimitMs)) {
        const QString held = inputHeld(main);
        return fail(QStringLiteral("it did not show within a second") +
                    (held.isEmpty() ? QString() : QStringLiteral(", and ") + held));
    }
    if (const QString held = inputHeld(main); !held.isEmpty()) return fail(held);
    QString notRecovered;
    if (!recoversWhenWell(frame, &notRecovered)) return fail(notRecovered);
    if (!watch.expired().isEmpty()) return fail(watch.expired());
    const QStringList warnings = frame.takeWarnings();
    if (!warnings.isEmpty())
        return fail(QStringLiteral("printed warnings:\n  ") + warnings.join(QStringLiteral("\n  ")));
    return true;
}

// Enters a destination, leaves it and enters it again while its replies are still on their way,
// which brings answers to a screen the user has already left.
bool reenterWhileLoading(WalkFrame& frame, AppDestination destination, QString* why) {
    const AppDestination elsewhere =
        destination == AppDestination::settings ? AppDestination::watch : AppDestination::settings;
    if (!frame.goTo(elsewhere)) {
        *why = QStringLiteral("%1 did not open").arg(destinationName(elsewhere));
        return false;
    }
    QWidget* main = static_cast<QWidget*>(&frame.window());
    const auto railClick = [&](AppDestination d) {
        QWidget* tile = findVisible(main, [&](QWidget* w) {
            return w->objectName() == QStringLiteral("railTile_") + destinationName(d);
        });
        if (tile) clickWidget(tile);
        // Waits only for the screen to change, not for its load; settling here would let the
        // replies arrive and defeat the purpose.
        return tile != nullptr && waitFor([&] { return frame.shownDestination() == d; });
    };
    const StepWatch watch(frame,
                          destinationName(destination) + QStringLiteral(" left and entered while loading"));
    frame.delayReplies(500);
    // The first click that fails ends the chain, but the lines below still run, so the delay is
    // taken away in either case.
    const bool moved = railClick(destination) && railClick(elsewhere) && railClick(destination);
    frame.delayReplies(0);
    // The replies held back arrive during this wait, some for a screen that is gone. The warnings
    // are read only after it.
    frame.settle();
    if (!watch.expired().isEmpty()) {
        *why = watch.expired();
        return false;
    }
    if (!moved) {
        *why = QStringLiteral("%1 could not be left and entered again").arg(destinationName(destination));
        return false;
    }
    const QStringList warnings = frame.takeWarnings();
    if (!warnings.isEmpty()) {
        *why = destinationName(destination) + QStringLiteral(" printed warnings:\n  ") +
               warnings.join(QStringLiteral("\n  "));
        return false;
    }
    return true;
}

// Does the same for a page pushed above a destination: opened, left by its arrow and opened again
// with each reply half a second late.
bool reenterPageWhileLoading(WalkFrame& frame, AppDestination destination, const Step& path, const Step& open,
                             QString* why) {
    if (!frame.goTo(destination)) {
        *why = QStringLiteral("%1 did not open").arg(destinationName(destination));
        return false;
    }
    WalkContext c{frame, {}};
    {
        const StepWatch watch(frame, QStringLiteral("the way to the page"));
        const bool there = !path || path(c);
        if (!watch.expired().isEmpty()) {
            *why = watch.expired();
            return false;
        }
        if (!there) {
            *why = c.why;
            return false;
        }
    }
    frame.settle();
    const StepWatch watch(frame, QStringLiteral("the page left and opened while loading"));
    Navigator& nav = frame.navigator();
    // Read after the way has been walked, so a page that the path pushed is part of the starting
    // depth and only the page under trial comes on top.
    const int depth = nav.depth();
    frame.delayReplies(500);
    bool ok = open(c) && waitFor([&] { return nav.depth() == depth + 1; });
    if (ok) {
        QWidget* back = backButtonOf(nav.current());
        ok = back != nullptr;
        if (back) clickWidget(back);
        // Each part waits for the navigator to reach the expected depth before the next begins, so
        // that the second opening is not clicked on the page being left.
        ok = ok && waitFor([&] { return nav.depth() == depth; }) && open(c) &&
             waitFor([&] { return nav.depth() == depth + 1; });
    }
    frame.delayReplies(0);
    frame.settle();
    if (!watch.expired().isEmpty()) {
        *why = watch.expired();
        return false;
    }
    if (!ok) {
        *why = QStringLiteral("the page could not be left and opened again: ") + c.why;
        return false;
    }
    const QStringList warnings = frame.takeWarnings();
    if (!warnings.isEmpty()) {
        *why = QStringLiteral("printed warnings:\n  ") + warnings.join(QStringLiteral("\n  "));
        return false;
    }
    // The page is still open from the second visit. goTo leaves it by its arrow, so success also
    // means that the destination could be reached again.
    return frame.goTo(destination);
}

// ---- Steps for the watch and admin walks ----

Step clickRowAt(const QString& viewName, int row, QPoint offsetFromTopRight) {
    // The offset is in pixels, not fractions, because what a card paints at its corner keeps its
    // distance from the edge whatever the width. A negative x goes inwards.
    return [viewName, row, offsetFromTopRight](WalkContext& c) {
        QAbstractItemView* view = nullptr;
        waitFor([&] {
            view = qobject_cast<QAbstractItemView*>(findVisible(c.scope(), [&](QWidget* x) {
                auto* v = qobject_cast<QAbstractItemView*>(x);
                return v && (viewName.isEmpty() || v->objectName() == viewName) && v->model() &&
                       v->model()->rowCount(v->rootIndex()) > row;
            }));
            return view != nullptr;
        });
        if (!view) {
            c.why = QStringLiteral("no visible list %1 with a row %2").arg(viewName).arg(row);
            return false;
        }
        const QModelIndex index = view->model()->index(row, 0, view->rootIndex());
        view->scrollTo(index);
        QCoreApplication::processEvents();
        // A card may reach beyond the viewport; cut to the visible part, its corner is a point
        // that can be clicked.
        const QRect r = view->visualRect(index).intersected(view->viewport()->rect());
        // For a card 900 wide at the viewport's origin, right() is 899, so the offset (-40, 25) is
        // clicked at (859, 25).
        const QPoint at(r.right() + offsetFromTopRight.x(), r.top() + offsetFromTopRight.y());
        QTest::mouseMove(view->viewport(), at);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        return true;
    };
}

// Picks an entry from the menu that is already open, so it has to follow a step that opens one.
// The entry is compared by its whole text, without the mnemonic.
Step choose(const QString& entry) {
    return [entry](WalkContext& c) {
        QMenu* shown = nullptr;
        waitFor([&] {
            shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return shown && shown->isVisible();
        });
        if (!shown) {
            c.why = QStringLiteral("no menu is open to choose \"%1\"").arg(entry);
            return false;
        }
        for (QAction* a : shown->actions()) {
            QString text = withoutMnemonic(a->text()).trimmed();
            if (text.isEmpty()) {
                // A two-line entry shows its title in a label of its own.
                if (auto* wa = qobject_cast<QWidgetAction*>(a); wa && wa->defaultWidget()) {
                    // The entry's text is taken as found when one of its labels equals it. The
                    // second line of such an entry can thus be asked for as well.
                    for (QLabel* l : wa->defaultWidget()->findChildren<QLabel*>())
                        if (withoutMnemonic(l->text()).trimmed() == entry) text = entry;
                }
            }
            if (text != entry) continue;
            if (!a->isEnabled()) {
                c.why = QStringLiteral("the menu entry \"%1\" is disabled").arg(entry);
                // A menu left open would be the scope of whatever runs next, so it is closed
                // before the failure is reported. The same is done when the entry is missing.
                shown->close();
                return false;
            }
            // A menu paints its entries rather than having a widget for each, so the click goes to
            // the menu itself at the middle of the entry's area.
            QTest::mouseClick(shown, Qt::LeftButton, Qt::NoModifier, shown->actionGeometry(a).center());
            return true;
        }
        c.why = QStringLiteral("the open menu has no entry \"%1\"").arg(entry);
        shown->close();
        return false;
    };
}

Step reveal(const Step& toggle, const QString& text) {
    return [toggle, text](WalkContext& c) {
        // Looks once, without waiting: a section already open must not be toggled shut. It belongs
        // after a step that settles, or content still loading would be taken for hidden.
        if (findVisible(c.scope(), [&](QWidget* x) { return matchesText(x, text); })) return true;
        return toggle(c);
    };
}

Step waitShown(const QString& text) {
    return [text](WalkContext& c) {
        // Waits for a control or label without clicking it. It also keeps the next step from
        // acting on the old page while a new one is being built.
        if (waitFor([&] { return findVisible(c.scope(), [&](QWidget* x) { return matchesText(x, text); }); }))
            return true;
        c.why = QStringLiteral("nothing visible shows \"%1\"").arg(text);
        return false;
    };
}

Step rightClick(const QString& text) {
    return [text](WalkContext& c) {
        QWidget* w = nullptr;
        waitFor([&] {
            w = findVisible(c.scope(),
                            [&](QWidget* x) { return x->objectName() == text || matchesText(x, text); });
            return w != nullptr;
        });
        if (!w) {
            c.why = QStringLiteral("no visible control shows \"%1\"").arg(text);
            return false;
        }
        // Scrolling turns the event loop and may delete the control, as in clickWidget. Here the
        // step fails at once rather than looking for it again.
        const QPointer<QWidget> target(w);
        bringIntoView(w);
        if (!target) {
            c.why = QStringLiteral("the control \"%1\" went away").arg(text);
            return false;
        }
        const QPoint at = w->rect().center();
        QTest::mouseMove(w, at);
        // A right click reaches a widget as a context menu request (a test's mouse click does not).
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, w->mapToGlobal(at));
        QApplication::sendEvent(w, &request);
        return true;
    };
}

Step tick(const QString& text, bool on) {
    return [text, on](WalkContext& c) {
        QAbstractButton* box = nullptr;
        waitFor([&] {
            box = qobject_cast<QAbstractButton*>(findVisible(c.scope(), [&](QWidget* x) {
                auto* b = qobject_cast<QAbstractButton*>(x);
                // Only a checkable, enabled button counts, so a label with the same words beside
                // the box is not picked.
                return b && b->isCheckable() && b->isEnabled() &&
                       (x->objectName() == text || matchesText(x, text));
            }));
            return box != nullptr;
        });
        if (!box) {
            c.why = QStringLiteral("no visible check box \"%1\"").arg(text);
            return false;
        }
        const QPointer<QAbstractButton> target(box);
        // Clicked only if the state differs, as a click toggles it. The state is then read back,
        // so a box that refuses the change fails the step.
        if (box->isChecked() != on) clickWidget(box);
        return target && target->isChecked() == on;
    };
}

// ---- Steps for the sales and marketing walks ----

namespace {

// The visible item view named `viewName` with a row `row`, scrolled to it; null (with `why` set)
// when there is none.
QAbstractItemView* walkListWithRow(WalkContext& c, const QString& viewName, int row) {
    // Shared by the steps that click a given row at a pixel position. The name has to match here;
    // unlike in clickRow, an empty one does not stand for any list.
    QAbstractItemView* view = nullptr;
    waitFor([&] {
        view = qobject_cast<QAbstractItemView*>(findVisible(c.scope(), [&](QWidget* x) {
            auto* v = qobject_cast<QAbstractItemView*>(x);
            return v && v->objectName() == viewName && v->model() &&
                   v->model()->rowCount(v->rootIndex()) > row;
        }));
        return view != nullptr;
    });
    if (!view) {
        c.why = QStringLiteral("no visible list %1 with a row %2").arg(viewName).arg(row);
        return nullptr;
    }
    view->scrollTo(view->model()->index(row, 0, view->rootIndex()));
    QCoreApplication::processEvents();
    return view;
}

// Takes viewport coordinates, as visualRect gives them. The move before the click lets a view that
// tracks the hovered row catch up first.
void clickInView(QAbstractItemView* view, QPoint at) {
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

// Pixels from the row's top left corner, for things a delegate paints at a fixed place, such as a
// check box.
Step clickRowPoint(const QString& viewName, int row, QPoint fromTopLeft) {
    return [viewName, row, fromTopLeft](WalkContext& c) {
        QAbstractItemView* view = walkListWithRow(c, viewName, row);
        if (!view) return false;
        const QRect r = view->visualRect(view->model()->index(row, 0, view->rootIndex()));
        clickInView(view, r.topLeft() + fromTopLeft);
        return true;
    };
}

// Takes the first row that `pick` accepts. Since `pick` is called again on each poll for rows
// already seen, it should only read the index.
Step clickRowWhere(const QString& viewName, std::function<bool(const QModelIndex&)> pick, QPointF where) {
    return [viewName, pick, where](WalkContext& c) {
        QAbstractItemView* view = nullptr;
        QModelIndex found;
        waitFor([&] {
            QWidget* w = findVisible(c.scope(), [&](QWidget* x) {
                auto* v = qobject_cast<QAbstractItemView*>(x);
                return v && v->objectName() == viewName && v->model();
            });
            view = qobject_cast<QAbstractItemView*>(w);
            if (!view) return false;
            const int rows = view->model()->rowCount(view->rootIndex());
            // Stops at the first hit and starts again from row 0 on the next poll, so rows that
            // load late, in whatever order, are found.
            for (int i = 0; i < rows && !found.isValid(); ++i) {
                const QModelIndex index = view->model()->index(i, 0, view->rootIndex());
                if (pick(index)) found = index;
            }
            return found.isValid();
        });
        if (!found.isValid()) {
            c.why = QStringLiteral("no visible list %1 with a row of the kind asked for").arg(viewName);
            return false;
        }
        view->scrollTo(found);
        QCoreApplication::processEvents();
        const QRect r = view->visualRect(found);
        clickInView(view,
                    QPoint(r.left() + int(r.width() * where.x()), r.top() + int(r.height() * where.y())));
        return true;
    };
}

Step clickRowEnd(const QString& viewName, int row, int fromRight) {
    return [viewName, row, fromRight](WalkContext& c) {
        QAbstractItemView* view = walkListWithRow(c, viewName, row);
        if (!view) return false;
        const QRect r = view->visualRect(view->model()->index(row, 0, view->rootIndex()));
        // At half the row's height, counted inwards from its right edge: with right() at 1199, a
        // `fromRight` of 84 is clicked at x = 1115.
        clickInView(view, QPoint(r.right() - fromRight, r.center().y()));
        return true;
    };
}

// The index counts from 0, in the order of the object tree. Labels and buttons count alike,
// without the preference for buttons that click has, so a button beside a label of the same words
// is the second match.
Step clickNth(const QString& text, int index) {
    return [text, index](WalkContext& c) {
        const bool clicked = waitFor([&] {
            QList<QWidget*> found;
            QWidget* scope = c.scope();
            for (QWidget* w : scope->findChildren<QWidget*>()) {
                if (reallyVisible(w) && w->window() == scope->window() && w->isEnabled() &&
                    matchesText(w, text))
                    found.append(w);
            }
            // The list is made anew on each poll, so the index refers to the controls there at the
            // moment of the click and no stale pointer is used.
            return found.size() > index && clickWidget(found.at(index));
        });
        if (clicked) return true;
        c.why =
            QStringLiteral("fewer than %1 visible, enabled controls show \"%2\"").arg(index + 1).arg(text);
        return false;
    };
}

Step unlessShown(const QString& text, const Step& step) {
    return [text, step](WalkContext& c) {
        // Looks once, like reveal, but a disabled control does not count as shown. It makes a step
        // that switches something on repeatable: the second time, the sign that it is on is found
        // and the step is skipped.
        if (findVisible(c.scope(), [&](QWidget* x) { return x->isEnabled() && matchesText(x, text); }))
            return true;
        return step(c);
    };
}

Step openMenuOf(const QString& button) {
    return [button](WalkContext& c) {
        // Succeeds as soon as the click is delivered. Whether a menu came up is left to what
        // follows: choose, or the walk's own check.
        if (clickFirst(c, [&](QWidget* x) {
                return x->isEnabled() && (x->objectName() == button || matchesText(x, button));
            }))
            return true;
        c.why = QStringLiteral("no visible, enabled control shows \"%1\"").arg(button);
        return false;
    };
}

// Like menu(), except that the button may be given by its object name as well.
Step menuEntry(const QString& button, const QString& entry) {
    return [button, entry](WalkContext& c) { return openMenuOf(button)(c) && choose(entry)(c); };
}

// ---- Steps for the admin walks ----

Step toAdminPanel(const QString& section, const QString& entry) {
    // The section is opened only if the entry is not visible yet, since a click on an open one
    // could fold it. The section's name is the ending of its object name: "users" looks for
    // "admin_group_users".
    return steps({clickNamed(QStringLiteral("adminPanelTile")),
                  reveal(clickNamed(QStringLiteral("admin_group_") + section), entry)});
}

Step toAdminTool(const QString& section, const QString& entry) {
    return steps({toAdminPanel(section, entry), click(entry)});
}

// ---- Seeded company groups ----

QString walkGroupId(const QString& seedId) {
    // The process id keeps the groups of walks running side by side on one emulator apart. It does
    // not change within a run, so constants built before main() and the ids seeded in start()
    // agree: "seed-a" in process 4321 gives "seed-a-walk4321".
    return seedId + QStringLiteral("-walk") + QString::number(QCoreApplication::applicationPid());
}

void WalkFrame::shootInThemes(const QString& what) const {
    const QString folder = qEnvironmentVariable("KELVANTO_SHOTS_DIR");
    // Without the variable no pictures are taken, so calls can stay in the tests at no cost. The
    // folder must exist, as it is not created here.
    if (folder.isEmpty()) return;
    auto& themes = velmora::VelmoraThemeService::instance();
    const velmora::VelmoraThemeMode was = themes.mode();
    const QList<std::pair<QString, velmora::VelmoraThemeMode>> modes{
        {QStringLiteral("light"), velmora::VelmoraThemeMode::light},
        {QStringLiteral("dark"), velmora::VelmoraThemeMode::dark},
        {QStringLiteral("classic"), velmora::VelmoraThemeMode::classic},
        {QStringLiteral("highContrast"), velmora::VelmoraThemeMode::highContrast}};
    for (const auto& [name, mode] : modes) {
        themes.setMode(mode);
        // The new theme is applied through the event loop, so it needs a turn before the window is
        // grabbed.
        QCoreApplication::processEvents();
        // The data tag keeps pictures from different test rows apart. With `what` as "a page" and
        // the tag "deal, open", the light picture is named "a_page_deal__open_light.png" once
        // spaces and commas are replaced.
        QString file =
            QStringLiteral("%1_%2_%3.png").arg(what, QString::fromLatin1(QTest::currentDataTag()), name);
        file.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char(','), QLatin1Char('_'));
        window().grab().save(QDir(folder).filePath(file));
    }
    // The theme service is shared by the whole process, so the mode found at the start is put back
    // for the steps that follow.
    themes.setMode(was);
}

}  // namespace kelvanto::test
