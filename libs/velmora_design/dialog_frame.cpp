#include "velmora_design/dialog_frame.h"

#include "velmora_design/bottom_sheet.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPointer>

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
