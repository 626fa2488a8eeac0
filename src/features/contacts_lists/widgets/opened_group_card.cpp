#include "features/contacts_lists/widgets/opened_group_card.h"

#include "core/widgets/contact_group_card.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

class RowWidgetRelayout : public QObject {
public:
    explicit RowWidgetRelayout(QAbstractItemView* view) : QObject(view), m_view(view) {
        view->viewport()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::LayoutRequest || m_queued) return false;
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            if (m_view) m_view->doItemsLayout();
        });
        return false;
    }

private:
    QPointer<QAbstractItemView> m_view;
    bool m_queued = false;
};

}  // namespace

QWidget* holdOpenedCard(ContactGroupCard* card, const QString& holderName, QObject* context,
                        std::function<void()> onClose) {
    if (auto* toggle = card->findChild<QToolButton*>(QStringLiteral("contactGroupToggle"))) {
        QObject::disconnect(toggle, &QToolButton::clicked, card, nullptr);
        QObject::connect(toggle, &QToolButton::clicked, context, std::move(onClose));
    }
    return placeOpenedCard(card, holderName);
}

QWidget* placeOpenedCard(ContactGroupCard* card, const QString& holderName) {
    auto* holder = new QWidget;
    holder->setObjectName(holderName);
    holder->setProperty("velmoraTransparent", true);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(card);
    card->show();  // a card moved here from another holder was hidden with the move
    return holder;
}

int openedCardHeight(const ContactGroupCard* card, const QAbstractItemView* view) {
    if (!card || !card->parentWidget() || !view) return 0;
    const QWidget* holder = card->parentWidget();
    const int width = view->viewport()->width();
    const int h = holder->hasHeightForWidth() ? holder->heightForWidth(width) : -1;
    return h > 0 ? h : holder->sizeHint().height();
}

void relayoutWhenRowWidgetsGrow(QAbstractItemView* view) {
    new RowWidgetRelayout(view);
}

}  // namespace kelvanto
