#pragma once

// What the tests of the unverified-company sheets and the add-company screen share: the company
// page's environment (boxes, fake backend, repositories, a window with a navigator and a snack-bar
// host) and register search replies.
#include "../company_page/company_page_env.h"

#include <QApplication>
#include <QJsonArray>

namespace kelvanto::test {

inline QJsonObject searchHit(const QString& number, const QString& title, const QString& status = {},
                             const QString& address = {}, const QString& created = {}) {
    QJsonObject o{{QStringLiteral("company_number"), number}, {QStringLiteral("title"), title}};
    if (!status.isEmpty()) o.insert(QStringLiteral("company_status"), status);
    if (!address.isEmpty()) o.insert(QStringLiteral("address_snippet"), address);
    if (!created.isEmpty()) o.insert(QStringLiteral("date_of_creation"), created);
    return o;
}

inline QJsonObject searchReply(const QJsonArray& hits) {
    return QJsonObject{{QStringLiteral("items"), hits}};
}

// The first visible top-level widget of type T (sheets and dialogs are windows of their own).
template <typename T>
T* shownWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return t;
    return nullptr;
}

}  // namespace kelvanto::test
