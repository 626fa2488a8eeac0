/*
 * Builds the cards of the import pages: one for the columns a file should have, and one each for
 * the result of a deal import and of a lead import. The result cards share a frame and the helpers
 * for unmatched names, notes and the review button, and differ in their wording and in when the
 * button or an extra note appears. The builders read their arguments once, while building; only
 * the review callback is kept, inside the button's connection. Object names on the cards and their
 * main parts let other code find them.
 */
#include "features/pipeline/deal_import/import_deals_cards.h"

#include "velmora_design/card.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

QLabel* boldLabel(const QString& text, TextStyle style, QWidget* parent) {
    QLabel* l = makeLabel(text, style, nullptr, parent);
    // font() gives a read-only reference, so a copy is changed and set back.
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

// `tone` may be null, as it is for the result lines, which then name no colour of their own.
QLabel* wrapped(const QString& text, TextStyle style, const char* tone, QWidget* parent) {
    QLabel* l = makeLabel(text, style, tone, parent);
    l->setWordWrap(true);
    return l;
}

// Both result cards start from this frame, so a change of colour or spacing here reaches both. The
// colour is looked up once, when the card is built.
Card* resultFrame(QWidget* parent) {
    auto* card = new Card(parent, CardKind::tonal);
    card->setCardColor(VelmoraThemes::color(ColorRole::surfaceContainer));
    card->body()->setSpacing(6);
    return card;
}

// Adds a heading with the names below it, or nothing at all for an empty list, so that a heading
// never stands alone.
void addUnmatched(Card* card, const QString& label, const QStringList& names) {
    if (names.isEmpty()) return;
    QLabel* heading = makeLabel(label, TextStyle::labelLarge, nullptr, card);
    heading->setObjectName(u"unmatchedLabel"_s);
    card->body()->addWidget(heading);
    QLabel* list = wrapped(unmatchedNames(names), TextStyle::bodySmall, "onSurfaceVariant", card);
    list->setObjectName(u"unmatchedNames"_s);
    card->body()->addWidget(list);
}

// What the rows gave that the import could not use as given, and what it did instead.
void addNotUsed(Card* card, const QStringList& notes) {
    if (notes.isEmpty()) return;
    QLabel* heading =
        makeLabel(u"What the import could not use as given:"_s, TextStyle::labelLarge, nullptr, card);
    heading->setObjectName(u"notUsedLabel"_s);
    card->body()->addWidget(heading);
    // join puts its separator only between notes, so the first bullet is added by hand: notes "a"
    // and "b" become "• a" and "• b" on two lines.
    QLabel* list = wrapped(u"• "_s + notes.join(u"\n• "_s), TextStyle::bodySmall, "onSurfaceVariant", card);
    list->setObjectName(u"notUsedNotes"_s);
    card->body()->addWidget(list);
}

QPushButton* reviewButton(const QString& text, const QString& icon, std::function<void()> review,
                          Card* card) {
    QPushButton* b = makeButton(text, ButtonKind::text, icon, card);
    b->setObjectName(u"reviewButton"_s);
    // The connection owns the callback and ends with the button or the card, whichever goes first.
    // An empty callback is allowed, and the click then does nothing.
    QObject::connect(b, &QPushButton::clicked, card, [review = std::move(review)] {
        if (review) review();
    });
    auto* row = new QHBoxLayout;
    row->addWidget(b);
    // The stretch takes up the rest of the row, so the button keeps its own width instead of
    // filling the card.
    row->addStretch(1);
    // addLayout makes the card's layout the owner of the row, which is why the row is created
    // without a parent.
    card->body()->addLayout(row);
    return b;
}

}  // namespace

// Gives each field a row in the order received: a star, the label with a "required" mark where it
// applies, and the keywords below.
QWidget* makeExpectedFieldsCard(const QString& title, const QList<ImportField>& fields, QWidget* parent) {
    auto* card = new Card(parent, CardKind::outlined);
    card->setObjectName(u"expectedFieldsCard"_s);
    card->body()->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new IconLabel(u"view_column"_s, 20, ColorRole::primary, card));
    QLabel* titleLabel = boldLabel(title, TextStyle::titleSmall, card);
    titleLabel->setObjectName(u"expectedFieldsTitle"_s);
    head->addWidget(titleLabel, 1);
    card->body()->addLayout(head);
    card->body()->addWidget(wrapped(
        u"Prepare your file with these columns. Required fields must be mapped; the rest are optional. "
        u"Column names don’t have to match exactly — the importer auto-detects the keywords shown."_s,
        TextStyle::bodySmall, "onSurfaceVariant", card));
    for (const ImportField& field : fields) {
        auto* row = new QHBoxLayout;
        row->setSpacing(8);
        // A required field is marked by the filled star as well as by the word after its label, so
        // colour is not the only sign.
        auto* star = new IconLabel(field.required ? u"star"_s : u"star_border"_s, 16,
                                   field.required ? ColorRole::primary : ColorRole::onSurfaceVariant, card);
        // Aligned to the top so the star stays beside the label when the keywords wrap onto more
        // lines.
        row->addWidget(star, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        QLabel* label = makeLabel(field.label, TextStyle::bodyMedium, nullptr, card);
        QFont f = label->font();
        f.setWeight(QFont::DemiBold);
        label->setFont(f);
        // The key makes the object name specific to the field: key "title" gives
        // "fieldLabel_title". Two fields with the same key would share a name.
        label->setObjectName(u"fieldLabel_"_s + field.key);
        line->addWidget(label);
        if (field.required) line->addWidget(makeLabel(u"required"_s, TextStyle::labelSmall, "error", card));
        line->addStretch(1);
        texts->addLayout(line);
        // A field without keywords gets no second line, rather than a bare "matches: ". Keywords
        // "value" and "amount" give "matches: value, amount".
        if (!field.keywords.isEmpty()) {
            QLabel* matches = wrapped(u"matches: "_s + field.keywords.join(u", "_s), TextStyle::bodySmall,
                                      "onSurfaceVariant", card);
            matches->setObjectName(u"fieldKeywords_"_s + field.key);
            texts->addWidget(matches);
        }
        // The stretch gives the texts the width the star leaves over, which the wrapped keywords
        // need.
        row->addLayout(texts, 1);
        card->body()->addLayout(row);
    }
    return card;
}

// Adds the parts in the order they appear from top to bottom. The sections for unmatched companies
// and unused values drop out when their lists are empty, while the closing explanation is always
// there.
QWidget* makeDealResultCard(const DealImportResult& result, std::function<void()> review, QWidget* parent) {
    Card* card = resultFrame(parent);
    card->setObjectName(u"dealResultCard"_s);
    card->body()->addWidget(boldLabel(u"Import complete"_s, TextStyle::titleSmall, card));
    QLabel* line = wrapped(dealResultLine(result), TextStyle::bodyMedium, nullptr, card);
    line->setObjectName(u"resultLine"_s);
    card->body()->addWidget(line);
    addUnmatched(card, u"Companies not auto-matched (held for review):"_s, result.unmatchedCompanies);
    addNotUsed(card, result.notUsed);
    card->body()->addWidget(
        wrapped(u"Nothing is rejected: rows whose company couldn’t be matched are HELD for review, where you "
                u"map them "
                u"to a company to create the deal. Re-running is safe — existing deals are skipped."_s,
                TextStyle::bodySmall, "onSurfaceVariant", card));
    // With no rows held there is nothing to open, so the button is left out and `review` is
    // dropped uncalled. From 1 up, the count goes into the button's text.
    if (result.staged >= 1)
        reviewButton(reviewHeldText(result.staged), u"rate_review"_s, std::move(review), card);
    return card;
}

QWidget* makeLeadResultCard(const LeadImportResult& result, std::function<void()> review, QWidget* parent) {
    Card* card = resultFrame(parent);
    card->setObjectName(u"leadResultCard"_s);
    card->body()->addWidget(boldLabel(u"Leads imported"_s, TextStyle::titleSmall, card));
    QLabel* line = wrapped(leadResultLine(result), TextStyle::bodyMedium, nullptr, card);
    line->setObjectName(u"resultLine"_s);
    card->body()->addWidget(line);
    // The label tells the user that the lead exists all the same, where the deal card says the row
    // is held.
    addUnmatched(card, u"Unmatched companies (lead still created, match later):"_s,
                 result.unmatchedCompanies);
    addNotUsed(card, result.notUsed);
    // Only an import that staged named contacts has contacts waiting for an address.
    if (result.contactsStaged >= 1) {
        QLabel* note = wrapped(
            u"The named contacts have no email yet — review them in Lead Contacts to find "
            u"emails (Hunter) and promote them to real contacts."_s,
            TextStyle::bodySmall, "onSurfaceVariant", card);
        note->setObjectName(u"contactsNote"_s);
        card->body()->addWidget(note);
    }
    // Unlike on the deal card, the button does not depend on a count: it is there even when no
    // contacts were staged and the note above is left out.
    reviewButton(u"Review lead contacts"_s, u"person_search"_s, std::move(review), card);
    return card;
}

}  // namespace kelvanto
