#pragma once

#include <QFont>
#include <QList>
#include <QRect>
#include <QPoint>
#include <QString>

namespace kelvanto {

struct CardData;

// One painted run of the contacts hint: "Domain: ", the domain itself (underlined), or the count of
// potential e-mails. `text` is what is painted, cut with an ellipsis when the line is short; `link`:
// a tap opens the domain ("Domain: " and the domain).
struct CardHintRun {
    QString text;
    QRect rect;
    QFont font;
    bool link = false;
};

// The name on at most two lines, the second cut with an ellipsis when the rest does not fit.
struct CardNameLines {
    QString first;
    QString second;  // empty: one line
    bool cut = false;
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
    QRect web;  // the web line: one line, whatever it shows
    QList<CardHintRun> hint;
    bool hintCut = false;  // the contacts hint did not fit its line whole
    QRect sic;
    QRect chips;
    QRect figures;
    int figureLabelHeight = 0;  // the labels' part of `figures`, above the values
    QRect add;  // shared-member tile
};

// The fonts a card paints with, by pixel size, on the application's family.
QFont cardFont(int pixelSize, bool bold = false, bool italic = false);

// Every card has this one height, so the list keeps a fixed row extent (the card and the gap below
// it): 202 pixels, or more only where the fonts need more for the fullest card (a two-line name,
// the number, a note, the web line, a SIC label, the chips and the figures).
int companyCardHeight();

// The name broken for a line `width` wide: at the last blank that fits, the rest cut.
CardNameLines splitCardName(const QString& name, int width);

// The full text of a line of the card that is shown cut (the name, the note, the web line, the SIC
// label) when `pos` is over it; else the empty text.
QString cutCardTextAt(const CardData& card, const CardLayout& layout, const QPoint& pos);

// The card's rectangle inside its row.
QRect companyCardRect(const QRect& rowRect);

CardLayout layoutCompanyCard(const CardData& card, const QRect& rowRect);

}  // namespace kelvanto
