#pragma once

#include "platform/box_store/box_store.h"

#include <QVariantMap>

namespace kelvanto {

// The eight named boxes of the local store, opened once at start-up and kept open.
class HiveBoxes {
public:
    static const QStringList& names();  // "watchlist", "companies", … in start-up order
    // Opens every box in `store`; throws BoxStoreError with a clear message when one cannot be opened.
    static void openAll(BoxStore& store);
    static bool isOpen();
    // Tests: forget the boxes (the store that owns them closes them).
    static void reset();

    static Box& watchlistBox();
    static Box& companiesBox();
    static Box& documentsBox();
    static Box& parsedAccountsBox();
    static Box& importResultsBox();
    static Box& groupsBox();
    static Box& hunterContactsBox();
    static Box& linkPreviewsBox();
};

// Every map read from a box passes through here before its fields are read: keys become texts.
QVariantMap asStringKeyedMap(const QVariant& stored);

}  // namespace kelvanto
