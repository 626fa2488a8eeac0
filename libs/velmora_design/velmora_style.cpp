#include "velmora_design/velmora_style.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTemporaryDir>

namespace velmora {

namespace {
// Drawn at twice the size it is shown at, so it stays sharp on high-density screens too.
constexpr int kSide = 24;

void paintChevron(QImage& image, const QColor& color) {
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = 14.0;
    const qreal h = 7.5;
    const QPointF c(kSide / 2.0, kSide / 2.0);
    QPainterPath path;
    path.moveTo(c.x() - w / 2, c.y() - h / 2);
    path.lineTo(c.x(), c.y() + h / 2);
    path.lineTo(c.x() + w / 2, c.y() - h / 2);
    p.setPen(QPen(color, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}
class ComboListLook : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Polish && watched->isWidgetType())
            if (auto* combo = qobject_cast<QComboBox*>(watched)) {
                const QByteArray painter = combo->itemDelegate()->metaObject()->className();
                if (painter == "QComboBoxDelegate" || painter == "QComboMenuDelegate")
                    combo->setItemDelegate(new QStyledItemDelegate(combo));
            }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void installComboListLook() {
    static QPointer<ComboListLook> look;
    if (look || !qApp) return;
    look = new ComboListLook(qApp);
    qApp->installEventFilter(look);
}

QString chevronImageFile(const QColor& color) {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kelvanto-style-XXXXXX"));
    if (!folder.isValid()) return {};
    const QString path =
        folder.filePath(QStringLiteral("chevron-%1.png").arg(color.rgba(), 8, 16, QLatin1Char('0')));
    if (QFileInfo::exists(path)) return path;
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    paintChevron(image, color);
    return image.save(path, "PNG") ? path : QString();
}

}  // namespace velmora
