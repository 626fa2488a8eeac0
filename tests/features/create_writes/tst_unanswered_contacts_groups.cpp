// Company Contacts, the list page's import and a company's history when a write gets no answer or is
// refused. Unanswered, it may have arrived: nothing says "Couldn't", what the user did stays on show
// while the server is silent, and once the health check hears the server the screen reads it again
// by itself and shows what it holds. Refused, it says so and what was shown is taken back.
#include "await_task.h"
#include "screen_writes_env.h"

#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/health/backend_health_service.h"
#include "core/nav/navigator.h"
#include "core/nav/shell_services.h"
#include "core/widgets/contact_group_card.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/state_view_recovery.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/widgets/company_timeline_controller.h"
#include "features/company/widgets/company_timeline_model.h"
#include "features/contacts_lists/company_contacts/company_contacts_screen.h"
#include "features/contacts_lists/company_contacts/held_contact_row.h"
#include "features/contacts_lists/import_contacts/import_contacts_screen.h"
#include "features/contacts_lists/list_detail/contact_list_detail_screen.h"
#include "features/contacts_lists/list_detail/move_to_group_sheet.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonObject>
#include <QPlainTextEdit>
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

namespace {

// The tests wait on the client's health check hearing the server again.
struct ContactsWritesEnv : ScreenWritesEnv {
    std::unique_ptr<BackendCompanyRepository> companies;
    QStringList said;  // every message the snack bar has shown
    bool start() {
        if (!ScreenWritesEnv::start(std::chrono::milliseconds(400))) return false;
        companies = std::make_unique<BackendCompanyRepository>(*api);
        QObject::connect(velmora::SnackBarHost::find(window.get()), &velmora::SnackBarHost::messageShown,
                         window.get(), [this](const QString& text) { said.append(text); });
        return true;
    }
    ~ContactsWritesEnv() {
        window.reset();
        companies.reset();
    }
};

// What the server holds, changed by the writes that reach it and read back by the screens.
struct HeldByServer {
    QJsonObject companies;  // the reply to GET /contact-lists/company-contacts
    QJsonArray activities;  // the history of company 01234567
    QJsonArray members;     // the members of list 2
};

QJsonObject contactJson(const QString& email, bool validated, bool target, const QList<int>& lists) {
    QJsonArray ids;
    for (int id : lists) ids.append(id);
    return {{u"email"_s, email}, {u"firstName"_s, email.section(u'@', 0, 0)}, {u"validated"_s, validated},
            {u"targetProspect"_s, target}, {u"listIds"_s, ids}};
}

// Acme: Ann (Validated, in "Spring mailshot") and Bob (nothing set); Bolt: Eve (nothing set).
QJsonObject companyContactsJson() {
    const auto company = [](const QString& number, const QString& name, const QJsonArray& contacts) {
        return QJsonObject{{u"companyNumber"_s, number}, {u"companyName"_s, name},
                           {u"companyStatus"_s, u"active"_s}, {u"contacts"_s, contacts}};
    };
    return {{u"companies"_s,
             QJsonArray{company(u"SC100"_s, u"Acme Ltd"_s,
                                QJsonArray{contactJson(u"ann@acme.co"_s, true, false, {1}),
                                           contactJson(u"bob@acme.co"_s, false, false, {})}),
                        company(u"SC200"_s, u"Bolt plc"_s,
                                QJsonArray{contactJson(u"eve@bolt.co"_s, false, false, {})})}}};
}

// Applies `change` to the contact `email` of what the server holds.
void changeContact(QJsonObject& companies, const QString& email, const std::function<void(QJsonObject&)>& change) {
    QJsonArray all = companies.value(u"companies"_s).toArray();
    for (qsizetype c = 0; c < all.size(); ++c) {
        QJsonObject company = all.at(c).toObject();
        QJsonArray contacts = company.value(u"contacts"_s).toArray();
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            QJsonObject contact = contacts.at(i).toObject();
            if (contact.value(u"email"_s).toString() != email) continue;
            change(contact);
            contacts[i] = contact;
        }
        company.insert(u"contacts"_s, contacts);
        all[c] = company;
    }
    companies.insert(u"companies"_s, all);
}

void changeMembership(QJsonObject& companies, const QString& email, int listId, bool in) {
    changeContact(companies, email, [listId, in](QJsonObject& contact) {
        QJsonArray ids;
        for (const QJsonValue& id : contact.value(u"listIds"_s).toArray())
            if (id.toInt() != listId) ids.append(id);
        if (in) ids.append(listId);
        contact.insert(u"listIds"_s, ids);
    });
}

// The backend of Company Contacts: the reads answer what `held` holds, and the writes change it
// when they reach the server (a write kept waiting lands when the server answers again).
void serveCompanyContacts(FakeBackend& backend, const std::shared_ptr<HeldByServer>& held) {
    held->companies = companyContactsJson();
    backend.handle("GET", u"/contact-lists/company-contacts"_s,
                   [held](const FakeRequest&) { return FakeReply::json(held->companies); });
    backend.onJson("GET", u"/contact-lists"_s,
                   QJsonObject{{u"lists"_s, QJsonArray{QJsonObject{{u"listId"_s, 1}, {u"name"_s, u"Spring mailshot"_s}},
                                                       QJsonObject{{u"listId"_s, 2}, {u"name"_s, u"Directors"_s}}}}});
    backend.handle("PUT", u"/contact-lists/flags/set"_s, [held](const FakeRequest& r) {
        const QJsonObject body = r.json().toObject();
        changeContact(held->companies, body.value(u"email"_s).toString(), [&body](QJsonObject& contact) {
            for (const QString& key : {u"validated"_s, u"targetProspect"_s})
                if (body.contains(key)) contact.insert(key, body.value(key));
        });
        return FakeReply::json(QJsonObject{});
    });
    backend.handle("POST", u"/contact-lists/*/members"_s, [held](const FakeRequest& r) {
        const int listId = r.decodedPath.section(u'/', 2, 2).toInt();
        changeMembership(held->companies, r.json().toObject().value(u"email"_s).toString(), listId, true);
        return FakeReply::json(QJsonObject{});
    });
    backend.handle("DELETE", u"/contact-lists/*/members"_s, [held](const FakeRequest& r) {
        const int listId = r.decodedPath.section(u'/', 2, 2).toInt();
        changeMembership(held->companies, r.queryValue(u"email"_s), listId, false);
        return FakeReply::json(QJsonObject{});
    });
}

// One write as a screen sends it, and what shows of it.
struct ShownWrite {
    QString unanswered;  // what the screen says when no answer comes
    QString refused;     // how what it says begins when the server refuses it
    QByteArray method;   // the write, refused in the refused rows
    QString route;
    // Opens the screen after its first read; gives what the row looks at.
    std::function<QObject*(ContactsWritesEnv&, const std::shared_ptr<HeldByServer>&)> open;
    // What the user does before the write (with the server answering), and the write itself.
    std::function<void(ContactsWritesEnv&, QObject*)> prepare = [](ContactsWritesEnv&, QObject*) {};
    std::function<void(ContactsWritesEnv&, QObject*)> send;
    // The user's change on show, and what was shown before it.
    std::function<bool(QObject*)> shown;
    std::function<bool(QObject*)> before;
    // The write as it lands on the server when it arrived after all (a request the client gave up
    // on never reaches the fake backend's routes).
    std::function<void(HeldByServer&)> arrived = [](HeldByServer&) {};
    // A colleague's change on the server meanwhile, and whether the screen shows it: it has read
    // the server again (none: the screen shows nothing the server holds).
    std::function<void(HeldByServer&)> colleague;
    std::function<bool(QObject*)> showsColleague;
    // Whether a test can wait out its time limit (the import waits minutes for its answer).
    bool waitable = true;
};

// ---- Company Contacts ----

CompanyContactsScreen* openCompanyContacts(ContactsWritesEnv& env, const std::shared_ptr<HeldByServer>& held) {
    serveCompanyContacts(env.backend, held);
    auto* screen = new CompanyContactsScreen(*env.auth, *env.lists);
    QSignalSpy loaded(&screen->controller(), &CompanyContactsController::loadFinished);
    env.nav->push(screen);
    if (loaded.isEmpty() && !loaded.wait(5000)) return nullptr;
    screen->openCard(u"SC100"_s);
    return screen;
}

const CompanyContactRow* contactIn(QObject* o, const QString& email) {
    const auto& companies = static_cast<CompanyContactsScreen*>(o)->controller().companies();
    if (!companies) return nullptr;
    for (const CompanyWithContacts& c : *companies)
        for (const CompanyContactRow& r : c.contacts)
            if (r.email == email) return &r;
    return nullptr;
}

// Bob's row under Acme's opened card, as drawn now (rows are drawn again after every change).
HeldContactRow* bobsRow(QObject* o) {
    ContactGroupCard* card = static_cast<CompanyContactsScreen*>(o)->openedCard(u"SC100"_s);
    if (!card) return nullptr;
    for (HeldContactRow* r : card->findChildren<HeldContactRow*>())
        if (r->email() == u"bob@acme.co"_s) return r;
    return nullptr;
}

// A colleague marks Ann a target prospect.
void annMadeTarget(HeldByServer& held) {
    changeContact(held.companies, u"ann@acme.co"_s, [](QJsonObject& c) { c.insert(u"targetProspect"_s, true); });
}
bool showsAnnAsTarget(QObject* o) {
    const CompanyContactRow* ann = contactIn(o, u"ann@acme.co"_s);
    return ann && ann->targetProspect;
}

ShownWrite companyContactsWrite() {
    ShownWrite w;
    w.unanswered = mayHaveBeenText(u"the change"_s, u"saved"_s);
    w.method = "PUT";
    w.route = u"/contact-lists/flags/set"_s;
    w.refused = u"Couldn’t update: "_s;
    w.open = [](ContactsWritesEnv& env, const std::shared_ptr<HeldByServer>& held) -> QObject* {
        return openCompanyContacts(env, held);
    };
    w.colleague = annMadeTarget;
    w.showsColleague = showsAnnAsTarget;
    return w;
}

// Bob's chip clicked on: Validated, else Target prospect.
ShownWrite flagChip(bool validated) {
    ShownWrite w = companyContactsWrite();
    const auto chipOf = [validated](QObject* o) -> velmora::Chip* {
        HeldContactRow* row = bobsRow(o);
        if (!row) return nullptr;
        return validated ? row->validatedChip() : row->targetChip();
    };
    w.send = [chipOf](ContactsWritesEnv&, QObject* o) {
        velmora::Chip* chip = chipOf(o);
        QVERIFY(chip && !chip->isChecked());
        chip->click();
    };
    w.arrived = [validated](HeldByServer& held) {
        changeContact(held.companies, u"bob@acme.co"_s, [validated](QJsonObject& c) {
            c.insert(validated ? u"validated"_s : u"targetProspect"_s, true);
        });
    };
    w.shown = [chipOf](QObject* o) { return chipOf(o) && chipOf(o)->isChecked(); };
    w.before = [chipOf](QObject* o) { return chipOf(o) && !chipOf(o)->isChecked(); };
    return w;
}

// A contact ticked into "Directors" from their mail-group menu, or Ann unticked from "Spring mailshot".
ShownWrite listTick(bool add) {
    ShownWrite w = companyContactsWrite();
    w.method = add ? "POST" : "DELETE";
    w.route = u"/contact-lists/*/members"_s;
    w.refused = u"Couldn’t update list: "_s;
    const QString email = add ? u"bob@acme.co"_s : u"ann@acme.co"_s;
    const qint64 listId = add ? 2 : 1;
    w.send = [email, listId](ContactsWritesEnv&, QObject* o) {
        CompanyContactsController& c = static_cast<CompanyContactsScreen*>(o)->controller();
        spawn(c.toggleList(u"SC100"_s, email, listId), u"test"_s);
    };
    const auto in = [email, listId](QObject* o) {
        const CompanyContactRow* r = contactIn(o, email);
        return r && r->listIds.contains(listId);
    };
    w.arrived = [email, listId, add](HeldByServer& held) { changeMembership(held.companies, email, int(listId), add); };
    w.shown = [in, add](QObject* o) { return in(o) == add; };
    w.before = [in, add](QObject* o) { return in(o) != add; };
    return w;
}

// Bob and Eve selected, then set Validated, or added to "Directors", from the selection bar.
ShownWrite bulk(bool flags) {
    ShownWrite w = companyContactsWrite();
    // One run: Bob's went unanswered (or was refused) and Eve's was never sent.
    w.unanswered =
        flags ? u"No answer from the server in time: 0 contacts saved, 1 may have been saved, 1 not sent."_s
              : u"No answer from the server in time: 0 contacts added, 1 may have been added, 1 not sent."_s;
    if (!flags) {
        w.method = "POST";
        w.route = u"/contact-lists/*/members"_s;
    }
    w.refused = u"Couldn’t finish: refused. 0 contacts "_s;
    w.send = [flags](ContactsWritesEnv&, QObject* o) {
        CompanyContactsController& c = static_cast<CompanyContactsScreen*>(o)->controller();
        c.toggleSelecting();
        c.setSelected(CompanyContactsController::keyOf(u"SC100"_s, u"bob@acme.co"_s), true);
        c.setSelected(CompanyContactsController::keyOf(u"SC200"_s, u"eve@bolt.co"_s), true);
        if (flags)
            spawn(c.bulkSetFlags(BulkFlag::markValidated), u"test"_s);
        else
            spawn(c.bulkAddToList(ContactList::withId(2, u"Directors"_s)), u"test"_s);
    };
    w.arrived = [flags](HeldByServer& held) {  // Bob's; Eve's was never sent
        if (flags)
            changeContact(held.companies, u"bob@acme.co"_s, [](QJsonObject& c) { c.insert(u"validated"_s, true); });
        else
            changeMembership(held.companies, u"bob@acme.co"_s, 2, true);
    };
    // Nothing shows before the answer: what the user did is the selection, kept for another press.
    w.shown = [](QObject* o) {
        const CompanyContactsController& c = static_cast<CompanyContactsScreen*>(o)->controller();
        return c.isSelecting() && c.selection().size() == 2;
    };
    w.before = [flags](QObject* o) {
        const CompanyContactRow* bob = contactIn(o, u"bob@acme.co"_s);
        return bob && (flags ? !bob->validated : !bob->listIds.contains(2));
    };
    return w;
}

// ---- A list's page: copying the selection to another list ----

QJsonObject memberJson(const QString& number, const QString& email) {
    return {{u"companyNumber"_s, number}, {u"companyName"_s, u"Acme Ltd"_s}, {u"email"_s, email}};
}

MoveToGroupSheet* shownMoveSheet() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* sheet = qobject_cast<MoveToGroupSheet*>(w); sheet && sheet->isVisible()) return sheet;
    return nullptr;
}

qsizetype membersShown(QObject* o) {
    qsizetype n = 0;
    for (const ContactListDetailScreen::Group& g : static_cast<ContactListDetailScreen*>(o)->shownGroups())
        n += g.members.size();
    return n;
}

ShownWrite listCopy() {
    ShownWrite w;
    w.unanswered = mayHaveBeenText(u"the copy"_s, u"made"_s);
    w.refused = u"Couldn’t complete: "_s;
    w.method = "POST";
    w.route = u"/contact-lists/*/members"_s;
    w.open = [](ContactsWritesEnv& env, const std::shared_ptr<HeldByServer>& held) -> QObject* {
        held->members = {memberJson(u"SC100"_s, u"ann@acme.co"_s), memberJson(u"SC100"_s, u"bob@acme.co"_s)};
        env.backend.onJson("GET", u"/contact-lists"_s,
                           QJsonObject{{u"lists"_s, QJsonArray{QJsonObject{{u"listId"_s, 1}, {u"name"_s, u"Spring mailshot"_s}},
                                                               QJsonObject{{u"listId"_s, 2}, {u"name"_s, u"Directors"_s}}}}});
        env.backend.handle("GET", u"/contact-lists/2/members"_s, [held](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"members"_s, held->members}});
        });
        env.backend.onJson("POST", u"/contact-lists/*/members"_s, QJsonObject{});
        auto* screen = new ContactListDetailScreen(ContactList::withId(2, u"Directors"_s), *env.lists);
        QSignalSpy loaded(screen, &ContactListDetailScreen::loadFinished);
        env.nav->push(screen);
        if (loaded.isEmpty() && !loaded.wait(5000)) return nullptr;
        return screen;
    };
    w.prepare = [](ContactsWritesEnv&, QObject* o) {
        auto* screen = static_cast<ContactListDetailScreen*>(o);
        screen->selectToggle()->click();
        screen->allNoneButton()->click();
        QCOMPARE(screen->selection().size(), 2);
        QTRY_VERIFY(screen->moveCopyButton()->isEnabled());
        screen->moveCopyButton()->click();
        QTRY_VERIFY(shownMoveSheet() && !shownMoveSheet()->isLoading());
        MoveToGroupSheet* sheet = shownMoveSheet();
        const int i = sheet->destination()->findText(u"Spring mailshot"_s);
        QVERIFY(i >= 0);
        sheet->destination()->setCurrentIndex(i);
        emit sheet->destination()->activated(i);
    };
    w.send = [](ContactsWritesEnv&, QObject*) {
        MoveToGroupSheet* sheet = shownMoveSheet();
        QVERIFY(sheet);
        sheet->copyButton()->click();
    };
    // Nothing shows before the answer: the selection stays for another press either way.
    const auto selected = [](QObject* o) {
        auto* screen = static_cast<ContactListDetailScreen*>(o);
        return screen->isSelecting() && screen->selection().size() == 2;
    };
    w.shown = selected;
    w.before = [selected](QObject* o) {
        auto* screen = static_cast<ContactListDetailScreen*>(o);
        return membersShown(o) == 2 && (!screen->isSelecting() || selected(o));
    };
    // A colleague adds Cy to "Directors".
    w.colleague = [](HeldByServer& held) { held.members.append(memberJson(u"SC100"_s, u"cy@acme.co"_s)); };
    w.showsColleague = [](QObject* o) { return membersShown(o) == 3; };
    return w;
}

// ---- The contact import ----

ShownWrite contactImport() {
    ShownWrite w;
    w.unanswered = mayHaveBeenText(u"the import"_s, u"done"_s);
    w.refused = u"Import failed: "_s;
    w.method = "POST";
    w.route = u"/contact-lists/import"_s;
    w.open = [](ContactsWritesEnv& env, const std::shared_ptr<HeldByServer>&) -> QObject* {
        auto* screen = new ImportContactsScreen(*env.lists, ContactList::withId(2, u"Directors"_s));
        env.nav->push(screen);
        screen->pasteBox()->setPlainText(u"zoe@acme.co"_s);
        return screen;
    };
    w.send = [](ContactsWritesEnv&, QObject* o) {
        spawn(static_cast<ImportContactsScreen*>(o)->runImport(), u"test"_s);
    };
    // What was pasted stays for another press either way; no result is shown.
    const auto kept = [](QObject* o) {
        auto* screen = static_cast<ImportContactsScreen*>(o);
        return screen->pasteBox()->toPlainText() == u"zoe@acme.co"_s && !screen->result();
    };
    w.shown = kept;
    w.before = kept;
    w.waitable = false;
    return w;
}

// ---- A company's history: the done tick ----

const QString kHistoryCompany = u"01234567"_s;

QJsonObject activityJson(int id, const QString& subject, bool done) {
    return {{u"activityId"_s, id}, {u"activityType"_s, u"task"_s}, {u"subject"_s, subject},
            {u"activityAt"_s, u"2024-03-05T10:00:00Z"_s}, {u"dueAt"_s, u"2024-03-01T09:00:00Z"_s},
            {u"done"_s, done}};
}

bool entryDone(QObject* o, int row) {
    CompanyTimelineModel* model = static_cast<CompanyTimelineController*>(o)->model();
    return row < model->rowCount() && model->index(row, 0).data(CompanyTimelineModel::DoneRole).toBool();
}

ShownWrite doneTick() {
    ShownWrite w;
    w.unanswered = mayHaveBeenText(u"the entry"_s, u"marked done"_s);
    w.refused = u"Couldn’t mark this entry done: "_s;
    w.method = "PUT";
    w.route = u"/company-activities/41"_s;
    w.open = [](ContactsWritesEnv& env, const std::shared_ptr<HeldByServer>& held) -> QObject* {
        held->activities = {activityJson(41, u"Send the pack"_s, false), activityJson(42, u"Call back"_s, false)};
        env.backend.handle("GET", u"/companies/01234567/activities"_s, [held](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"activities"_s, held->activities},
                                               {u"total"_s, int(held->activities.size())}});
        });
        env.backend.onJson("GET", u"/companies/01234567/activities/counts"_s,
                           QJsonObject{{u"byType"_s, QJsonObject{{u"task"_s, 2}}}, {u"total"_s, 2}, {u"open"_s, 2}});
        env.backend.handle("PUT", u"/company-activities/*"_s, [held](const FakeRequest& r) {
            const int id = r.decodedPath.section(u'/', 2, 2).toInt();
            for (qsizetype i = 0; i < held->activities.size(); ++i) {
                QJsonObject a = held->activities.at(i).toObject();
                if (a.value(u"activityId"_s).toInt() != id) continue;
                a.insert(u"done"_s, r.json().toObject().value(u"done"_s));
                held->activities[i] = a;
            }
            return FakeReply::json(QJsonObject{});
        });
        auto* controller = new CompanyTimelineController(QPointer<BackendCompanyRepository>(env.companies.get()),
                                                         kHistoryCompany, env.window.get());
        QWidget* window = env.window.get();
        QObject::connect(controller, &CompanyTimelineController::doneFailed, window,
                         [window](const QString& text) { velmora::showSnack(window, text); });
        QSignalSpy loaded(controller, &CompanyTimelineController::loadFinished);
        controller->reload();
        return loaded.wait(5000) ? controller : nullptr;
    };
    w.send = [](ContactsWritesEnv&, QObject* o) { static_cast<CompanyTimelineController*>(o)->toggleDone(41); };
    w.arrived = [](HeldByServer& held) {
        QJsonObject a = held.activities.at(0).toObject();
        a.insert(u"done"_s, true);
        held.activities[0] = a;
    };
    w.shown = [](QObject* o) { return entryDone(o, 0); };
    w.before = [](QObject* o) { return !entryDone(o, 0); };
    w.colleague = [](HeldByServer& held) {
        QJsonObject a = held.activities.at(1).toObject();
        a.insert(u"done"_s, true);
        held.activities[1] = a;
    };
    w.showsColleague = [](QObject* o) { return entryDone(o, 1); };
    return w;
}

using ShownWriteMaker = std::function<ShownWrite()>;

}  // namespace

Q_DECLARE_METATYPE(ShownWriteMaker)

class TstUnansweredContactsGroups : public QObject {
    Q_OBJECT

    std::unique_ptr<ContactsWritesEnv> env;

private slots:
    void init() {
        env = std::make_unique<ContactsWritesEnv>();
        QVERIFY(env->start());
    }
    void cleanup() {
        env.reset();
        ShellServices::set({});
        RereadWhenBack::resetDelaysForTests();
    }

    void aWriteUnansweredStaysAndARefusalIsTakenBack_data() {
        QTest::addColumn<ShownWriteMaker>("make");
        QTest::addColumn<bool>("refused");
        const QList<std::pair<const char*, ShownWriteMaker>> writes{
            {"Validated chip", [] { return flagChip(true); }},
            {"Target prospect chip", [] { return flagChip(false); }},
            {"list ticked", [] { return listTick(true); }},
            {"list unticked", [] { return listTick(false); }},
            {"bulk Validated", [] { return bulk(true); }},
            {"bulk add to list", [] { return bulk(false); }},
            {"list page copy", listCopy},
            {"contact import", contactImport},
            {"history entry done", doneTick},
        };
        for (const auto& [name, make] : writes) {
            if (make().waitable) QTest::addRow("%s, no answer", name) << make << false;
            QTest::addRow("%s, refused", name) << make << true;
        }
    }
    // Unanswered: "may have been …" (a lasting message), the change stays while the server is
    // silent, and the screen shows what the server holds once it answers, with no refresh.
    // Refused: "Couldn't …" and the change is taken back.
    void aWriteUnansweredStaysAndARefusalIsTakenBack() {
        QFETCH(ShownWriteMaker, make);
        QFETCH(bool, refused);
        // Only the health check hearing the server brings the screen back in this test.
        RereadWhenBack::setDelays(1h, 1h);
        setStateViewRecoveryDelays(1h, 1h);
        BackendHealthService health(*env->api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{&health, nullptr, nullptr});
        env->backend.onJson("GET", u"/health"_s, QJsonObject{{u"status"_s, u"ok"_s}});
        const ShownWrite write = make();
        auto held = std::make_shared<HeldByServer>();
        QPointer<QObject> screen = write.open(*env, held);
        QVERIFY(screen);
        QVERIFY(write.before(screen));
        write.prepare(*env, screen);
        if (QTest::currentTestFailed()) return;

        if (refused) {
            env->backend.onJson(write.method, write.route, QJsonObject{{u"message"_s, u"Refused."_s}}, 409);
            write.send(*env, screen);
            if (QTest::currentTestFailed()) return;
            QTRY_VERIFY2_WITH_TIMEOUT(env->said.filter(write.refused).size() == 1,
                                      qPrintable(env->said.join(u'\n')), 8000);
            // In plain words: the server's reason, never an exception's name.
            QVERIFY2(
                env->said.filter(write.refused).constFirst().contains(u"refused."_s, Qt::CaseInsensitive) &&
                    !env->said.join(u'\n').contains(u"ApiException"_s),
                qPrintable(env->said.join(u'\n')));
            QTRY_VERIFY2(write.before(screen), "the refused change is still on show");
            QVERIFY(!env->said.join(u'\n').contains(u"No answer"_s));
            return;
        }

        env->backend.pause();
        write.send(*env, screen);
        if (QTest::currentTestFailed()) return;
        QTRY_COMPARE_WITH_TIMEOUT(env->snack(), write.unanswered, 8000);
        QVERIFY2(!env->said.join(u'\n').contains(u"Couldn"_s), qPrintable(env->said.join(u'\n')));
        QVERIFY2(write.shown(screen), "what the user did was taken back");
        // The server is still silent (the health check hears nothing twice): the change stays.
        awaitTask(health.check());
        awaitTask(health.check());
        QTRY_COMPARE_WITH_TIMEOUT(health.state(), BackendHealth::down, 5000);  // the write's own silence had it look too
        QVERIFY2(write.shown(screen), "what the user did was taken back while the server was silent");

        write.arrived(*held);  // it did arrive
        if (write.colleague) write.colleague(*held);
        env->backend.resume();
        awaitTask(health.check());
        if (write.showsColleague) {
            QTRY_VERIFY2_WITH_TIMEOUT(write.showsColleague(screen), "the screen did not read the server again",
                                      5000);
            // No read is left waiting for the server (one done goes away).
            const auto waiting = [screen] {
                for (const RereadWhenBack* r : screen->findChildren<RereadWhenBack*>())
                    if (r->isWaiting()) return true;
                return false;
            };
            QTRY_VERIFY(!waiting());
        }
        QVERIFY2(write.shown(screen), "what the server holds is not what is shown");
    }
};

QTEST_MAIN(TstUnansweredContactsGroups)
#include "tst_unanswered_contacts_groups.moc"
