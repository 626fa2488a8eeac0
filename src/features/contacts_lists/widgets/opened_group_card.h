#pragma once

#include <QString>

#include <functional>

class QAbstractItemView;
class QObject;
class QWidget;

namespace kelvanto {

class ContactGroupCard;

// A group card opened over a painted row of a list view: the returned holder (named `holderName`)
// is the row's index widget. The card's chevron calls `onClose` instead of folding its body, so the
// row goes back to a painted one.
QWidget* holdOpenedCard(ContactGroupCard* card, const QString& holderName, QObject* context,
                        std::function<void()> onClose);
// A new holder for a card already wired by holdOpenedCard, which a model reset took off its row.
QWidget* placeOpenedCard(ContactGroupCard* card, const QString& holderName);

// The height the row needs for an opened card at the view's width; 0 without a placed card.
int openedCardHeight(const ContactGroupCard* card, const QAbstractItemView* view);

// A card placed over a row can grow later (engagement chips fill in as their figures arrive), but a
// list view never asks its index widgets for their size again: lay the rows out anew, once per
// turn, whenever one of them asks for more room.
void relayoutWhenRowWidgetsGrow(QAbstractItemView* view);

}  // namespace kelvanto
