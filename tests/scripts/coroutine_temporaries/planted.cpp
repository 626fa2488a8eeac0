// Planted examples for scripts/check-coroutine-temporaries.py: every line marked "unsafe" must be
// reported, and no other. Never compiled.
#include "planted.h"

namespace planted {

// Both members have destructors, so a Deps temporary alive across a suspension still has cleanup
// to run afterwards.
struct Deps {
    QString name;
    QPointer<QObject> owner;
};

// Each marked statement puts a co_await in one full expression with a braced object, a lambda
// capturing by value or a conditional that makes a temporary.
QCoro::Task<void> unsafeForms(QObject* owner, QString name, bool ok) {
    co_await open(Deps{name, owner});                                               // unsafe
    co_await open(Deps{.name = name});                                              // unsafe
    co_await open(Deps{});                                                          // unsafe
    const bool created = co_await showSheet(owner, Deps{name, owner}, name);        // unsafe
    co_await repo.get(path, ApiQuery{});                                            // unsafe
    const Deps named{name, co_await fetchName()};                                   // unsafe
    co_return co_await wrap(Outer{Deps{name}});                                     // unsafe
    co_await run([name] { return name.size(); });                                   // unsafe
    co_await run([=]() { return name.size(); });                                    // unsafe
    co_await run([self = QPointer<QObject>(owner)]() { return self != nullptr; });  // unsafe
    co_await send(ok ? QString() : name);                                           // unsafe
    const int sum = weigh(Deps{name}) + co_await count();                           // unsafe
    if (co_await check(Deps{name})) {                                               // unsafe
        co_return;
    }
    for (const auto& row : co_await rows(Deps{name})) {  // unsafe
        use(row);
    }
    // The outer lambda captures nothing and takes d as a parameter, so only the co_await inside it
    // is marked.
    co_await spawnLike([](Deps d) -> QCoro::Task<void> {
        co_await open(Deps{d});  // unsafe
    }(named));
    // The expression runs over two lines; the mark is on the first, where the co_await stands.
    co_await open(Deps{// unsafe
                       name, owner});
}

// Near misses of the forms above: the value gets a name before the await, or the statement only
// looks alike.
QCoro::Task<void> safeForms(QObject* owner, QString name, bool ok) {
    const Deps deps{name, owner};
    co_await open(deps);
    const QString text = ok ? QString() : name;
    co_await send(text);
    // Temporaries made by an operator or a parenthesised constructor call are not to be reported.
    co_await send(name + QString::number(3));
    co_await send(QString(name));
    co_await repo.get(path);
    co_await run([] { return 3; });
    co_await run([&name] { return name.size(); });
    co_await run([this] { return m_size; });
    // The square brackets are a subscript here, not a lambda's capture list.
    const int n = items[co_await index()];
    auto task = [](Deps d) -> QCoro::Task<void> { co_await open(d); };
    co_await task(deps);
    if (ok) {
        co_await send(name);
    }
    // Captures by value, but the statement has no co_await.
    connect(owner, &QObject::destroyed, this, [name] { use(name); });
    const QStringList list{name, name};
    co_await send(list.value(0));
    co_await qCoro(reply).waitForFinished();
    const char* s = "co_await open(Deps{name}) in a string";
    // co_await open(Deps{name}) in a comment
    switch (co_await kind()) {
        // These braces open a block, not an object.
        case 1: {
            co_await send(name);
            break;
        }
        default:
            break;
    }
}

}  // namespace planted
