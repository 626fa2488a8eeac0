// Which temporaries does this compiler get wrong in a statement that holds co_await?
// Each form runs on its own (`probe N`), under AddressSanitizer: a form is unsafe when a temporary
// is destroyed twice, or when the sanitizer reports a use after free. Run through probe.sh.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Counts constructions and destructions per address, so a second destruction shows.
std::map<const void*, int> live;
int doubleDestroys = 0;
struct Tracked {
    int v = 1;
    Tracked() { live[this]++; }
    Tracked(int x) : v(x) { live[this]++; }
    Tracked(const Tracked& o) : v(o.v) { live[this]++; }
    Tracked(Tracked&& o) noexcept : v(o.v) { live[this]++; }
    ~Tracked() {
        if (--live[this] < 0) ++doubleDestroys;
    }
};
struct Deps {  // like a screen's dependencies struct
    Tracked a;
    QPointer<QObject> p;
};
struct Named {  // an aggregate holding a text
    QString s;
    int n = 0;
};
struct NotAggregate {  // a class with a constructor
    Tracked t;
    NotAggregate() = default;
};
using Query = QList<std::pair<QString, QString>>;

QCoro::Task<int> deps(Deps d) { co_return d.a.v; }
QCoro::Task<int> depsRef(const Deps& d) { co_return d.a.v; }
QCoro::Task<int> named(Named x) { co_return int(x.s.size()); }
QCoro::Task<int> notAggregate(const NotAggregate& q) { co_return q.t.v; }
QCoro::Task<int> text(QString s) { co_return int(s.size()); }
QCoro::Task<int> textRef(const QString& s) { co_return int(s.size()); }
QCoro::Task<int> tracked(Tracked t) { co_return t.v; }
QCoro::Task<int> two(Tracked a, Tracked b) { co_return a.v + b.v; }
QCoro::Task<int> query(QString path, Query q = {}) { co_return int(q.size() + path.size()); }
QCoro::Task<int> function(std::function<int()> f) { co_return f(); }
template <typename F>
QCoro::Task<int> callable(F f) {
    co_return f();
}
QCoro::Task<int> pointer(QPointer<QObject> p) { co_return p ? 1 : 0; }
QCoro::Task<int> shared(std::shared_ptr<QString> s) { co_return int(s->size()); }
QCoro::Task<int> optional(std::optional<QString> s) { co_return int(s->size()); }
Tracked makeTracked() { return Tracked(3); }
int weigh(const Named& x) { return x.n; }

QObject someObject;

struct Form {
    const char* text;
    std::function<QCoro::Task<int>()> run;
};

// Each form is the statement `int r = <form>;` inside a coroutine with a local text `a`.
#define FORM(expr)                                                                                 \
    Form{#expr, []() -> QCoro::Task<int> {                                                         \
             QString a = QString::fromLatin1("a");                                                 \
             int r = expr;                                                                         \
             co_return r;                                                                          \
         }}
const Form forms[] = {
    FORM(co_await deps(Deps{Tracked(1), &someObject})),
    FORM(co_await depsRef(Deps{Tracked(1), &someObject})),
    FORM(co_await deps(Deps{})),
    FORM(co_await named(Named{a, 1})),
    FORM(co_await named(Named{.s = a})),
    FORM(weigh(Named{a, 1}) + co_await two(1, 2)),
    FORM(weigh(Named{a, co_await two(1, 2)})),
    FORM(co_await function([s = a] { return int(s.size()); })),
    FORM(co_await function(std::function<int()>([s = a] { return int(s.size()); }))),
    FORM(co_await callable([s = a] { return int(s.size()); })),
    FORM(co_await text(a.isEmpty() ? QString() : a)),
    FORM(co_await text(a.isEmpty() ? QString() : QString::number(2))),
    FORM(co_await notAggregate(NotAggregate{})),
    FORM(co_await notAggregate(NotAggregate())),
    FORM(co_await query(a, Query{})),
    FORM(co_await query(a)),
    FORM(co_await text(QString::fromLatin1("abc"))),
    FORM(co_await textRef(QString{a})),
    FORM(co_await textRef(a + a)),
    FORM(co_await text("abc")),
    FORM(co_await tracked(Tracked(3))),
    FORM(co_await tracked(makeTracked())),
    FORM(co_await two(3, 4)),
    FORM(co_await pointer(QPointer<QObject>(&someObject))),
    FORM(co_await shared(std::make_shared<QString>(a))),
    FORM(co_await optional(std::optional<QString>{a})),
    FORM(co_await function([] { return 3; })),
    FORM(co_await function([&s = a] { return int(s.size()); })),
    FORM(co_await two(a.isEmpty() ? 1 : 2, 3)),
};

QCoro::Task<void> probe(int which) {
    const Form& form = forms[which];
    live.clear();
    (void)co_await form.run();
    int unbalanced = 0;
    for (const auto& [address, count] : live) unbalanced += count;
    const char* verdict = doubleDestroys ? "UNSAFE (destroyed twice)" : unbalanced ? "UNSAFE (unbalanced)" : "safe";
    std::printf("%-90s %s\n", form.text, verdict);
    QCoreApplication::quit();
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = int(std::size(forms));
    if (argc < 2) {
        std::printf("%d\n", count);
        return 0;
    }
    const int which = std::atoi(argv[1]);
    if (which < 0 || which >= count) return 2;
    if (argc > 2) {  // the form's text alone, for a form that crashed
        std::printf("%s\n", forms[which].text);
        return 0;
    }
    QTimer::singleShot(0, [which] { static QCoro::Task<void> task = probe(which); });
    return app.exec();
}
