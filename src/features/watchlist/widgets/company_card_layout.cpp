#include "features/watchlist/widgets/company_card_layout.h"

#include "features/watchlist/watchlist_logic.h"
#include "features/watchlist/widgets/watchlist_rows_model.h"

#include <QApplication>
#include <QFontMetrics>

#include <algorithm>

namespace kelvanto {

namespace {

constexpr int kCardPad = 14;
constexpr int kCardSide = 12;        // between the list's edge and the card
constexpr int kCardMinHeight = 202;  // the card's height wherever the fonts allow it
constexpr int kCardIconRoom = 22;    // a line's leading icon and the gap after it
constexpr int kCardChipsHeight = 24;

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
    m.nameLine = QFontMetrics(cardFont(15, true)).lineSpacing();
    m.numberLine = std::max(16, QFontMetrics(cardFont(12)).height());
    m.line = std::max(18, QFontMetrics(cardFont(13)).height());
    m.figureLabel = std::max(14, QFontMetrics(cardFont(11)).height());
    m.figureValue = std::max(18, QFontMetrics(cardFont(14, true)).height());
    // The fullest card: two name lines, the number, the note, a hint on two lines, the SIC label,
    // the chips, a small gap, then the figures over the bottom padding.
    const int aboveFigures =
        kCardPad + 2 * m.nameLine + 1 + m.numberLine + 4 + 4 * (m.line + 2) + 2 + kCardChipsHeight + 4;
    const int needed = aboveFigures + m.figureLabel + m.figureValue + kCardPad + 1;
    m.height = std::max(kCardMinHeight, needed);
    return m;
}

// The contacts hint as runs laid out from `web`'s top left: "Domain: " and the domain stay
// together, and the count moves to a second line when it does not fit after them. Gives the
// number of lines used.
int layoutHint(const CardData& d, const QRect& web, int lineHeight, QList<CardHintRun>& runs) {
    const QString given = d.website() ? watchlist::hostOf(*d.website()) : QString();
    const QString domain = !given.isEmpty() ? given : d.contacts->domain.value_or(QString());
    const QFont plain = cardFont(13);
    QFont underlined = plain;
    underlined.setUnderline(true);
    const QFontMetrics pfm(plain);
    const QFontMetrics ufm(underlined);
    const int start = web.left() + kCardIconRoom;
    const int end = web.left() + web.width();
    const int pitch = lineHeight + 2;
    int x = start;
    int line = 0;
    const auto place = [&](const QString& text, const QFont& font, int width) {
        runs.append({text, QRect(x, web.top() + line * pitch, width, lineHeight), font});
        x += width;
    };
    if (!domain.isEmpty()) {
        const QString label = QStringLiteral("Domain: ");
        const int labelWidth = pfm.horizontalAdvance(label);
        const QString shown = ufm.elidedText(domain, Qt::ElideRight, std::max(0, end - start - labelWidth));
        place(label, plain, labelWidth);
        place(shown, underlined, ufm.horizontalAdvance(shown));
    }
    if (!d.contacts->contacts.isEmpty()) {
        const QString count =
            QStringLiteral("Potential emails identified: ") + QString::number(d.contacts->contacts.size());
        QString text = domain.isEmpty() ? count : QStringLiteral(" · ") + count;
        if (x > start && x + pfm.horizontalAdvance(text) > end) {
            ++line;
            x = start;
            text = text.trimmed();
        }
        const QString shown = pfm.elidedText(text, Qt::ElideRight, std::max(0, end - x));
        place(shown, plain, pfm.horizontalAdvance(shown));
    }
    return line + 1;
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

CardLayout layoutCompanyCard(const CardData& d, const QRect& rowRect) {
    const CardMetrics& m = cardMetrics();
    CardLayout l;
    l.card = companyCardRect(rowRect);
    const QRect& c = l.card;
    l.tick = QRect(c.left() + kCardPad, c.top() + kCardPad, 22, 22);
    l.menu = d.selectionMode ? QRect() : QRect(c.right() - kCardPad - 28, c.top() + kCardPad - 3, 28, 28);
    const int nameLeft = l.tick.right() + 10;
    const int nameRight = (d.selectionMode ? c.right() - kCardPad : l.menu.left() - 8);
    const QString name = d.company ? d.company->companyName : QString();
    l.nameLines = QFontMetrics(cardFont(15, true)).horizontalAdvance(name) > nameRight - nameLeft ? 2 : 1;
    l.name = QRect(nameLeft, c.top() + kCardPad, nameRight - nameLeft, m.nameLine * l.nameLines);
    int y = l.name.bottom() + 2;
    l.number = QRect(nameLeft, y, nameRight - nameLeft, m.numberLine);
    y += m.numberLine + 4;
    const int left = c.left() + kCardPad;
    const int width = c.width() - 2 * kCardPad;
    const int pitch = m.line + 2;
    if (d.company && d.notePreview()) {
        l.note = QRect(left, y, width, m.line);
        y += pitch;
    }
    int webLines = 1;
    if (d.company && d.hasContacts()) webLines = layoutHint(d, QRect(left, y, width, m.line), m.line, l.hint);
    l.web = QRect(left, y, width, webLines * pitch - 2);
    y += webLines * pitch;
    if (d.company && d.sicLabel()) {
        l.sic = QRect(left, y, width, m.line);
        y += pitch;
    }
    l.chips = QRect(left, y + 2, width, kCardChipsHeight);
    const int figures = m.figureLabel + m.figureValue;
    l.figures = QRect(left, c.bottom() - kCardPad - figures, width, figures);
    l.add = QRect(c.right() - kCardPad - 32, c.center().y() - 16, 32, 32);
    return l;
}

}  // namespace kelvanto
