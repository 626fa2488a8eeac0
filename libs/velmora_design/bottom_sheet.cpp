#include "velmora_design/bottom_sheet.h"

#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace velmora {

BottomSheet::BottomSheet(QWidget* context)
    : QDialog(context ? context->window() : nullptr, Qt::Dialog | Qt::FramelessWindowHint),
      m_window(context ? context->window() : nullptr) {
    setObjectName(QStringLiteral("velmoraBottomSheet"));
    setModal(true);
    // Deleted on the next turn of the event loop, not on close: a coroutine waiting for finished()
    // resumes from a queued call, which a dialog deleted on close would drop.
    connect(this, &QDialog::finished, this, [this] {
        if (m_deleteWhenFinished) QTimer::singleShot(0, this, &QObject::deleteLater);
    });

    m_panel = new QFrame(this);
    m_panel->setObjectName(QStringLiteral("velmoraSheetPanel"));
    m_panel->setAttribute(Qt::WA_StyledBackground);
    m_panelLayout = new QVBoxLayout(m_panel);
    m_panelLayout->setContentsMargins(0, 0, 0, 0);
    m_panelLayout->setSpacing(0);

    auto* handleRow = new QHBoxLayout();
    handleRow->setContentsMargins(0, 10, 0, 6);
    auto* handle = new QFrame(m_panel);
    handle->setObjectName(QStringLiteral("velmoraSheetHandle"));
    handle->setAttribute(Qt::WA_StyledBackground);
    handleRow->addStretch();
    handleRow->addWidget(handle);
    handleRow->addStretch();
    m_panelLayout->addLayout(handleRow);

    m_progress = new LinearProgress(m_panel);
    m_progress->setObjectName(QStringLiteral("velmoraSheetProgress"));
    m_progress->setRange(0, 0);
    m_progress->hide();
    m_panelLayout->addWidget(m_progress);

    m_scroll = new QScrollArea(m_panel);
    m_scroll->setObjectName(QStringLiteral("velmoraSheetScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_panelLayout->addWidget(m_scroll, 1);

    if (m_window) m_window->installEventFilter(this);
}

void BottomSheet::setContent(QWidget* content) {
    if (m_content) m_content->deleteLater();
    m_content = content;
    // A sheet sized by its content follows it as it changes (a loaded list, a shown error).
    content->installEventFilter(this);
    content->setAttribute(Qt::WA_StyledBackground, false);
    content->setAutoFillBackground(false);
    m_scroll->setWidget(content);
    m_scroll->viewport()->setAutoFillBackground(false);
    if (isVisible()) layoutPanel();
}

void BottomSheet::setBusy(bool busy) {
    m_busy = busy;
    m_progress->setVisible(busy);
    // The strip takes room above the content: fitted again, with it.
    if (isVisible()) layoutPanel();
}

void BottomSheet::reject() {
    if (!isDismissible()) return;
    QDialog::reject();
}

void BottomSheet::showEvent(QShowEvent* event) {
    fitToWindow();
    QDialog::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    firstShown();
}

void BottomSheet::fitToWindow() {
    if (m_window) {
        // The window behind is shown dimmed: a snapshot keeps this working without a compositor.
        m_backdrop = m_window->grab();
        setGeometry(m_window->geometry());
    } else {
        resize(kMaxWidth, 480);
    }
    layoutPanel();
}

BottomSheet::Fit BottomSheet::fit() const {
    Fit f;
    f.width = qMin(width(), kMaxWidth);
    if (m_content) {
        f.content = m_content->hasHeightForWidth() ? m_content->heightForWidth(f.width)
                                                   : m_content->sizeHint().height();
        if (f.content <= 0) f.content = m_content->sizeHint().height();
    }
    const int chrome = 20 + (m_progress->isVisible() ? m_progress->sizeHint().height() : 0);
    f.content += chrome;
    f.height = m_window ? qMin(qRound(height() * m_maxFraction), f.content) : height();
    if (m_fraction > 0) f.height = qRound(height() * m_fraction);
    return f;
}

void BottomSheet::applyScrollBarPolicy(const Fit& f) {
    // Content that fits the sheet's height never shows a bar, also not for the turn in which it has
    // grown and the sheet has not yet: the scroll area would show one for that turn. Content taller
    // than the sheet can be keeps its bar.
    const Qt::ScrollBarPolicy policy = f.content > f.height ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    if (m_scroll->verticalScrollBarPolicy() != policy) m_scroll->setVerticalScrollBarPolicy(policy);
}

void BottomSheet::layoutPanel() {
    const Fit f = fit();
    // The bar first: with it off, the scroll area lays the content out at the sheet's full width.
    applyScrollBarPolicy(f);
    m_panel->setGeometry((width() - f.width) / 2, height() - f.height, f.width, f.height);
}

void BottomSheet::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutPanel();
}

void BottomSheet::paintEvent(QPaintEvent*) {
    QPainter p(this);
    if (!m_backdrop.isNull()) {
        p.drawPixmap(rect(), m_backdrop);
        p.fillRect(rect(), VelmoraThemes::current().scrim);
    } else {
        p.fillRect(rect(), palette().color(QPalette::Window));
    }
}

void BottomSheet::setResizable(double initial, double max) {
    m_maxFraction = max;
    m_fraction = qBound(0.0, initial, max);
    if (isVisible()) layoutPanel();
}

void BottomSheet::setMaxHeightFraction(double max) {
    m_maxFraction = max;
    if (m_fraction > max) m_fraction = max;
    if (isVisible()) layoutPanel();
}

void BottomSheet::mousePressEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (!m_panel->geometry().contains(at)) {
        reject();
        return;
    }
    // The handle strip at the top of every sheet drags its height; a sheet sized by its content
    // keeps the height it had as the drag starts.
    if (at.y() < m_panel->geometry().top() + kHandleStrip && height() > 0) {
        if (m_fraction <= 0) m_fraction = double(m_panel->height()) / height();
        m_dragging = true;
        return;
    }
    QDialog::mousePressEvent(event);
}

void BottomSheet::mouseMoveEvent(QMouseEvent* event) {
    if (m_dragging && height() > 0) {
        const double fraction = double(height() - event->position().y()) / height();
        m_fraction = qBound(qMin(kMinDragFraction, m_maxFraction), fraction, m_maxFraction);
        layoutPanel();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void BottomSheet::mouseReleaseEvent(QMouseEvent* event) {
    m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

bool BottomSheet::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_content && event->type() == QEvent::LayoutRequest && isVisible()) {
        // The bar's policy at once, before the scroll area lays out the changed content; the
        // sheet's height on the next turn, once the content has settled.
        applyScrollBarPolicy(fit());
        if (m_fraction <= 0 && !m_relayoutQueued) {
            m_relayoutQueued = true;
            QTimer::singleShot(0, this, [this] {
                m_relayoutQueued = false;
                if (isVisible()) layoutPanel();
            });
        }
    }
    if (watched == m_window && isVisible() &&
        (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        fitToWindow();
    return QDialog::eventFilter(watched, event);
}

}  // namespace velmora

#include "moc_bottom_sheet.cpp"
