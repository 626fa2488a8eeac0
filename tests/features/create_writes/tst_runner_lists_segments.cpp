// The writes of Company Contacts, Contact Lists, a list's page and the Segments page, pressed on
// the screens while the backend hangs or refuses. Left unanswered, each says "… may have been …",
// keeps what the user did on show while the server is silent, and once the server answers shows
// what it holds with no Refresh, taking its lasting message away. Refused, each says "Couldn’t …"
// in plain words and takes the change back. A bulk action is one run: it counts what was saved,
// what may have been and what was not sent, and keeps the ones not sent selected.
#include "await_task.h"
#include "screen_writes_env.h"

#include "core/api/outcome_unknown.h"
#include "core/health/backend_health_service.h"
#include "core/nav/navigator.h"
#include "core/nav/shell_services.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/state_view.h"
#include "core/widgets/state_view_recovery.h"
#include "features/contacts_lists/company_contacts/company_contacts_controller.h"
#include "features/contacts_lists/company_contacts/company_contacts_screen.h"
#include "features/contacts_lists/list_detail/contact_list_detail_screen.h"
#include "features/contacts_lists/list_detail/list_member_row.h"
#include "features/contacts_lists/lists/contact_lists_screen.h"
#include "features/contacts_lists/widgets/list_tiles.h"
#include "features/segments/list_segments_screen.h"
#include "features/segments/segment_builder_screen.h"
#include "features/segments/widgets/segment_tile.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <chrono>
#include <functional>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Named, not anonymous: the folder's tests are built as one unit, and the other tables have helpers
// of the same names.
namespace runner_lists {

// The window of the tests, with a health check that only the test runs: a screen comes back only
// when the check hears the server again.
struct RunnerEnv : ScreenWritesEnv {
    std::unique_ptr<BackendHealthService> health;
    QStringList said;  // every message the snack bar has shown
    bool start() {
        if (!ScreenWritesEnv::start(std::chrono::milliseconds(400))) return false;
        RereadWhenBack::setDelays(1h, 1h);
        setStateViewRecoveryDelays(1h, 1h);
        health = std::make_unique<BackendHealthService>(*api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{health.get(), nullptr, nullptr});
        backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        QObject::connect(velmora::SnackBarHost::find(window.get()), &velmora::SnackBarHost::messageShown,
                         window.get(), [this](const QString& text) { said.append(text); });
        return true;
    }
    ~RunnerEnv() {
        window.reset();
        ShellServices::set({});
        health.reset();
        RereadWhenBack::resetDelaysForTests();
    }
};

// What the server holds, changed by the writes that reach it and read back by the screens.
struct Held {
    QJsonArray companies;  // Company Contacts
    QJsonArray lists;      // the contact lists
    QJsonArray members;    // the members of list 2, "Directors"
    QJsonArray segments;   // the segments of list 2
    int sent = 0;          // the writes of a bulk action that reached the server
};

// ---- What the server holds ----

QJsonObject contactJson(const QString& email) {
    return {{u"email"_s, email},
            {u"firstName"_s, email.section(u'@', 0, 0)},
            {u"validated"_s, false},
            {u"targetProspect"_s, false},
            {u"listIds"_s, QJsonArray()}};
}

// Acme: Ann, Bob and Cy; Bolt: Dee and Eve. Nobody flagged, nobody in a list.
QJsonArray companiesJson() {
    const auto company = [](const QString& number, const QString& name, const QStringList& emails) {
        QJsonArray contacts;
        for (const QString& e : emails) contacts.append(contactJson(e));
        return QJsonObject{{u"companyNumber"_s, number},
                           {u"companyName"_s, name},
                           {u"companyStatus"_s, u"active"_s},
                           {u"contacts"_s, contacts}};
    };
    return {company(u"SC100"_s, u"Acme Ltd"_s, {u"ann@acme.co"_s, u"bob@acme.co"_s, u"cy@acme.co"_s}),
            company(u"SC200"_s, u"Bolt plc"_s, {u"dee@bolt.co"_s, u"eve@bolt.co"_s})};
}

const QStringList kEveryone{u"SC100|ann@acme.co"_s, u"SC100|bob@acme.co"_s, u"SC100|cy@acme.co"_s,
                            u"SC200|dee@bolt.co"_s, u"SC200|eve@bolt.co"_s};

void changeContact(QJsonArray& companies, const QString& email,
                   const std::function<void(QJsonObject&)>& change) {
    for (qsizetype c = 0; c < companies.size(); ++c) {
        QJsonObject company = companies.at(c).toObject();
        QJsonArray contacts = company.value(u"contacts"_s).toArray();
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            QJsonObject contact = contacts.at(i).toObject();
            if (contact.value(u"email"_s).toString() != email) continue;
            change(contact);
            contacts[i] = contact;
        }
        company.insert(u"contacts"_s, contacts);
        companies[c] = company;
    }
}

QJsonObject listJson(int id, const QString& name) {
    return {{u"listId"_s, id}, {u"name"_s, name}};
}

QJsonObject memberJson(const QString& number, const QString& company, const QString& email) {
    return {{u"companyNumber"_s, number}, {u"companyName"_s, company}, {u"email"_s, email}};
}

QJsonObject segmentJson(int id, const QString& name) {
    return {{u"segmentId"_s, id}, {u"name"_s, name}, {u"matchMode"_s, u"all"_s}, {u"rules"_s, QJsonArray()}};
}

void dropMember(QJsonArray& members, const QString& email) {
    for (qsizetype i = members.size() - 1; i >= 0; --i)
        if (members.at(i).toObject().value(u"email"_s).toString() == email) members.removeAt(i);
}

// The backend of every screen here: the reads answer what `held` holds; the writes change it when
// they reach the server.
void serve(FakeBackend& backend, const std::shared_ptr<Held>& held) {
    held->companies = companiesJson();
    held->lists = {listJson(1, u"Spring mailshot"_s), listJson(2, u"Directors"_s)};
    held->members = {memberJson(u"SC100"_s, u"Acme Ltd"_s, u"ann@acme.co"_s),
                     memberJson(u"SC200"_s, u"Bolt plc"_s, u"dee@bolt.co"_s)};
    held->segments = {segmentJson(9, u"Openers"_s)};
    backend.handle("GET", u"/contact-lists/company-contacts"_s, [held](const FakeRequest&) {
        return FakeReply::json(QJsonObject{{u"companies"_s, held->companies}});
    });
    backend.handle("GET", u"/contact-lists"_s, [held](const FakeRequest&) {
        return FakeReply::json(QJsonObject{{u"lists"_s, held->lists}});
    });
    backend.handle("GET", u"/contact-lists/2/members"_s, [held](const FakeRequest&) {
        return FakeReply::json(QJsonObject{{u"members"_s, held->members}});
    });
    backend.handle("PUT", u"/contact-lists/*"_s, [held](const FakeRequest& r) {
        const int id = r.decodedPath.section(u'/', 2, 2).toInt();
        for (qsizetype i = 0; i < held->lists.size(); ++i) {
            QJsonObject l = held->lists.at(i).toObject();
            if (l.value(u"listId"_s).toInt() != id) continue;
            l.insert(u"name"_s, r.json().toObject().value(u"name"_s));
            held->lists[i] = l;
        }
        return FakeReply::json(QJsonObject{});
    });
    backend.handle("DELETE", u"/contact-lists/*"_s, [held](const FakeRequest& r) {
        const int id = r.decodedPath.section(u'/', 2, 2).toInt();
        for (qsizetype i = held->lists.size() - 1; i >= 0; --i)
            if (held->lists.at(i).toObject().value(u"listId"_s).toInt() == id) held->lists.removeAt(i);
        return FakeReply::json(QJsonObject{});
    });
    backend.handle("DELETE", u"/contact-lists/2/members"_s, [held](const FakeRequest& r) {
        dropMember(held->members, r.queryValue(u"email"_s));
        return FakeReply::json(QJsonObject{});
    });
    backend.handle("POST", u"/contact-lists/2/members/bulk-remove"_s, [held](const FakeRequest& r) {
        for (const QJsonValue& m : r.json().toObject().value(u"members"_s).toArray())
            dropMember(held->members, m.toObject().value(u"email"_s).toString());
        return FakeReply::json(QJsonObject{});
    });
    backend.handle("GET", u"/segments"_s, [held](const FakeRequest&) {
        return FakeReply::json(QJsonObject{{u"segments"_s, held->segments}});
    });
    backend.onJson("POST", u"/segments/preview"_s, QJsonObject{{u"count"_s, 2}});
    backend.handle("POST", u"/segments"_s, [held](const FakeRequest& r) {
        held->segments.append(segmentJson(10, r.json().toObject().value(u"name"_s).toString()));
        return FakeReply::json(QJsonObject{{u"segmentId"_s, 10}});
    });
    backend.handle("DELETE", u"/segments/*"_s, [held](const FakeRequest& r) {
        const int id = r.decodedPath.section(u'/', 2, 2).toInt();
        for (qsizetype i = held->segments.size() - 1; i >= 0; --i)
            if (held->segments.at(i).toObject().value(u"segmentId"_s).toInt() == id)
                held->segments.removeAt(i);
        return FakeReply::json(QJsonObject{});
    });
}

// One write pressed on a screen, and what shows of it.
struct Row {
    QString unanswered;  // what the screen says when no answer comes
    QString refused;     // what it says when the server answers 409 "Refused."
    QByteArray method;   // the write refused (and, for a bulk action, the one each contact sends)
    QString route;
    bool bulk = false;  // the first two contacts go, the third is left unanswered or refused
    // Opens the screen once it has read the server; gives what the row looks at.
    std::function<QObject*(RunnerEnv&)> open;
    // What the user does before the write (with the server answering), and the press that sends it.
    std::function<void(RunnerEnv&, QObject*)> prepare = [](RunnerEnv&, QObject*) {};
    std::function<void(RunnerEnv&, QObject*)> send;
    // No answer: what the user did, still on show. Refused: what was shown before it, again.
    std::function<bool(QObject*)> kept;
    std::function<bool(QObject*)> takenBack;
    // What the user does next while the server is silent (none: stays on the screen).
    std::function<void(RunnerEnv&, QObject*)> meanwhile;
    // The unanswered write as it landed on the server after all, and a colleague's change meanwhile.
    std::function<void(Held&)> arrived = [](Held&) {};
    std::function<void(Held&)> colleague;
    // The screen shows what the server holds now.
    std::function<bool(QObject*)> truth;
};

// ---- Company Contacts: the bulk actions ----

const CompanyContactRow* contactIn(QObject* o, const QString& email) {
    const auto& companies = static_cast<CompanyContactsScreen*>(o)->controller().companies();
    if (!companies) return nullptr;
    for (const CompanyWithContacts& c : *companies)
        for (const CompanyContactRow& r : c.contacts)
            if (r.email == email) return &r;
    return nullptr;
}

QObject* openCompanyContacts(RunnerEnv& env) {
    auto* screen = new CompanyContactsScreen(*env.auth, *env.lists);
    QSignalSpy loaded(&screen->controller(), &CompanyContactsController::loadFinished);
    env.nav->push(screen);
    if (loaded.isEmpty() && !loaded.wait(5000)) return nullptr;
    return screen;
}

// Selection mode on, and all five selected, Ann first and Eve last.
void selectEveryone(RunnerEnv&, QObject* o) {
    auto* screen = static_cast<CompanyContactsScreen*>(o);
    QTRY_VERIFY(screen->setFlagsButton() && screen->addToListButton());
    screen->selectionToggle()->click();
    QVERIFY(screen->controller().isSelecting());
    for (const QString& key : kEveryone) screen->controller().setSelected(key, true);
    QTRY_VERIFY(screen->setFlagsButton()->isEnabled() && screen->addToListButton()->isEnabled());
}

bool selectedAre(QObject* o, const QStringList& keys) {
    const CompanyContactsController& c = static_cast<CompanyContactsScreen*>(o)->controller();
    return c.isSelecting() && c.selection() == keys;
}

const QStringList kLastThree{kEveryone.at(2), kEveryone.at(3), kEveryone.at(4)};

Row bulkTarget() {
    Row w;
    w.unanswered =
        u"No answer from the server in time: 2 contacts saved, 1 may have been saved, 2 not sent."_s;
    w.refused = u"Couldn’t finish: refused. 2 contacts saved, 3 not saved."_s;
    w.method = "PUT";
    w.route = u"/contact-lists/flags/set"_s;
    w.bulk = true;
    w.open = openCompanyContacts;
    w.prepare = selectEveryone;
    w.send = [](RunnerEnv&, QObject* o) {
        QMenu* menu = static_cast<CompanyContactsScreen*>(o)->setFlagsButton()->menu();
        QVERIFY(menu);
        for (QAction* a : menu->actions())
            if (a->text() == u"Mark Target prospect"_s) a->trigger();
    };
    const auto target = [](QObject* o, const QString& email) {
        const CompanyContactRow* r = contactIn(o, email);
        return r && r->targetProspect;
    };
    // Ann and Bob were saved; Cy went unanswered; Dee and Eve were never sent and stay selected.
    w.kept = [target](QObject* o) {
        return selectedAre(o, kLastThree) && target(o, u"ann@acme.co"_s) && target(o, u"bob@acme.co"_s) &&
               !target(o, u"dee@bolt.co"_s) && !target(o, u"eve@bolt.co"_s);
    };
    w.takenBack = [target](QObject* o) {
        return selectedAre(o, kLastThree) && target(o, u"ann@acme.co"_s) && target(o, u"bob@acme.co"_s) &&
               !target(o, u"cy@acme.co"_s) && !target(o, u"dee@bolt.co"_s) && !target(o, u"eve@bolt.co"_s);
    };
    w.colleague = [](Held& held) {
        changeContact(held.companies, u"eve@bolt.co"_s,
                      [](QJsonObject& c) { c.insert(u"validated"_s, true); });
    };
    w.truth = [target](QObject* o) {
        const CompanyContactRow* eve = contactIn(o, u"eve@bolt.co"_s);
        return target(o, u"cy@acme.co"_s) && !target(o, u"dee@bolt.co"_s) && eve && eve->validated;
    };
    return w;
}

QPushButton* pickTile(qint64 listId) {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (QPushButton* b : top->findChildren<QPushButton*>(u"pickList"_s))
            if (b->isVisible() && b->property("listId").toLongLong() == listId) return b;
    return nullptr;
}

Row bulkAddToList() {
    Row w;
    w.unanswered =
        u"No answer from the server in time: 2 contacts added, 1 may have been added, 2 not sent."_s;
    w.refused = u"Couldn’t finish: refused. 2 contacts added, 3 not added."_s;
    w.method = "POST";
    w.route = u"/contact-lists/2/members"_s;
    w.bulk = true;
    w.open = openCompanyContacts;
    w.prepare = selectEveryone;
    w.send = [](RunnerEnv&, QObject* o) {
        static_cast<CompanyContactsScreen*>(o)->addToListButton()->click();
        QTRY_VERIFY(pickTile(2));
        pickTile(2)->click();
    };
    const auto inDirectors = [](QObject* o, const QString& email) {
        const CompanyContactRow* r = contactIn(o, email);
        return r && r->listIds.contains(2);
    };
    w.kept = [inDirectors](QObject* o) {
        return selectedAre(o, kLastThree) && inDirectors(o, u"ann@acme.co"_s) &&
               inDirectors(o, u"bob@acme.co"_s) && !inDirectors(o, u"dee@bolt.co"_s) &&
               !inDirectors(o, u"eve@bolt.co"_s);
    };
    w.takenBack = [inDirectors](QObject* o) {
        return selectedAre(o, kLastThree) && inDirectors(o, u"ann@acme.co"_s) &&
               inDirectors(o, u"bob@acme.co"_s) && !inDirectors(o, u"cy@acme.co"_s) &&
               !inDirectors(o, u"dee@bolt.co"_s) && !inDirectors(o, u"eve@bolt.co"_s);
    };
    w.colleague = [](Held& held) {
        changeContact(held.companies, u"eve@bolt.co"_s,
                      [](QJsonObject& c) { c.insert(u"validated"_s, true); });
    };
    w.truth = [inDirectors](QObject* o) {
        const CompanyContactRow* eve = contactIn(o, u"eve@bolt.co"_s);
        return inDirectors(o, u"cy@acme.co"_s) && !inDirectors(o, u"dee@bolt.co"_s) && eve && eve->validated;
    };
    return w;
}

// ---- Contact Lists: rename and delete ----

QStringList listTiles(QObject* o) {
    auto* screen = static_cast<ContactListsScreen*>(o);
    QStringList names;
    if (!screen->lists()) return names;
    for (ContactListTile* t : screen->findChildren<ContactListTile*>())
        if (t->isVisibleTo(screen)) names.append(t->list().name);
    names.sort();
    return names;
}

QObject* openContactLists(RunnerEnv& env) {
    auto* screen = new ContactListsScreen(*env.auth, *env.lists);
    QSignalSpy loaded(screen, &ContactListsScreen::loadFinished);
    env.nav->push(screen);
    if (loaded.isEmpty() && !loaded.wait(5000)) return nullptr;
    return screen;
}

void chooseOnTile(QObject* o, qint64 listId, const QString& value) {
    for (ContactListTile* t : static_cast<ContactListsScreen*>(o)->findChildren<ContactListTile*>()) {
        if (t->list().listId != listId || !t->menuButton()) continue;
        for (QAction* a : t->menuButton()->menu()->actions())
            if (a->data().toString() == value) {
                a->trigger();
                return;
            }
    }
    QFAIL("no such tile or entry");
}

Row listRename() {
    Row w;
    w.unanswered = mayHaveBeenText(u"the list"_s, u"renamed"_s);
    w.refused = u"Couldn’t rename the list: refused."_s;
    w.method = "PUT";
    w.route = u"/contact-lists/2"_s;
    w.open = openContactLists;
    w.send = [](RunnerEnv&, QObject* o) {
        velmora::DialogAnswers::setNextAnswer(u"Board members"_s);
        chooseOnTile(o, 2, u"rename"_s);
    };
    w.kept = [](QObject* o) { return listTiles(o) == QStringList{u"Board members"_s, u"Spring mailshot"_s}; };
    w.takenBack = [](QObject* o) {
        return listTiles(o) == QStringList{u"Directors"_s, u"Spring mailshot"_s};
    };
    w.arrived = [](Held& held) { held.lists[1] = listJson(2, u"Board members"_s); };
    w.colleague = [](Held& held) { held.lists.append(listJson(3, u"Trade show"_s)); };
    w.truth = [](QObject* o) {
        return listTiles(o) == QStringList{u"Board members"_s, u"Spring mailshot"_s, u"Trade show"_s};
    };
    return w;
}

Row listDelete() {
    Row w;
    w.unanswered = mayHaveBeenText(u"the list"_s, u"deleted"_s);
    w.refused = u"Couldn’t delete the list: refused."_s;
    w.method = "DELETE";
    w.route = u"/contact-lists/2"_s;
    w.open = openContactLists;
    w.send = [](RunnerEnv&, QObject* o) {
        velmora::DialogAnswers::setNextAnswer(true);
        chooseOnTile(o, 2, u"delete"_s);
    };
    w.kept = [](QObject* o) { return listTiles(o) == QStringList{u"Spring mailshot"_s}; };
    w.takenBack = [](QObject* o) {
        return listTiles(o) == QStringList{u"Directors"_s, u"Spring mailshot"_s};
    };
    w.arrived = [](Held& held) { held.lists.removeAt(1); };
    w.colleague = [](Held& held) { held.lists.append(listJson(3, u"Trade show"_s)); };
    w.truth = [](QObject* o) { return listTiles(o) == QStringList{u"Spring mailshot"_s, u"Trade show"_s}; };
    return w;
}

// ---- A list's page: removing members ----

// The members on the page (none while it shows its empty face).
QStringList membersShown(QObject* o) {
    auto* screen = static_cast<ContactListDetailScreen*>(o);
    QStringList emails;
    if (screen->stateView()->face() != StateFace::content) return emails;
    for (const ContactListDetailScreen::Group& g : screen->shownGroups())
        for (const ContactListMember& m : g.members) emails.append(m.email);
    emails.sort();
    return emails;
}

QObject* openDirectors(RunnerEnv& env) {
    auto* screen = new ContactListDetailScreen(ContactList::withId(2, u"Directors"_s), *env.lists);
    QSignalSpy loaded(screen, &ContactListDetailScreen::loadFinished);
    env.nav->push(screen);
    if (loaded.isEmpty() && !loaded.wait(5000)) return nullptr;
    return screen;
}

void addZoe(Held& held) {
    held.members.append(memberJson(u"SC300"_s, u"Crane"_s, u"zoe@crane.co"_s));
}

Row memberRemove() {
    Row w;
    w.unanswered = mayHaveBeenText(u"the contact"_s, u"removed"_s);
    w.refused = u"Couldn’t remove: refused."_s;
    w.method = "DELETE";
    w.route = u"/contact-lists/2/members"_s;
    w.open = openDirectors;
    w.send = [](RunnerEnv&, QObject* o) {
        ListMemberRow* ann = nullptr;
        for (ListMemberRow* r : static_cast<QWidget*>(o)->findChildren<ListMemberRow*>())
            if (r->member().email == u"ann@acme.co"_s && r->isVisible()) ann = r;
        QVERIFY(ann && ann->removeButton());
        ann->removeButton()->click();
    };
    w.kept = [](QObject* o) { return membersShown(o) == QStringList{u"dee@bolt.co"_s}; };
    w.takenBack = [](QObject* o) {
        return membersShown(o) == QStringList{u"ann@acme.co"_s, u"dee@bolt.co"_s};
    };
    w.arrived = [](Held& held) { dropMember(held.members, u"ann@acme.co"_s); };
    w.colleague = addZoe;
    w.truth = [](QObject* o) { return membersShown(o) == QStringList{u"dee@bolt.co"_s, u"zoe@crane.co"_s}; };
    return w;
}

Row membersRemove() {
    Row w;
    w.unanswered = mayHaveBeenText(u"the contacts"_s, u"removed"_s);
    w.refused = u"Couldn’t remove: refused."_s;
    w.method = "POST";
    w.route = u"/contact-lists/2/members/bulk-remove"_s;
    w.open = openDirectors;
    w.prepare = [](RunnerEnv&, QObject* o) {
        auto* screen = static_cast<ContactListDetailScreen*>(o);
        screen->selectToggle()->click();
        screen->allNoneButton()->click();
        QCOMPARE(screen->selection().size(), 2);
        QTRY_VERIFY(screen->removeSelectedButton()->isEnabled());
    };
    w.send = [](RunnerEnv&, QObject* o) {
        velmora::DialogAnswers::setNextAnswer(true);
        static_cast<ContactListDetailScreen*>(o)->removeSelectedButton()->click();
    };
    w.kept = [](QObject* o) {
        auto* screen = static_cast<ContactListDetailScreen*>(o);
        return membersShown(o).isEmpty() && screen->stateView()->face() == StateFace::empty;
    };
    w.takenBack = [](QObject* o) {
        auto* screen = static_cast<ContactListDetailScreen*>(o);
        return membersShown(o) == QStringList{u"ann@acme.co"_s, u"dee@bolt.co"_s} && screen->isSelecting() &&
               screen->selection().size() == 2;
    };
    w.arrived = [](Held& held) { held.members = QJsonArray(); };
    w.colleague = addZoe;
    w.truth = [](QObject* o) { return membersShown(o) == QStringList{u"zoe@crane.co"_s}; };
    return w;
}

// ---- The Segments page: a segment saved in the builder, and one deleted ----

QStringList segmentTiles(QObject* o) {
    QStringList names;
    for (SegmentTile* t : static_cast<ListSegmentsScreen*>(o)->tiles()) names.append(t->segment().name);
    names.sort();
    return names;
}

QObject* openSegments(RunnerEnv& env) {
    auto* screen = new ListSegmentsScreen(ContactList::withId(2, u"Directors"_s), *env.api);
    QSignalSpy loaded(screen, &ListSegmentsScreen::loadFinished);
    env.nav->push(screen);
    if (loaded.isEmpty() && !loaded.wait(5000)) return nullptr;
    return screen;
}

SegmentBuilderScreen* builderOn(RunnerEnv& env) {
    return qobject_cast<SegmentBuilderScreen*>(env.nav->current());
}

Row segmentSave() {
    Row w;
    w.unanswered = maybeSentText(u"the segment"_s);
    w.refused = u"Couldn’t save: refused."_s;
    w.method = "POST";
    w.route = u"/segments"_s;
    w.open = openSegments;
    w.prepare = [](RunnerEnv& env, QObject* o) {
        static_cast<ListSegmentsScreen*>(o)->newButton()->click();
        QTRY_VERIFY(builderOn(env) && builderOn(env)->isVisible());
        builderOn(env)->nameField()->setText(u"Clickers"_s);
    };
    w.send = [](RunnerEnv& env, QObject*) { builderOn(env)->saveButton()->click(); };
    // The builder stays with what was typed; the page under it shows what it showed.
    const auto typedKept = [](QObject* o) {
        auto* nav = Navigator::of(static_cast<QWidget*>(o));
        auto* b = nav ? qobject_cast<SegmentBuilderScreen*>(nav->current()) : nullptr;
        return b && b->nameField()->text() == u"Clickers"_s && segmentTiles(o) == QStringList{u"Openers"_s};
    };
    w.kept = typedKept;
    w.takenBack = typedKept;
    // The user goes back to the Segments page before the server answers.
    w.meanwhile = [](RunnerEnv& env, QObject* o) {
        velmora::DialogAnswers::setNextAnswer(true);
        builderOn(env)->leave();
        QTRY_COMPARE(env.nav->current(), static_cast<QWidget*>(o));
    };
    w.arrived = [](Held& held) { held.segments.append(segmentJson(10, u"Clickers"_s)); };
    w.colleague = [](Held& held) { held.segments.append(segmentJson(11, u"Bouncers"_s)); };
    w.truth = [](QObject* o) {
        return segmentTiles(o) == QStringList{u"Bouncers"_s, u"Clickers"_s, u"Openers"_s};
    };
    return w;
}

Row segmentDelete() {
    Row w;
    w.unanswered = mayHaveBeenText(u"the segment"_s, u"deleted"_s);
    w.refused = u"Couldn’t delete: refused."_s;
    w.method = "DELETE";
    w.route = u"/segments/9"_s;
    w.open = openSegments;
    w.send = [](RunnerEnv&, QObject* o) {
        const QList<SegmentTile*> tiles = static_cast<ListSegmentsScreen*>(o)->tiles();
        QVERIFY(!tiles.isEmpty() && tiles.first()->menuButton());
        velmora::DialogAnswers::setNextAnswer(true);
        for (QAction* a : tiles.first()->menuButton()->menu()->actions())
            if (a->text() == u"Delete"_s) a->trigger();
    };
    w.kept = [](QObject* o) { return segmentTiles(o).isEmpty(); };
    w.takenBack = [](QObject* o) { return segmentTiles(o) == QStringList{u"Openers"_s}; };
    w.arrived = [](Held& held) { held.segments = QJsonArray(); };
    w.colleague = [](Held& held) { held.segments.append(segmentJson(11, u"Bouncers"_s)); };
    w.truth = [](QObject* o) { return segmentTiles(o) == QStringList{u"Bouncers"_s}; };
    return w;
}

using RowMaker = std::function<Row()>;

}  // namespace runner_lists

Q_DECLARE_METATYPE(runner_lists::RowMaker)

class TstRunnerListsSegments : public QObject {
    Q_OBJECT

    std::unique_ptr<runner_lists::RunnerEnv> env;

private slots:
    void init() {
        velmora::DialogAnswers::clear();
        env = std::make_unique<runner_lists::RunnerEnv>();
        QVERIFY(env->start());
    }
    void cleanup() {
        velmora::DialogAnswers::clear();
        env.reset();
    }

    void eachWriteKeepsToTheServer_data() {
        QTest::addColumn<runner_lists::RowMaker>("make");
        QTest::addColumn<bool>("refused");
        const QList<std::pair<const char*, runner_lists::RowMaker>> rows{
            {"Company Contacts, Mark Target prospect on five", runner_lists::bulkTarget},
            {"Company Contacts, Add to list for five", runner_lists::bulkAddToList},
            {"Contact Lists, rename", runner_lists::listRename},
            {"Contact Lists, delete", runner_lists::listDelete},
            {"list page, remove a member", runner_lists::memberRemove},
            {"list page, remove the selected", runner_lists::membersRemove},
            {"Segments, a new segment saved", runner_lists::segmentSave},
            {"Segments, delete", runner_lists::segmentDelete},
        };
        for (const auto& [name, make] : rows) {
            QTest::addRow("%s, no answer", name) << make << false;
            QTest::addRow("%s, refused", name) << make << true;
        }
    }
    // No answer: "may have been …" alone, what the user did stays while the server is silent, and
    // once it answers the screen shows what the server holds (the write that arrived and a
    // colleague's change) with no Refresh, and the lasting message goes. Refused: "Couldn’t …" in
    // plain words, and what was shown before is shown again.
    void eachWriteKeepsToTheServer() {
        QFETCH(runner_lists::RowMaker, make);
        QFETCH(bool, refused);
        const runner_lists::Row row = make();
        auto held = std::make_shared<runner_lists::Held>();
        runner_lists::serve(env->backend, held);
        QPointer<QObject> screen = row.open(*env);
        QVERIFY(screen);
        row.prepare(*env, screen);
        if (QTest::currentTestFailed()) return;

        if (row.bulk) {
            // The first two contacts are taken; the third is refused, or lands and is never
            // answered (the server goes silent then).
            FakeBackend* backend = &env->backend;
            const QByteArray method = row.method;
            const QString route = row.route;
            env->backend.handle(method, route, [held, backend, refused, route](const FakeRequest& r) {
                ++held->sent;
                if (held->sent == 3 && refused)
                    return FakeReply::json(QJsonObject{{u"message"_s, u"Refused."_s}}, 409);
                const QString email = r.json().toObject().value(u"email"_s).toString();
                runner_lists::changeContact(held->companies, email, [&r, route](QJsonObject& c) {
                    if (route.endsWith(u"/members"_s)) {
                        QJsonArray ids = c.value(u"listIds"_s).toArray();
                        ids.append(2);
                        c.insert(u"listIds"_s, ids);
                        return;
                    }
                    const QJsonObject body = r.json().toObject();
                    for (const QString& key : {u"validated"_s, u"targetProspect"_s})
                        if (body.contains(key)) c.insert(key, body.value(key));
                });
                if (held->sent < 3) return FakeReply::json(QJsonObject{});
                backend->pause();
                FakeReply none;
                none.hang = true;
                return none;
            });
        } else if (refused) {
            env->backend.onJson(row.method, row.route, QJsonObject{{u"message"_s, u"Refused."_s}}, 409);
        } else {
            env->backend.pause();
        }
        row.send(*env, screen);
        if (QTest::currentTestFailed()) return;

        if (refused) {
            QTRY_VERIFY2_WITH_TIMEOUT(env->said.contains(row.refused), qPrintable(env->said.join(u'\n')),
                                      8000);
            const QString all = env->said.join(u'\n');
            QVERIFY2(!all.contains(u"ApiException"_s) && !all.contains(u"No answer"_s), qPrintable(all));
            QTRY_VERIFY2(row.takenBack(screen), "the refused change is still on show");
            if (row.bulk) QCOMPARE(held->sent, 3);
            return;
        }

        QTRY_COMPARE_WITH_TIMEOUT(env->snack(), row.unanswered, 8000);
        QVERIFY2(!env->said.join(u'\n').contains(u"Couldn"_s), qPrintable(env->said.join(u'\n')));
        QTRY_VERIFY2(row.kept(screen), "what the user did was not kept on show");
        // The server is still silent (the health check hears nothing twice): it all stays.
        awaitTask(env->health->check());
        awaitTask(env->health->check());
        QTRY_COMPARE_WITH_TIMEOUT(env->health->state(), BackendHealth::down, 5000);
        QVERIFY2(row.kept(screen), "what the user did was taken back while the server was silent");
        if (row.bulk) QCOMPARE(held->sent, 3);  // the two after the unanswered one were never sent
        if (row.meanwhile) row.meanwhile(*env, screen);
        if (QTest::currentTestFailed()) return;

        row.arrived(*held);
        row.colleague(*held);
        env->backend.resume();
        awaitTask(env->health->check());
        QTRY_VERIFY2_WITH_TIMEOUT(row.truth(screen), "the screen did not show what the server holds", 5000);
        QTRY_VERIFY2_WITH_TIMEOUT(!shownSnack(row.unanswered),
                                  "the lasting message stayed after the truth showed", 5000);
        if (row.bulk) QCOMPARE(held->sent, 3);  // reading again sends nothing
    }
};

QTEST_MAIN(TstRunnerListsSegments)
#include "tst_runner_lists_segments.moc"
