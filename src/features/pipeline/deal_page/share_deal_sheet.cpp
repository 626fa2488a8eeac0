/*
 * Shows who can reach a deal and lets the user add people, change their level or remove them, each
 * change going to the server on its own. load() reads the access list and the team, and refresh()
 * passes the result to a StateView, which gets its rows from buildList(). Granting and revoking
 * both build a changed copy of m_access and give it to change(), which shows the copy at once,
 * sends the request, and can put the former list back. m_access is therefore what the screen shows
 * and may be ahead of the server until a write ends. Adding a person is a choice among team
 * members without access, followed by an ordinary grant.
 */
#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"
#include "features/pipeline/deal_page/deal_sheets.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/sheet_form.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QSet>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {
const QString kShareDealSheetSource = QStringLiteral("Share deal");
// The raw words the server uses, in the order the combo box offers them. buildList() stores each
// one as item data and shows the capitalised form, so the label can change without altering what
// is sent.
const QStringList kLevels{QStringLiteral("view"), QStringLiteral("edit"), QStringLiteral("manage")};

QString levelLabel(const QString& level) {
    return level.isEmpty() ? level : level.left(1).toUpper() + level.mid(1);
}

// The row's own layout is the horizontal one, so a caller can append controls at the right through
// row->layout(), as buildList() does for grants. An empty second text adds no label, which leaves
// the name centred on its own.
QWidget* personRow(const QString& iconName, const QString& name, const QString& second, QWidget* parent) {
    auto* row = new QWidget(parent);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 4, 0, 4);
    h->setSpacing(12);
    h->addWidget(new IconLabel(iconName, 24, ColorRole::primary, row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    auto* n = new ElidedLabel(name, row);
    n->setObjectName(QStringLiteral("personName"));
    texts->addWidget(n);
    if (!second.isEmpty()) texts->addWidget(makeLabel(second, TextStyle::bodySmall, "onSurfaceVariant", row));
    h->addLayout(texts, 1);
    return row;
}
}  // namespace

ShareDealSheet::ShareDealSheet(qint64 dealId, QPointer<ApiClient> api, QWidget* context)
    : BottomSheet(context), m_dealId(dealId), m_api(std::move(api)) {
    setObjectName(QStringLiteral("shareDealSheet"));
    setMaxHeightFraction(0.75);
    auto* body = new QWidget();
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(24, 16, 24, 16);
    col->setSpacing(8);
    auto* head = new QHBoxLayout();
    head->addWidget(makeSheetTitle(QStringLiteral("Who can access this deal"), body, TextStyle::titleMedium),
                    1);
    m_addPerson = makeIconButton(QStringLiteral("person_add"), QStringLiteral("Add a person"), 22, body);
    m_addPerson->setObjectName(QStringLiteral("addPersonButton"));
    connect(m_addPerson, &QToolButton::clicked, this, &ShareDealSheet::addPerson);
    head->addWidget(m_addPerson);
    col->addLayout(head);
    col->addWidget(makeDivider(body));
    m_view = new StateView(body);
    m_view->setMinimumHeight(220);
    col->addWidget(m_view, 1);
    setContent(body);
    // Needs m_addPerson and m_view, so it has to follow their creation.
    refresh();
}

void ShareDealSheet::firstShown() {
    reload();
}

void ShareDealSheet::reload() {
    spawn(load(), kShareDealSheetSource);
}

QCoro::Task<void> ShareDealSheet::load() {
    QPointer<ShareDealSheet> self(this);
    m_loading = true;
    m_error = nullptr;
    refresh();
    QPointer<ApiClient> api = m_api;
    try {
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        const DealAccess access = co_await repo.dealAccess(m_dealId);
        if (!self) co_return;
        // The first request may have taken a while and the client can be gone by now, so the
        // pointer is taken and tested again before the second one.
        api = m_api;
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository again(*api);
        const QList<TeamMember> members = co_await again.teamMembers();
        if (!self) co_return;
        // Both results are stored together, after both requests have succeeded. If the second one
        // fails, the earlier access list and team stay as a matching pair.
        m_access = access;
        m_members = members;
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        m_error = failure;
    }
    m_loading = false;
    refresh();
    emit loadFinished();
}

void ShareDealSheet::refresh() {
    // Adding works from the access list and the team, and both are about to be replaced while a
    // load runs.
    m_addPerson->setEnabled(!m_loading);
    m_view->setState<DealAccess>(
        m_loading, m_error, m_access, false, [this](const DealAccess& a) { return buildList(a); }, {},
        [this] { reload(); });
}

// Builds a new widget from scratch on each call and returns it without a parent, so the caller has
// to take it over. The handlers connected here belong to the rows and go with them.
QWidget* ShareDealSheet::buildList(const DealAccess& access) {
    auto* list = new QWidget();
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(0, 8, 0, 8);
    col->setSpacing(4);
    // The access list names people by id only: the team list gives their names.
    const auto nameOf = [this](const QString& uid, const QString& otherwise) {
        for (const TeamMember& m : m_members)
            if (m.uid == uid) return m.label();
        return otherwise;
    };
    // An owner who isn't in the team list is shown by the bare id; a deal without an owner gets
    // the row too, reading "No owner".
    const QString ownerName =
        access.ownerUid ? nameOf(*access.ownerUid, *access.ownerUid) : QStringLiteral("No owner");
    QWidget* owner =
        personRow(QStringLiteral("star"), ownerName, QStringLiteral("Owner · full access"), list);
    owner->setObjectName(QStringLiteral("ownerRow"));
    col->addWidget(owner);
    // With no owner there is nobody for "No one else" to refer to, so the line is left out.
    if (access.grants.isEmpty() && access.ownerUid)
        col->addWidget(
            makeLabel(QStringLiteral("No one else has access yet."), TextStyle::bodySmall, nullptr, list));
    // The name comes from the grant itself if it has one, then from the team list by id, and last
    // from the grant's own label. The middle step is what names a person just added, whose grant
    // holds only an id and a level.
    for (const DealGrant& g : access.grants) {
        QWidget* row =
            personRow(QStringLiteral("person"), g.name ? g.label() : nameOf(g.uid, g.label()), {}, list);
        row->setObjectName(QStringLiteral("grant_") + g.uid);
        auto* level = new QComboBox(row);
        level->setObjectName(QStringLiteral("level"));
        for (const QString& l : kLevels) level->addItem(levelLabel(l), l);
        const int at = int(kLevels.indexOf(g.permission));
        // A level outside the three is shown as it is, with none of the three chosen.
        if (at < 0) level->setPlaceholderText(g.permission);
        // Set explicitly even for -1: a combo box selects its first item when that is added, so an
        // unknown level would otherwise show as "View".
        level->setCurrentIndex(at);
        // Copied for the handlers below, because the grant is only a reference into a list that is
        // replaced by the next change.
        const QString uid = g.uid;
        const QString current = g.permission;
        // activated fires for a choice made by the user, not for setCurrentIndex() above, so
        // building the list sends nothing. It does fire when the present level is picked again,
        // hence the comparison: "edit" chosen over "edit" makes no request.
        connect(level, &QComboBox::activated, this, [this, level, uid, current](int index) {
            const QString chosen = level->itemData(index).toString();
            if (chosen != current) grant(uid, chosen);
        });
        row->layout()->addWidget(level);
        QToolButton* remove =
            makeIconButton(QStringLiteral("close"), QStringLiteral("Remove access"), 18, row);
        remove->setObjectName(QStringLiteral("remove"));
        connect(remove, &QToolButton::clicked, this, [this, uid] { revoke(uid); });
        row->layout()->addWidget(remove);
        col->addWidget(row);
    }
    QLabel* note =
        makeLabel(QStringLiteral("View = can see · Edit = can change · Manage = can also share. Admins "
                                 "always have full access."),
                  TextStyle::bodySmall, "onSurfaceVariant", list);
    note->setWordWrap(true);
    col->addWidget(note);
    col->addStretch(1);
    return list;
}

// Finds the row by the object name buildList() gave it, and gives null when no grant with that id
// is on screen. The owner's row has another name and no level box, so the owner's id gives null
// unless a grant carries it too.
QComboBox* ShareDealSheet::levelOf(const QString& uid) const {
    QWidget* row = findChild<QWidget*>(QStringLiteral("grant_") + uid);
    return row ? row->findChild<QComboBox*>(QStringLiteral("level")) : nullptr;
}

QToolButton* ShareDealSheet::removeOf(const QString& uid) const {
    QWidget* row = findChild<QWidget*>(QStringLiteral("grant_") + uid);
    return row ? row->findChild<QToolButton*>(QStringLiteral("remove")) : nullptr;
}

void ShareDealSheet::addPerson() {
    spawn(runAddPerson(), kShareDealSheetSource);
}
void ShareDealSheet::grant(const QString& uid, const QString& permission) {
    spawn(runGrant(uid, permission), kShareDealSheetSource);
}
void ShareDealSheet::revoke(const QString& uid) {
    spawn(runRevoke(uid), kShareDealSheetSource);
}

QCoro::Task<void> ShareDealSheet::runAddPerson() {
    QPointer<ShareDealSheet> self(this);
    if (!m_access) co_return;
    // Collects the ids that already have access, the owner's included, so that nobody is offered
    // twice.
    QSet<QString> holding;
    if (m_access->ownerUid) holding.insert(*m_access->ownerUid);
    for (const DealGrant& g : m_access->grants) holding.insert(g.uid);
    QList<TeamMember> left;
    for (const TeamMember& m : m_members)
        if (!holding.contains(m.uid)) left.append(m);
    if (left.isEmpty()) {
        showSnack(this, QStringLiteral("Everyone already has access."));
        emit changeFinished();
        co_return;
    }
    std::optional<QString> chosen;
    DialogAnswers::noteAsked(QStringLiteral("Add a person"));
    // An answer queued in advance takes the place of the chooser. It counts only if it is a string
    // equal to the id of someone still on offer; anything else leaves nobody chosen, the same as
    // closing the chooser.
    if (std::optional<QVariant> queued = DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() == QMetaType::QString)
            for (const TeamMember& m : left)
                if (m.uid == queued->toString()) chosen = m.uid;
    } else {
        QPointer<BottomSheet> chooser = new BottomSheet(this);
        chooser->setObjectName(QStringLiteral("addPersonSheet"));
        auto* body = new QWidget();
        auto* col = new QVBoxLayout(body);
        col->setContentsMargins(16, 12, 16, 16);
        col->addWidget(makeLabel(QStringLiteral("Add a person"), TextStyle::titleMedium, "onSurface", body));
        col->addWidget(makeDivider(body));
        // Shared between the buttons' handlers and this coroutine, so the choice can be read after
        // the wait without touching the chooser, which may no longer exist then.
        auto picked = std::make_shared<QString>();
        for (const TeamMember& m : left) {
            QPushButton* row =
                makeButton(m.label(), ButtonKind::text, QStringLiteral("person_outline"), body);
            row->setStyleSheet(QStringLiteral("text-align: left;"));
            const QString uid = m.uid;
            BottomSheet* raw = chooser.data();
            // The chooser is the context object, so the connection ends with it and the plain
            // pointer can't be used after it is destroyed.
            connect(row, &QPushButton::clicked, raw, [raw, picked, uid] {
                *picked = uid;
                raw->accept();
            });
            col->addWidget(row);
        }
        chooser->setContent(body);
        chooser->open();
        co_await dialogResult(chooser.data());
        // Stays empty when the chooser is closed without a press on a name, and then nothing is
        // granted.
        if (!picked->isEmpty()) chosen = *picked;
    }
    if (!self) co_return;
    if (!chosen) {
        emit changeFinished();
        co_return;
    }
    // A new person starts with "view", the first of the three levels; the box on their row raises
    // it later. changeFinished is sent by change() on this path, so it isn't emitted here.
    co_await runGrant(*chosen, QStringLiteral("view"));
}

namespace {

// The arguments are taken by value and so live in the coroutine's frame, which keeps the request
// independent of the sheet. Waiting here, instead of passing the task on, keeps the local change
// alive until sending has ended.
QCoro::Task<void> grantAccess(WriteTicket ticket, QPointer<ApiClient> api, qint64 dealId, QString uid,
                              QString permission) {
    const PipelineChange change = [dealId, uid, permission](PipelineRepository& repo, WriteTicket sent) {
        return repo.grantAccess(sent, dealId, uid, permission);
    };
    co_await sendPipelineChange(ticket, api, change);
}

QCoro::Task<void> revokeAccess(WriteTicket ticket, QPointer<ApiClient> api, qint64 dealId, QString uid) {
    const PipelineChange change = [dealId, uid](PipelineRepository& repo, WriteTicket sent) {
        return repo.revokeAccess(sent, dealId, uid);
    };
    co_await sendPipelineChange(ticket, api, change);
}

}  // namespace

// The texts are taken by value because they come from a row's handler, and that row may be
// replaced as soon as the changed list is shown.
QCoro::Task<void> ShareDealSheet::runGrant(QString uid, QString permission) {
    if (!m_access) co_return;
    // The person shows at once at the level chosen.
    DealAccess shown = *m_access;
    bool found = false;
    // Someone who already has a grant has its level replaced, and only an unknown id is appended.
    // Going from "view" to "edit" therefore leaves one row for that person, not two.
    for (DealGrant& g : shown.grants)
        if (g.uid == uid) {
            g.permission = permission;
            found = true;
        }
    if (!found) {
        DealGrant added;
        added.uid = uid;
        added.permission = permission;
        shown.grants.append(added);
    }
    const std::function<QCoro::Task<void>(WriteTicket)> send = [api = m_api, id = m_dealId, uid,
                                                                permission](WriteTicket ticket) {
        return grantAccess(ticket, api, id, uid, permission);
    };
    const WriteWords words{QStringLiteral("Couldn’t update access"), QStringLiteral("the access"),
                           QStringLiteral("changed")};
    co_await change(shown, send, words);
}

QCoro::Task<void> ShareDealSheet::runRevoke(QString uid) {
    if (!m_access) co_return;
    DealAccess shown = *m_access;
    // Works on a copy, so m_access still holds the old list for change() to remember. An id
    // without a grant leaves the copy as it was, and the request is sent all the same.
    shown.grants.removeIf([&uid](const DealGrant& g) { return g.uid == uid; });
    const std::function<QCoro::Task<void>(WriteTicket)> send =
        [api = m_api, id = m_dealId, uid](WriteTicket ticket) { return revokeAccess(ticket, api, id, uid); };
    const WriteWords words{QStringLiteral("Couldn’t revoke"), QStringLiteral("the access"),
                           QStringLiteral("revoked")};
    co_await change(shown, send, words);
}

// The shared path of granting and revoking: `shown` is the list as it should look afterwards,
// `send` the request that brings it about, and `words` the texts for reporting on it.
QCoro::Task<void> ShareDealSheet::change(DealAccess shown, std::function<QCoro::Task<void>(WriteTicket)> send,
                                         WriteWords words) {
    QPointer<ShareDealSheet> self(this);
    // Has to be copied before the write starts, since the show step overwrites m_access. If a
    // person goes from "view" to "edit" and the change is taken back, this copy brings "view" back
    // to the screen.
    const std::optional<DealAccess> before = m_access;
    WriteSteps steps;
    steps.show = [this, shown] {
        m_access = shown;
        refresh();
    };
    steps.send = std::move(send);
    steps.takeBack = [this, before] {
        m_access = before;
        refresh();
    };
    steps.reread = [this] { return rereadQuietly(); };
    // Done: the list is read again, names and all.
    steps.onDone = [this] { reload(); };
    steps.words = std::move(words);
    const SayText sayHere = sayOn(this);
    co_await runWrite(this, sayHere, std::move(steps));
    // Emitted once the write has ended, whether or not it succeeded, so a listener has to look at
    // the list itself for the outcome.
    if (self) emit changeFinished();
}

// Unlike load(), it leaves m_loading alone, so the list stays on screen while the request runs,
// and it reads only the access list, keeping the team as it was. The result says whether a new
// list was taken over.
QCoro::Task<bool> ShareDealSheet::rereadQuietly() {
    QPointer<ShareDealSheet> self(this);
    QPointer<ApiClient> api = m_api;
    if (!api) co_return false;
    std::optional<DealAccess> access;
    try {
        PipelineRepository repo(*api);
        access = co_await repo.dealAccess(m_dealId);
    } catch (...) {
        co_return false;  // the list as shown stays; the next try follows
    }
    if (!self) co_return false;
    m_access = access;
    // A fresh list makes an older load error out of date; left in place, it would still be handed
    // to the view by refresh().
    m_error = nullptr;
    refresh();
    co_return true;
}

// Returns when the sheet closes and reports no outcome, since changes are sent one by one while it
// is open and closing confirms nothing.
QCoro::Task<void> showShareDealSheet(QWidget* context, qint64 dealId, QPointer<ApiClient> api) {
    QPointer<ShareDealSheet> sheet = new ShareDealSheet(dealId, std::move(api), context);
    sheet->open();
    co_await dialogResult(sheet.data());
}

}  // namespace kelvanto
