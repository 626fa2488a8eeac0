/*
 * Shows the state of UpdateService: a coloured bar for an optional update, a modal dialog for a
 * forced one, and a badge while a test build runs. UpdateBanner picks between bar and dialog on
 * status and forced changes, while the bar and the dialog follow error and progress themselves.
 * Their buttons call startUpdate(), which returns no result; the outcome comes back through the
 * service's signals, and the handlers reread the service's values. Opening the dialog is queued on
 * the event loop and checks the state again when it runs.
 */
#include "velmora_update_checker/update_banner.h"

#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_update_checker/update_service.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {
const QColor kOfferBlue(0xFF1565C0u);
const QColor kErrorRed(0xFFC62828u);

// Runs the update; its outcome arrives through the service's values.
void startUpdate() {
    // The service pointer is a parameter so that it lives in the coroutine frame, not in the
    // temporary lambda. The returned task is dropped, and the coroutine carries on without it.
    [](UpdateService* s) -> QCoro::Task<void> { co_await s->performUpdate(); }(&UpdateService::instance());
}
}  // namespace

// Rounds to the nearest whole percent: 0.426 gives "43%", and 0.996 already gives "100%".
QString progressPercent(double fraction) {
    return QString::number(std::lround(fraction * 100.0)) + QLatin1Char('%');
}

ProgressRing::ProgressRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
}

void ProgressRing::setValue(double fraction) {
    m_value = std::clamp(fraction, 0.0, 1.0);
    update();
}

void ProgressRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide and reaches 1 beyond the path, so the inset keeps the ring from being cut
    // at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(2, 2, -2, -2);
    QColor track(Qt::white);
    track.setAlphaF(0.35f);
    p.setPen(QPen(track, 2));
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock. Starting
    // at 90 * 16 puts the start at the top, and the negative span runs clockwise: 0.25 gives
    // -1440, a quarter turn.
    p.drawArc(r, 90 * 16, -int(std::lround(m_value * 360 * 16)));
}

BannerBar::BannerBar(UpdateStatus status, QWidget* parent) : QFrame(parent), m_status(status) {
    setObjectName(QStringLiteral("updateBannerBar"));
    setAttribute(Qt::WA_StyledBackground);
    // One height whether it shows the button or the progress, so the page below does not jump.
    setMinimumHeight(48);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(12);
    m_icon = new IconLabel(QStringLiteral("system_update"), 18, ColorRole::onPrimary, this);
    m_icon->setColor(Qt::white);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("updateBannerMessage"));
    // The message can be error text from the service; plain text stops QLabel from reading markup
    // in it.
    m_message->setTextFormat(Qt::PlainText);
    m_message->setWordWrap(true);
    m_message->setStyleSheet(QStringLiteral("color: white; font-size: 14px; background: transparent;"));
    row->addWidget(m_message, 1);
    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("updateBannerAction"));
    m_action->setCursor(Qt::PointingHandCursor);
    m_action->setFlat(true);
    m_action->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; font-size: 14px; font-weight: bold; background: transparent;"
        " border: none; padding: 6px 12px; border-radius: 4px; }"
        "QPushButton:hover { background: rgba(255,255,255,0.12); }"
        "QPushButton:focus { background: rgba(255,255,255,0.18); }"));
    connect(m_action, &QPushButton::clicked, this, [] { startUpdate(); });
    row->addWidget(m_action, 0, Qt::AlignVCenter);
    m_progress = new QWidget(this);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 8, 0);
    progressRow->setSpacing(8);
    m_ring = new ProgressRing(m_progress);
    m_percent = new QLabel(m_progress);
    m_percent->setObjectName(QStringLiteral("updateBannerPercent"));
    m_percent->setTextFormat(Qt::PlainText);
    m_percent->setStyleSheet(QStringLiteral("color: white; font-size: 13px; background: transparent;"));
    progressRow->addWidget(m_ring);
    progressRow->addWidget(m_percent);
    row->addWidget(m_progress, 0, Qt::AlignVCenter);

    UpdateService& updates = UpdateService::instance();
    // The status is fixed for a bar's lifetime, since UpdateBanner makes a new bar when it
    // changes. Progress goes to showProgress() alone, which spares resetting the style sheet at
    // each step.
    connect(&updates, &UpdateService::errorChanged, this, &BannerBar::rebuild);
    connect(&updates, &UpdateService::progressChanged, this, &BannerBar::showProgress);
    rebuild();
}

// An error wins over the offer and turns the button into Retry, which starts the same update. With
// no error and a status other than windowsUpdate, the message is empty and the bar hides.
void BannerBar::rebuild() {
    const std::optional<QString> error = UpdateService::instance().error();
    m_showsError = error.has_value();
    QString message;
    if (error)
        message = *error;
    else if (m_status == UpdateStatus::windowsUpdate)
        message = QStringLiteral("A new version is available to install.");
    setVisible(!message.isEmpty());
    m_message->setText(message);
    m_icon->setIconName(m_showsError ? QStringLiteral("error") : QStringLiteral("system_update"));
    // The id selector keeps the background on the bar itself; a bare rule would pass to the child
    // widgets too.
    setStyleSheet(QStringLiteral("#updateBannerBar { background: %1; }")
                      .arg((m_showsError ? kErrorRed : kOfferBlue).name()));
    m_action->setText(m_showsError ? QStringLiteral("Retry") : QStringLiteral("Update"));
    showProgress();
}

// Shows either the button or the progress. While a progress value exists the button is hidden, so
// a second update cannot be clicked from here.
void BannerBar::showProgress() {
    const std::optional<double> progress = UpdateService::instance().progress();
    m_action->setVisible(!progress);
    m_progress->setVisible(progress.has_value());
    if (progress) {
        m_ring->setValue(*progress);
        m_percent->setText(progressPercent(*progress));
    }
}

// CustomizeWindowHint with just the title hint asks for a title bar without a close button.
ForcedUpdateDialog::ForcedUpdateDialog(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("forcedUpdateDialog"));
    setWindowTitle(QStringLiteral("Update required"));
    setModal(true);
    setMinimumWidth(360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 20);
    column->setSpacing(16);
    auto* title = makeLabel(QStringLiteral("Update required"), TextStyle::titleLarge, "onSurface", this);
    title->setObjectName(QStringLiteral("forcedUpdateTitle"));
    column->addWidget(title);
    auto* text = makeLabel(QStringLiteral("This version is no longer supported. Please update to continue."),
                           TextStyle::bodyMedium, "onSurfaceVariant", this);
    text->setWordWrap(true);
    column->addWidget(text);
    // Why the last attempt failed, so a forced update that keeps failing says so.
    m_error = makeLabel(QString(), TextStyle::bodyMedium, "error", this);
    m_error->setObjectName(QStringLiteral("forcedUpdateError"));
    m_error->setWordWrap(true);
    column->addWidget(m_error);
    auto* actions = new QHBoxLayout();
    actions->addStretch(1);
    m_update = makeButton(QStringLiteral("Update"), ButtonKind::filled, {}, this);
    m_update->setObjectName(QStringLiteral("forcedUpdateButton"));
    connect(m_update, &QPushButton::clicked, this, [] { startUpdate(); });
    m_downloading = makeLabel(QString(), TextStyle::labelLarge, "primary", this);
    m_downloading->setObjectName(QStringLiteral("forcedUpdateDownloading"));
    actions->addWidget(m_update);
    actions->addWidget(m_downloading);
    column->addLayout(actions);

    UpdateService& updates = UpdateService::instance();
    connect(&updates, &UpdateService::progressChanged, this, &ForcedUpdateDialog::refresh);
    connect(&updates, &UpdateService::errorChanged, this, &ForcedUpdateDialog::refresh);
    refresh();
}

// Progress swaps the button for the download text. The error label is hidden while there is no
// error, so it takes no room in the layout.
void ForcedUpdateDialog::refresh() {
    const UpdateService& updates = UpdateService::instance();
    const std::optional<double> progress = updates.progress();
    m_update->setVisible(!progress);
    m_downloading->setVisible(progress.has_value());
    if (progress) m_downloading->setText(QStringLiteral("Downloading… ") + progressPercent(*progress));
    m_error->setText(updates.error().value_or(QString()));
    m_error->setVisible(updates.error().has_value());
}

void ForcedUpdateDialog::closeEvent(QCloseEvent* event) {
    // Only the program's own shutdown closes it. Any other close (Alt+F4, logging off) would
    // reveal the unsupported program behind it, so that ends the program in order instead.
    UpdateService& updates = UpdateService::instance();
    // An ignored close leaves the dialog up after the exit is requested; once isExiting() is true
    // the close is accepted, and WA_DeleteOnClose, set by UpdateBanner, deletes the dialog.
    if (!updates.isExiting()) {
        event->ignore();
        updates.requestOrderlyExit();
        return;
    }
    event->accept();
}

UpdateBanner::UpdateBanner(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("updateBanner"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    UpdateService& updates = UpdateService::instance();
    connect(&updates, &UpdateService::statusChanged, this, &UpdateBanner::refresh);
    connect(&updates, &UpdateService::forcedChanged, this, &UpdateBanner::refresh);
    connect(&updates, &UpdateService::setupNoticeChanged, this, &UpdateBanner::maybeShowSetupNotice);
    refresh();
}

void UpdateBanner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A notice that came before the window was up shows once it is.
    QTimer::singleShot(0, this, &UpdateBanner::maybeShowSetupNotice);
}

void UpdateBanner::maybeShowSetupNotice() {
    UpdateService& updates = UpdateService::instance();
    const QString notice = updates.setupNotice();
    // Returning early leaves the notice with the service, so the next show event tries again.
    if (notice.isEmpty() || !isVisible()) return;
    // Marked as told only once a window's message host has shown it.
    if (showSnack(this, notice)) updates.markSetupNoticeShown();
}

void UpdateBanner::refresh() {
    const UpdateService& updates = UpdateService::instance();
    const UpdateStatus status = updates.status();
    const bool wantBar = status != UpdateStatus::upToDate && !updates.forced();
    if (m_bar) {
        // Deleting the bar also removes it from the layout and ends its service connections. The
        // pointer is cleared because wantBar may be false, and the next refresh() tests it.
        delete m_bar;
        m_bar = nullptr;
    }
    if (wantBar) {
        // The new bar reads error and progress in its constructor, so replacing it during a
        // download keeps the percentage on show.
        m_bar = new BannerBar(status, this);
        layout()->addWidget(m_bar);
    }
    if (status != UpdateStatus::upToDate && updates.forced())
        QTimer::singleShot(0, this, &UpdateBanner::maybeShowForcedDialog);
}

void UpdateBanner::maybeShowForcedDialog() {
    // The open mark keeps it to one dialog however often the banner is rebuilt.
    if (m_dialogOpen || !isVisible()) return;
    const UpdateService& updates = UpdateService::instance();
    if (updates.status() == UpdateStatus::upToDate || !updates.forced()) return;
    m_dialogOpen = true;
    m_dialog = new ForcedUpdateDialog(window());
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The mark is cleared when the dialog object is gone, so a later refresh() can open a new one
    // if the update is still forced. With the banner as context, the lambda is disconnected if the
    // banner goes first.
    connect(m_dialog, &QObject::destroyed, this, [this] { m_dialogOpen = false; });
    // open() returns at once, unlike exec(), so no nested event loop runs here.
    m_dialog->open();
}

TestBuildBadge::TestBuildBadge(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("testBuildBadge"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_label = new QLabel(QStringLiteral("TEST BUILD"), this);
    m_label->setObjectName(QStringLiteral("testBuildBadgeLabel"));
    m_label->setTextFormat(Qt::PlainText);
    QFont font = m_label->font();
    font.setPixelSize(11);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
    m_label->setFont(font);
    m_label->setStyleSheet(
        QStringLiteral("QLabel { color: white; background: #B45309; border: 1px solid #F59E0B;"
                       " border-radius: 6px; padding: 3px 8px; }"));
    row->addWidget(m_label, 0, Qt::AlignLeft);
    UpdateService& updates = UpdateService::instance();
    const auto follow = [this] {
        // A badge without a parent is left alone while a test build runs, and appears with the
        // host that takes it. Hiding is applied either way, so showing the host does not bring up
        // an unneeded badge.
        const bool running = UpdateService::instance().runningTestBuild();
        // Never shown as a window of its own before a host has taken it.
        if (parentWidget() || !running) setVisible(running);
    };
    connect(&updates, &UpdateService::runningTestBuildChanged, this, follow);
    follow();
}

}  // namespace velmora

#include "moc_update_banner.cpp"
