#include "features/watchlist/widgets/company_card_layout.h"

#include "features/watchlist/watchlist_logic.h"
#include "features/watchlist/widgets/watchlist_rows_model.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace kelvanto {

namespace {

constexpr int kCardPad = 14;        // left and right, inside the card
constexpr int kCardTop = 12;        // above the name
constexpr int kCardBottom = 12;     // below the figures
constexpr int kCardSide = 12;       // between the list's edge and the card
constexpr int kCardMinHeight = 202; // the card's height wherever the fonts allow it
constexpr int kCardIconRoom = 22;   // a line's leading icon and the gap after it
constexpr int kCardTick = 20;
constexpr int kCardChipsHeight = 22;

// Line heights of the card's texts on the current fonts, never below the ones the card was drawn
// for, and the card height they give.
struct CardMetrics {
    QString fontKey;
    int nameLine = 0;
    int numberLine = 0;
    int line = 0;  // note, web, SIC
    int figureLabel = 0;
    int figureValue = 0;
    int height = 0;
};

const CardMetrics& cardMetrics() {
    static CardMetrics m;
    const QString key = QApplication::font().key();
    if (m.height > 0 && m.fontKey == key) return m;
    m.fontKey = key;
    m.nameLine = QFontMetrics(cardFont(15, true)).height();
    m.numberLine = std::max(16, QFontMetrics(cardFont(12)).height());
    m.line = std::max(18, QFontMetrics(cardFont(13)).height());
    m.figureLabel = std::max(14, QFontMetrics(cardFont(11)).height());
    m.figureValue = std::max(18, QFontMetrics(cardFont(14, true)).height());
    // The fullest card: two name lines, the number, the note, the web line and the SIC label each
    // on one line, the chips, a small gap, then the figures over the bottom padding.
    const int aboveFigures = kCardTop + 2 * m.nameLine + m.numberLine + 2 + 3 * m.line + 3 + kCardChipsHeight + 4;
    const int needed = aboveFigures + m.figureLabel + m.figureValue + kCardBottom;
    m.height = std::max(kCardMinHeight, needed);
    return m;
}

// The contacts hint as runs on one line from `web`'s left: "Domain: ", the domain, then the count
// of potential e-mails. When they do not fit, the domain gives way first (down to a few letters),
// then the count. Gives whether anything was cut.
bool layoutHint(const CardData& d, const QRect& web, QList<CardHintRun>& runs) {
    const QString given = d.website() ? watchlist::hostOf(*d.website()) : QString();
    const QString domain = !given.isEmpty() ? given : d.contacts->domain.value_or(QString());
    const QFont plain = cardFont(13);
    QFont underlined = plain;
    underlined.setUnderline(true);
    const QFontMetrics pfm(plain);
    const QFontMetrics ufm(underlined);
    const int end = web.left() + web.width();
    const QString label = QStringLiteral("Domain: ");
    QString count;
    if (!d.contacts->contacts.isEmpty())
        count = (domain.isEmpty() ? QString() : QStringLiteral(" · ")) + QStringLiteral("Potential emails identified: ") +
                QString::number(d.contacts->contacts.size());
    const int domainWidth = domain.isEmpty() ? 0 : ufm.horizontalAdvance(domain);
    const int countWidth = count.isEmpty() ? 0 : pfm.horizontalAdvance(count);
    int x = web.left();
    bool cut = false;
    const auto place = [&](const QString& full, const QFont& font, int room, bool link) {
        const QFontMetrics fm(font);
        const QString shown = fm.elidedText(full, Qt::ElideRight, std::max(0, room));
        if (shown != full) cut = true;
        if (shown.isEmpty()) return;
        const int width = fm.horizontalAdvance(shown);
        runs.append({shown, QRect(x, web.top(), width, web.height()), font, link});
        x += width;
    };
    if (!domain.isEmpty()) {
        place(label, plain, end - x, true);
        // Room for the count after the domain, but the domain keeps at least a few letters.
        const int keep = std::min(domainWidth, ufm.horizontalAdvance(QStringLiteral("abcdefgh…")));
        const int room = std::max(keep, end - x - countWidth);
        place(domain, underlined, room, true);
    }
    if (!count.isEmpty()) place(count, plain, end - x, false);
    return cut;
}

}  // namespace

QFont cardFont(int pixelSize, bool bold, bool italic) {
    QFont f = QApplication::font();
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

int companyCardHeight() {
    return cardMetrics().height;
}

QRect companyCardRect(const QRect& rowRect) {
    return QRect(rowRect.left() + kCardSide, rowRect.top(), rowRect.width() - 2 * kCardSide,
                 companyCardHeight());
}

CardNameLines splitCardName(const QString& name, int width) {
    const QFontMetrics fm(cardFont(15, true));
    CardNameLines out;
    if (fm.horizontalAdvance(name) <= width) {
        out.first = name;
        return out;
    }
    int cut = int(name.size());
    while (cut > 0 && fm.horizontalAdvance(name.left(cut)) > width) --cut;
    const int blank = int(name.left(cut).lastIndexOf(QLatin1Char(' ')));
    if (blank > 0) cut = blank;
    out.first = name.left(cut);
    const QString rest = name.mid(cut).trimmed();
    out.second = fm.elidedText(rest, Qt::ElideRight, width);
    out.cut = out.second != rest;
    return out;
}

CardLayout layoutCompanyCard(const CardData& d, const QRect& rowRect) {
    const CardMetrics& m = cardMetrics();
    CardLayout l;
    l.card = companyCardRect(rowRect);
    const QRect& c = l.card;
    l.figureLabelHeight = m.figureLabel;
    l.tick = QRect(c.left() + kCardPad, c.top() + kCardTop, kCardTick, kCardTick);
    l.menu = d.selectionMode ? QRect() : QRect(c.right() - kCardPad - 28, c.top() + kCardTop - 4, 28, 28);
    const int nameLeft = l.tick.right() + 11;
    const int nameRight = (d.selectionMode ? c.right() - kCardPad : l.menu.left() - 8);
    const QString name = d.company ? d.company->companyName : QString();
    l.nameLines = splitCardName(name, nameRight - nameLeft).second.isEmpty() ? 1 : 2;
    l.name = QRect(nameLeft, c.top() + kCardTop, nameRight - nameLeft, m.nameLine * l.nameLines);
    l.number = QRect(nameLeft, l.name.bottom() + 1, nameRight - nameLeft, m.numberLine);
    int y = l.number.bottom() + 1 + 2;
    const int left = c.left() + kCardPad;
    const int width = c.width() - 2 * kCardPad;
    if (d.company && d.notePreview()) {
        l.note = QRect(left, y, width, m.line);
        y += m.line;
    }
    l.web = QRect(left, y, width, m.line);
    if (d.company && d.hasContacts()) l.hintCut = layoutHint(d, l.web, l.hint);
    y += m.line;
    if (d.company && d.sicLabel()) {
        l.sic = QRect(left, y, width, m.line);
        y += m.line;
    }
    l.chips = QRect(left, y + 3, width, kCardChipsHeight);
    const int figures = m.figureLabel + m.figureValue;
    l.figures = QRect(left, c.top() + c.height() - kCardBottom - figures, width, figures);
    l.add = QRect(c.right() - kCardPad - 32, c.center().y() - 16, 32, 32);
    return l;
}

QString cutCardTextAt(const CardData& d, const CardLayout& l, const QPoint& pos) {
    if (!d.company) return {};
    const auto cutLine = [&pos](const QRect& r, const QString& text, const QFont& font) {
        return r.contains(pos) && QFontMetrics(font).horizontalAdvance(text) > r.width() - kCardIconRoom;
    };
    if (l.name.contains(pos) && splitCardName(d.company->companyName, l.name.width()).cut)
        return d.company->companyName;
    if (const std::optional<QString> note = d.notePreview(); note && cutLine(l.note, *note, cardFont(13, false, true)))
        return *note;
    if (l.web.contains(pos)) {
        if (!l.hint.isEmpty()) return l.hintCut ? d.webLine() : QString();
        if (cutLine(l.web, d.webLine(), cardFont(13))) return d.webLine();
    }
    if (const std::optional<QString> sic = d.sicLabel(); sic && cutLine(l.sic, *sic, cardFont(13))) return *sic;
    return {};
}

}  // namespace kelvanto
