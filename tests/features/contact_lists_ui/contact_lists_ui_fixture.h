#pragma once

// The backend of the contact-lists screens' tests: four lists (one a system list, one bound to an
// unsubscribe group, one with a description), their members, and a window with a navigator and a
// snack-bar host to show the screens in.

#include "core/nav/navigator.h"
#include "fake_backend.h"
#include "strict_repository_test.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto::test {

inline QJsonObject listsReply() {
    return json(R"({"lists": [
        {"listId": 100, "name": "All contacts", "count": 6, "system": true},
        {"listId": 1, "name": "Spring mailshot", "description": "Q2 campaign", "count": 1},
        {"listId": 2, "name": "Directors", "count": 5, "unsubGroupId": 7, "unsubGroupName": "Newsletter"},
        {"listId": 3, "name": "Trade show", "count": 0}]})")
        .toObject();
}

// Five members of "Directors": Acme's two are not next to each other, one has no names, one
// company has no name.
inline QJsonObject directorsReply() {
    return json(R"({"members": [
        {"companyNumber": "SC100", "companyName": "Acme Ltd", "email": "ann@acme.co", "firstName": "Ann",
         "lastName": "Archer", "position": "Director", "validated": true},
        {"companyNumber": "01234567", "email": "cy@nameless.co", "firstName": "Cy", "position": "Buyer"},
        {"companyNumber": "SC100", "companyName": "Acme Ltd", "email": "bob@acme.co", "firstName": "Bob",
         "targetProspect": true},
        {"companyNumber": "SC100", "companyName": "Acme Ltd", "email": "nobody@acme.co"},
        {"companyNumber": "SC200", "companyName": "Bolt plc", "email": "dee@bolt.co", "firstName": "Dee",
         "position": "Plumber"}]})")
        .toObject();
}

inline void serveContactLists(FakeBackend& backend) {
    backend.onJson("GET", QStringLiteral("/contact-lists"), listsReply());
    backend.onJson("POST", QStringLiteral("/contact-lists"), json(R"({"listId": 42})"));
    backend.onJson("PUT", QStringLiteral("/contact-lists/*"), QJsonObject{});
    backend.onJson("DELETE", QStringLiteral("/contact-lists/*"), QJsonObject{});
    backend.onJson("GET", QStringLiteral("/contact-lists/*/members"), json(R"({"members": []})"));
    backend.onJson("GET", QStringLiteral("/contact-lists/2/members"), directorsReply());
    backend.onJson("GET", QStringLiteral("/contact-lists/100/members"), directorsReply());
    backend.onJson("POST", QStringLiteral("/contact-lists/*/members"), QJsonObject{});
    backend.onJson("DELETE", QStringLiteral("/contact-lists/*/members"), QJsonObject{});
    backend.onJson("POST", QStringLiteral("/contact-lists/*/members/bulk-remove"), QJsonObject{});
    backend.onJson("PUT", QStringLiteral("/contact-lists/*/unsub-group"), QJsonObject{});
    backend.onJson("GET", QStringLiteral("/contact-lists/unsub-groups"),
                   json(R"({"groups": [{"groupId": 7, "name": "Newsletter", "unsubCount": 12},
                                       {"groupId": 8, "name": "Events", "unsubCount": 0, "active": false}]})"));
    backend.onJson("GET", QStringLiteral("/contact-lists/company-contacts"), json(R"({"companies": []})"));
}

// A window holding a navigator, with every snack bar it shows recorded.
struct ScreenWindow {
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;
    QStringList snacks;

    void open(QWidget* first) {
        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        column->addWidget(nav);
        auto* host = velmora::SnackBarHost::install(window.get());
        QObject::connect(host, &velmora::SnackBarHost::messageShown, host,
                         [this](const QString& t) { snacks.append(t); });
        nav->push(first);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qFatal("no window");
    }
    void close() {
        window.reset();
        nav = nullptr;
        snacks.clear();
    }
};

// The visible top-level widget of type T with that object name, or null.
template <typename T>
T* shownTopLevel(const QString& objectName) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t && t->objectName() == objectName && t->isVisible()) return t;
    return nullptr;
}

}  // namespace kelvanto::test
