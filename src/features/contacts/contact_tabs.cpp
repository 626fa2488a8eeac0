/*
 * Builds the email, pipeline, lists and data pages from one dossier, which is read and never
 * changed. Except for the email list with events, each page is a tabScroll column of sections
 * added from top to bottom and closed by a stretch. An empty list gives its section a single muted
 * line; otherwise each entry becomes a row. Missing names fall back to other text such as the id,
 * and missing details are dropped by joined. The pages are returned without a parent, so the
 * caller must take ownership.
 */
#include "features/contacts/contact_tabs.h"

#include "core/format.h"
#include "core/widgets/outcome_chip.h"
#include "features/contacts/contact_page_parts.h"
#include "features/contacts/widgets/email_events_model.h"
#include "velmora_design/card.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QListView>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

// Empty parts are dropped before joining, so no stray separators appear: {"Won", "", "Acme"} gives
// "Won · Acme". If nothing is left the result is empty, and compactRow then leaves out the
// subtitle label.
QString joined(const QStringList& parts) {
    QStringList kept;
    for (const QString& p : parts)
        if (!p.isEmpty()) kept << p;
    return kept.join(u" · "_s);
}

// Makes an absent value and an empty one look the same, which is what joined needs in order to
// skip both.
QString orEmpty(const std::optional<QString>& v) {
    return v.value_or(QString());
}

// A card of the Pipeline tab: its icon, title and one small line, drawn at `opacity`.
QWidget* pipelineCard(const QString& icon, const QString& title, const QString& line, double opacity,
                      const QString& objectName) {
    auto* card = new velmora::Card(nullptr, velmora::CardKind::outlined);
    card->setObjectName(objectName);
    // The row inside brings its own margins of 4, so the card's are cleared to avoid padding
    // twice.
    card->body()->setContentsMargins(0, 0, 0, 0);
    card->body()->addWidget(compactRow(icon, title, line));
    // The opacity is set on the card and not on its parts, so border, icon and text fade together.
    setOpacity(card, opacity);
    return card;
}

}  // namespace

// Returns one of two kinds of widget: a list view when there are events, or a scrolling column
// with one explanatory line. Callers can rely only on QWidget.
QWidget* buildEmailTab(const PersonDossier& dossier) {
    if (!dossier.events.isEmpty()) {
        auto* view = new QListView();
        view->setObjectName(u"emailEvents"_s);
        view->setFrameShape(QFrame::NoFrame);
        // Row heights may differ, so the view has to ask for the size of each item instead of
        // reusing the first one's.
        view->setUniformItemSizes(false);
        view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // The list is for reading only: with no selection and no focus, clicks and the Tab key
        // leave no highlight on it.
        view->setSelectionMode(QAbstractItemView::NoSelection);
        view->setFocusPolicy(Qt::NoFocus);
        // Without tracking, the view gets mouse moves only while a button is held, so hovering
        // could not be followed.
        view->setMouseTracking(true);
        // A view does not own the model or the delegate it is given. Making the view their parent
        // is what frees them together with it.
        auto* model = new EmailEventsModel(dossier.events, view);
        view->setModel(model);
        view->setItemDelegate(new EmailEventDelegate(view));
        return view;
    }
    QWidget* column = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = tabScroll(&column, &col);
    auto* section = new ContactSection(u"Email activity"_s, {}, column);
    // Reached only without events. A signal means totals exist without single messages behind
    // them, so the text points to Overview instead of claiming that nothing was sent.
    section->addNone(
        dossier.signal
            ? u"No per-message history is held for this address — only the totals shown on "
              u"Overview. Detailed events are recorded once someone is held as a contact."_s
            : u"No marketing email has been sent to this address, or none has been recorded yet."_s);
    col->addWidget(section);
    col->addStretch(1);
    return scroll;
}

QWidget* buildPipelineTab(const PersonDossier& dossier, std::function<void()> schedule) {
    QWidget* column = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = tabScroll(&column, &col);

    QPushButton* scheduleButton =
        velmora::makeButton(u"Schedule a call or task"_s, velmora::ButtonKind::tonal, u"add_task"_s, column);
    scheduleButton->setObjectName(u"scheduleButton"_s);
    // The callback is captured by value because the click comes long after this function has
    // returned. Using column as the context ends the connection with the page, and an empty
    // callback makes the click do nothing.
    QObject::connect(scheduleButton, &QPushButton::clicked, column, [schedule] {
        if (schedule) schedule();
    });
    col->addWidget(scheduleButton, 0, Qt::AlignLeft);

    auto* leads = new ContactSection(u"Leads"_s, {}, column);
    leads->setObjectName(u"leadsSection"_s);
    // No else is needed: the loop below does nothing for an empty list, so the muted line stands
    // alone.
    if (dossier.leads.isEmpty()) leads->addNone(u"No leads for this person."_s);
    for (const PersonLead& l : dossier.leads) {
        // A lead with no title, or an empty one, is named by its id, for example "Lead 42".
        const QString title =
            l.title && !l.title->isEmpty() ? *l.title : u"Lead "_s + QString::number(l.leadId);
        // Statuses by their labels, not the backend's words ("archived" → "Archived").
        const QString status = orEmpty(l.status).isEmpty() ? QString() : OutcomeChip::labelFor(*l.status);
        // The date piece is always present, since formatContactDate gives a dash for a missing
        // date and the line then ends in "Updated —". The other three pieces vanish when empty.
        const QString line = joined({orEmpty(l.stageName), status, orEmpty(l.companyName),
                                     u"Updated "_s + formatContactDate(l.updatedAt)});
        // The flag icon marks attention and the opacity marks state, independently of each other:
        // a finished lead that needs attention has the flag and is still faded to 0.6.
        leads->addRow(pipelineCard(l.attention ? u"flag"_s : u"filter_alt"_s, title, line,
                                   l.isLive() ? 1.0 : 0.6, u"leadCard"_s));
    }
    col->addWidget(leads);

    auto* deals = new ContactSection(u"Deals"_s, {}, column);
    deals->setObjectName(u"dealsSection"_s);
    if (dossier.deals.isEmpty()) deals->addNone(u"No deals for this person."_s);
    for (const PersonDeal& d : dossier.deals) {
        const QString title =
            d.title && !d.title->isEmpty() ? *d.title : u"Deal "_s + QString::number(d.dealId);
        // Only an absent value is left out; a deal worth 0 is still formatted and shown.
        const QString value = d.dealValue ? formatMoney(*d.dealValue) : QString();
        const QString status = orEmpty(d.status).isEmpty() ? QString() : OutcomeChip::labelFor(*d.status);
        const QString line = joined({orEmpty(d.stageName), status, orEmpty(d.companyName), value});
        // Whatever is not open is faded, including a deal without a status.
        deals->addRow(pipelineCard(u"handshake"_s, title, line, d.isOpen() ? 1.0 : 0.6, u"dealCard"_s));
    }
    col->addWidget(deals);

    // The subtitle describes imported entries, so it is passed only when there are some; an empty
    // string makes the section leave the label out.
    auto* history = new ContactSection(
        u"Earlier history"_s,
        dossier.history.isEmpty() ? QString() : u"Calls, meetings and notes imported from Pipedrive."_s,
        column);
    history->setObjectName(u"historySection"_s);
    if (dossier.history.isEmpty()) history->addNone(u"No imported history for this person."_s);
    for (const PersonHistoryItem& h : dossier.history) {
        // The first non-empty text wins: subject, then activity type, then the fixed word. An
        // empty subject with type "call" gives the title "call".
        const QString title = h.subject && !h.subject->isEmpty()             ? *h.subject
                              : h.activityType && !h.activityType->isEmpty() ? *h.activityType
                                                                             : u"Activity"_s;
        history->addRow(compactRow(u"history"_s, title,
                                   joined({orEmpty(h.activityType), formatContactDate(h.activityAt, true)})));
    }
    col->addWidget(history);
    col->addStretch(1);
    return scroll;
}

QWidget* buildListsTab(const PersonDossier& dossier) {
    QWidget* column = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = tabScroll(&column, &col);

    auto* lists = new ContactSection(u"Marketing lists"_s, {}, column);
    if (dossier.lists.isEmpty()) lists->addNone(u"Not on any marketing list."_s);
    for (const PersonListMembership& m : dossier.lists) {
        const QString title = m.name && !m.name->isEmpty() ? *m.name : u"List "_s + QString::number(m.listId);
        lists->addRow(compactRow(u"list"_s, title, u"Added "_s + formatContactDate(m.addedAt)));
    }
    col->addWidget(lists);

    // This subtitle states a general rule and not something about the entries, so it stays even
    // when the person is in no group.
    auto* groups =
        new ContactSection(u"Unsubscribe groups"_s,
                           u"An unsubscribe belongs to the person, so it applies wherever they are "
                           u"held — not just to one company record."_s,
                           column);
    if (dossier.unsubGroups.isEmpty()) groups->addNone(u"Not unsubscribed from anything."_s);
    for (const PersonUnsubGroup& g : dossier.unsubGroups) {
        const QString title =
            g.name && !g.name->isEmpty() ? *g.name : u"Group "_s + QString::number(g.groupId);
        // The prefix is added only when there is a source, so that joined can drop the whole piece
        // instead of showing a bare "via".
        const QString via = g.source && !g.source->isEmpty() ? u"via "_s + *g.source : QString();
        groups->addRow(compactRow(u"unsubscribe"_s, title, joined({via, formatContactDate(g.unsubbedAt)})));
    }
    col->addWidget(groups);
    col->addStretch(1);
    return scroll;
}

QWidget* buildDataTab(const PersonDossier& dossier) {
    QWidget* column = nullptr;
    QVBoxLayout* col = nullptr;
    QScrollArea* scroll = tabScroll(&column, &col);

    auto* global = new ContactSection(u"Global Contact List"_s, {}, column);
    global->setObjectName(u"globalListSection"_s);
    // The optional row is dereferenced only in the else branch, after this test.
    if (!dossier.staged) {
        global->addNone(u"This address is not in the Global Contact List."_s);
    } else {
        const PersonStaged& s = *dossier.staged;
        const QString title = s.fullName && !s.fullName->isEmpty() ? *s.fullName : u"—"_s;
        const QString status = s.status && !s.status->isEmpty() ? u"Status: "_s + *s.status : QString();
        global->addRow(
            compactRow(u"badge"_s, title, joined({orEmpty(s.organisation), orEmpty(s.position), status})));
        // The upload date has no row of its own, so without a file name it is not shown.
        if (s.sourceFileName && !s.sourceFileName->isEmpty())
            global->addRow(compactRow(u"description"_s, *s.sourceFileName,
                                      u"Uploaded "_s + formatContactDate(s.uploadedAt)));
    }
    col->addWidget(global);

    // The reason alone decides whether this section exists; a suppression date or note without a
    // reason shows nothing. The row is tested again because this block stands outside the branch
    // above.
    if (dossier.staged && dossier.staged->suppressReason && !dossier.staged->suppressReason->isEmpty()) {
        const PersonStaged& s = *dossier.staged;
        auto* suppressed =
            new ContactSection(u"Suppressed"_s, u"This address is excluded from mailshots."_s, column);
        suppressed->setObjectName(u"suppressedSection"_s);
        auto* card = new velmora::Card(nullptr, velmora::CardKind::outlined);
        card->setObjectName(u"suppressionCard"_s);
        card->body()->setContentsMargins(0, 0, 0, 0);
        QWidget* row = compactRow(u"block"_s, *s.suppressReason,
                                  joined({formatContactDate(s.suppressedAt), orEmpty(s.suppressNote)}));
        // compactRow gives its icon a muted colour, so it is looked up again and recoloured here.
        // The row holds just the one IconLabel, and adding a second would make this lookup
        // ambiguous.
        if (auto* glyph = row->findChild<velmora::IconLabel*>()) glyph->setRole(velmora::ColorRole::error);
        card->body()->addWidget(row);
        suppressed->addRow(card);
        col->addWidget(suppressed);
    }

    auto* found = new ContactSection(u"How we found them"_s, {}, column);
    found->setObjectName(u"foundSection"_s);
    if (dossier.companies.isEmpty()) found->addNone(u"No contact record held."_s);
    for (const PersonCompanyContext& c : dossier.companies) {
        // The company number is a plain string and not an optional, so it can stand in directly
        // for a missing or empty name.
        const QString title = c.companyName && !c.companyName->isEmpty() ? *c.companyName : c.companyNumber;
        // Zero is a real reading and shows as "Confidence 0%"; only an absent value drops out of
        // the line.
        const QString confidence =
            c.confidence ? u"Confidence "_s + QString::number(*c.confidence) + u"%"_s : QString();
        found->addRow(compactRow(c.isManual ? u"edit"_s : u"search"_s, title,
                                 joined({c.isManual ? u"Added by hand"_s : u"Found by lookup"_s, confidence,
                                         orEmpty(c.verificationStatus)})));
    }
    col->addWidget(found);
    // The stretch takes up the leftover height, which keeps the sections packed at the top of a
    // tall window.
    col->addStretch(1);
    return scroll;
}

}  // namespace kelvanto
