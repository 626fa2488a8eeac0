#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QString>

namespace kelvanto {

struct CardData;

// One painted run of the contacts hint: "Domain: ", the domain itself (underlined), or the count
// of potential e-mails. `text` is what is painted (cut with an ellipsis only when a single run is
// wider than a whole line).
struct CardHintRun {
    QString text;
    QRect rect;
    QFont font;
};

// Where the parts of a card go, shared by painting and hit testing.
struct CardLayout {
    QRect card;
    QRect tick;
    QRect menu;
    QRect name;
    int nameLines = 1;
    QRect number;
    QRect note;
    QRect web;  // the web line; two lines high when the contacts hint wraps
    QList<CardHintRun> hint;
    QRect sic;
    QRect chips;
    QRect figures;
    QRect add;  // shared-member tile
};

// The fonts a card paints with, by pixel size, on the application's family.
QFont cardFont(int pixelSize, bool bold = false, bool italic = false);

// Every card has this one height, so the list keeps a fixed row extent: 202 pixels, or more when
// the fonts need more for the fullest card (a two-line name, a note, a contacts hint on two
// lines, a SIC label, the chips and the figures).
int companyCardHeight();

// The card's rectangle inside its row.
QRect companyCardRect(const QRect& rowRect);

CardLayout layoutCompanyCard(const CardData& card, const QRect& rowRect);

}  // namespace kelvanto
