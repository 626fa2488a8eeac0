#include "velmora_design/dialog_frame.h"

#include "velmora_design/bottom_sheet.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>

namespace velmora {

namespace {

const QString kScrimName = QStringLiteral("velmoraDialogScrim");

// A window's first size is worked out for its preferred width, before its largest width applies:
// wrapped text then takes more lines than the height allows and loses its first and last lines.
// The height is worked out again for the width the dialog really has.
void growDialogToItsText(QDialog* dialog) {
    QLayout* layout = dialog->layout();
    if (!layout || !layout->hasHeightForWidth()) return;
    layout->activate();
    const int needed = qMin(layout->totalHeightForWidth(dialog->width()), dialog->maximumHeight());
    if (needed > dialog->height()) dialog->resize(dialog->width(), needed);
}

// What a dialog may take in height: the window it opens over, less a margin above and below (the
// screen's free area for a dialog without one).
int roomFor(const QDialog* dialog) {
    constexpr int kMargin = 24;
    const QWidget* under = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (under && under->isVisible()) return under->height() - 2 * kMargin;
    const QScreen* screen = dialog->screen();
    return screen ? screen->availableGeometry().height() - 2 * kMargin : QWIDGETSIZE_MAX;
}

// A dialog taller than its room is cut down to it (as far as its layout lets it: a DialogBody
// gives way). Opening, it is placed by the dialog itself, after this, for the size it now has.
// Once shown it keeps its top, so what is under the pointer stays there, and moves up only as far
// as its new height needs.
void capDialogToWindow(QDialog* dialog, bool opening) {
    const int room = qMax(roomFor(dialog), dialog->minimumHeight());
    if (dialog->height() > room) dialog->resize(dialog->width(), room);
    // A move here would also stop the dialog centring itself over its window as it shows.
    const QWidget* under = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
    if (opening || !dialog->isVisible() || !under || !under->isVisible()) return;
    const QRect area(under->mapToGlobal(QPoint(0, 0)), under->size());
    QRect frame = dialog->frameGeometry();
    if (frame.bottom() > area.bottom()) frame.moveBottom(area.bottom());
    if (frame.top() < area.top()) frame.moveTop(area.top());
    if (frame.topLeft() != dialog->frameGeometry().topLeft()) dialog->move(frame.topLeft());
}

// Gives each modal dialog that opens over a window a scrim on that window.
class DialogWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Show) return false;
        auto* dialog = qobject_cast<QDialog*>(watched);
        // The bottom sheet dims the window itself.
        if (!dialog || !dialog->isWindow() || qobject_cast<BottomSheet*>(dialog)) return false;
        growDialogToItsText(dialog);
        capDialogToWindow(dialog, true);
        if (!dialog->isModal() && dialog->windowModality() == Qt::NonModal) return false;
        QWidget* window = dialog->parentWidget() ? dialog->parentWidget()->window() : nullptr;
        if (!window || !window->isVisible()) return false;
        for (DialogScrim* existing :
             window->findChildren<DialogScrim*>(kScrimName, Qt::FindDirectChildrenOnly))
            if (existing->property("velmoraDialog").value<QObject*>() == dialog) return false;
        new DialogScrim(dialog, window);
        return false;
    }
};

}  // namespace

DialogBody::DialogBody(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setObjectName(QStringLiteral("velmoraDialogBody"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // The content sits on the dialog's own surface (a scroll area fills its widget's background).
    content->setAutoFillBackground(false);
    content->installEventFilter(this);
}

bool DialogBody::eventFilter(QObject* watched, QEvent* event) {
    // The content laid out anew (a part shown or hidden): the dialog's layout asks again.
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
}

int DialogBody::contentHeight() const {
    const QWidget* content = widget();
    if (!content) return 0;
    // Until it is laid out, the viewport's width is a placeholder: the content's own width then.
    const int width = isVisible() ? viewport()->width() : content->sizeHint().width();
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

QSize DialogBody::sizeHint() const {
    // Its content's whole height, where a plain scroll area stops at some twenty lines; and room
    // for the scroll bar beside it, so nothing is cut when the body does scroll.
    const QWidget* content = widget();
    const int contentWidth = content ? qMax(content->sizeHint().width(), content->minimumWidth()) : 0;
    const int width = contentWidth + verticalScrollBar()->sizeHint().width();
    return {width, contentHeight()};
}

QSize DialogBody::minimumSizeHint() const {
    // When the window is short it gives way down to a few lines and scrolls.
    constexpr int kFewLines = 120;
    return {sizeHint().width(), qMin(kFewLines, contentHeight())};
}

void fitDialogToWindow(QDialog* dialog) {
    if (!dialog) return;
    // A part of a body just shown or hidden has not yet told the dialog's layout.
    for (DialogBody* body : dialog->findChildren<DialogBody*>()) body->updateGeometry();
    if (QLayout* layout = dialog->layout()) layout->activate();
    QSize size = dialog->sizeHint().expandedTo(dialog->minimumSizeHint()).boundedTo(dialog->maximumSize());
    if (dialog->layout() && dialog->layout()->hasHeightForWidth())
        size.setHeight(qMin(dialog->layout()->totalHeightForWidth(size.width()), dialog->maximumHeight()));
    dialog->resize(size);
    capDialogToWindow(dialog, false);
}

DialogScrim::DialogScrim(QDialog* dialog, QWidget* window) : QWidget(window), m_window(window) {
    setObjectName(kScrimName);
    setProperty("velmoraDialog", QVariant::fromValue<QObject*>(dialog));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(window->rect());
    raise();
    show();
    window->installEventFilter(this);
    dialog->installEventFilter(this);
    // Gone with the dialog, however it ends: hidden, finished or deleted.
    connect(dialog, &QObject::destroyed, this, &QObject::deleteLater);
}

void DialogScrim::installForApplication() {
    static QPointer<DialogWatcher> watcher;
    if (watcher || !qApp) return;
    watcher = new DialogWatcher(qApp);
    qApp->installEventFilter(watcher);
}

DialogScrim* DialogScrim::on(const QWidget* window) {
    if (!window) return nullptr;
    const auto scrims = window->findChildren<DialogScrim*>(kScrimName, Qt::FindDirectChildrenOnly);
    return scrims.isEmpty() ? nullptr : scrims.last();
}

void DialogScrim::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), VelmoraThemes::current().scrim);
}

bool DialogScrim::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
    } else if (watched != m_window && event->type() == QEvent::Hide) {
        hide();
        watched->removeEventFilter(this);
        deleteLater();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velmora

#include "moc_dialog_frame.cpp"
