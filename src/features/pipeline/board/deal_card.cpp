/*
 * Turns a deal into a fixed set of display strings and flags, then measures, lays out and paints
 * that set as a card in a board column. Widths are measured first; the geometry step turns them
 * into rectangles, which the height, the text layout and the painting all derive from the same
 * function. Row heights and character widths are cached for the process, and card backgrounds in
 * Qt's pixmap cache. Measuring, layout and painting must be given the same base font and card
 * width, or lines are cut for one size and drawn in another.
 */
#include "features/pipeline/board/deal_card.h"

#include "core/format.h"
#include "core/widgets/outcome_chip.h"
#include "features/pipeline/board/deal_column.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>
#include <QPixmapCache>

#include <algorithm>
#include <array>
#include <cmath>

namespace kelvanto {

using velmora::ColorRole;
using velmora::TextStyle;
using velmora::VelmoraThemes;

namespace {

constexpr int kPadX = 12;
constexpr int kPadY = 10;
constexpr int kSpacing = 4;
constexpr int kFlag = 16;
constexpr int kWarningIcon = 14;
// Room on each side of a lifted card for its shadow. The widest shadow ring in liftedImage reaches
// about this far below the card, so the two must change together.
constexpr int kLiftMargin = 14;

// Each of these font helpers serves both measuring and painting. A size changed in only one of
// those places would make rows clip or wrap wrongly.
QFont titleFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(14);
    f.setBold(true);
    return f;
}
QFont smallFont(const QFont& base) {
    return velmora::textStyleFont(base, TextStyle::bodySmall);
}
QFont labelFont(const QFont& base) {
    return velmora::textStyleFont(base, TextStyle::labelSmall);
}
QFont valueFont(const QFont& base) {
    QFont f = velmora::textStyleFont(base, TextStyle::titleSmall);
    f.setBold(true);
    return f;
}
QFont chipFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    return f;
}

QColor amber(double alpha = 1.0) {
    QColor c = velmora::fixedColor(velmora::FixedColor::overdueAmber);
    c.setAlphaF(float(alpha));
    return c;
}

// Blends a translucent tint onto a base taken as opaque, and returns an opaque colour. Black at
// alpha 0.04 over white gives 0.96 on each channel. The base's own alpha is ignored.
QColor over(const QColor& tint, const QColor& base) {
    const double a = tint.alphaF();
    return QColor::fromRgbF(float(tint.redF() * a + base.redF() * (1 - a)),
                            float(tint.greenF() * a + base.greenF() * (1 - a)),
                            float(tint.blueF() * a + base.blueF() * (1 - a)));
}

// One constant for the chip's measured width, its painted text and the spoken text, so that they
// can't drift apart.
const QString kNoNextStep = QStringLiteral("No next step");

// The card's line heights and fixed sizes for a base font, worked out once while that font lasts.
struct Metrics {
    int title = 0;  // one title line
    int small = 0;
    int bottomRow = 0;
    int outcomeChip = 0;
    QSize noNextStep;
    int nextStep = 0;
};

// Holds a single entry: asking for another base font overwrites it in place. The returned
// reference stays valid but then carries the new font's numbers, so it shouldn't be kept across
// calls with different fonts.
const Metrics& metricsFor(const QFont& base) {
    // Kept for the process (a font must not outlive the application).
    static auto* cache = new std::pair<std::optional<QFont>, Metrics>();
    Metrics& m = cache->second;
    if (cache->first && *cache->first == base) return m;
    cache->first = base;
    const QFontMetrics label(labelFont(base));
    const QFontMetrics chip(chipFont(base));
    m.title = QFontMetrics(titleFont(base)).height();
    m.small = QFontMetrics(smallFont(base)).height();
    // The warning icon, its label and the value share this row, so it takes the tallest of the
    // three and the others are centred in it.
    m.bottomRow = std::max({kWarningIcon, label.height(), QFontMetrics(valueFont(base)).height()});
    // The height of a "won" chip without a stage stands for every outcome row.
    m.outcomeChip = OutcomeChip::paintedSize(QStringLiteral("won"), std::nullopt, true, base).height();
    // Left padding 6, icon 13, gap 4, text, right padding 6: a text 70 wide makes a chip 99 wide.
    // paintCard places the icon and text with the same numbers, so change both together.
    m.noNextStep =
        QSize(6 + 13 + 4 + chip.horizontalAdvance(kNoNextStep) + 6, std::max(chip.height(), 13) + 4);
    m.nextStep = std::max(14, label.height());
    return m;
}

// The width of `text` on one line in `font`. A column measures every card it lays out, and shaping
// each title costs more than the rest of a card's layout: plain ASCII is summed from the font's
// character widths (kept per font), anything else is shaped. Kerning can make the sum a pixel or
// two off, which the card's padding takes.
int lineWidth(const QString& text, const QFont& font) {
    struct Widths {
        QFont font;
        std::array<qreal, 128> ascii{};
    };
    // Kept for the process (a font must not outlive the application).
    static auto* cache = new QList<Widths>();
    // A linear search by font equality. An entry is added for each distinct font and none is
    // removed, which suits the few fonts a card uses.
    auto it = std::find_if(cache->begin(), cache->end(), [&](const Widths& w) { return w.font == font; });
    if (it == cache->end()) {
        Widths w{font, {}};
        const QFontMetricsF fm(font);
        for (int c = 32; c < 127; ++c) w.ascii[size_t(c)] = fm.horizontalAdvance(QChar(c));
        cache->append(w);
        // Appending may move the list's storage, so the iterator is taken again instead of reusing
        // the old end.
        it = cache->end() - 1;
    }
    qreal sum = 0;
    for (const QChar c : text) {
        // One character outside printable ASCII drops the sum and shapes the whole text, since
        // such characters have no entry in the table. Control characters such as tabs go this way
        // too.
        if (c.unicode() < 32 || c.unicode() >= 127) return QFontMetrics(font).horizontalAdvance(text);
        sum += it->ascii[c.unicode()];
    }
    // Rounded up, so 100.2 counts as 101 and a text that is slightly too wide isn't taken to fit
    // in 100.
    return int(std::ceil(sum));
}

// The lines a text of `advance` pixels takes at `width`, at most two.
int linesFor(const QString& text, int advance, int width) {
    // Empty text takes no line at all. geometry raises this to one line for the title, so that an
    // untitled deal keeps its title row.
    if (text.isEmpty()) return 0;
    return advance <= width ? 1 : 2;
}

}  // namespace

// ---- Look ----

DealCardLook DealCardLook::of(const Deal& deal) {
    DealCardLook look;
    look.title = deal.title;
    look.attention = deal.attention;
    // A missing or blank reason falls back to the general text, so the optional is dereferenced
    // only when it holds something. The reason is tested trimmed but shown as it was given.
    look.attentionTip = deal.attentionReason.value_or(QString()).trimmed().isEmpty()
                            ? QStringLiteral("Flagged for attention")
                            : *deal.attentionReason;
    look.companyLine = deal.companyDisplay();
    if (deal.primaryEmail && !deal.primaryEmail->isEmpty())
        look.companyLine += QStringLiteral(" · ") + *deal.primaryEmail;
    // Only won and lost deals get an outcome, and only open ones a next step below. Any other
    // status gets neither row.
    if (deal.status == QLatin1String("won") || deal.status == QLatin1String("lost")) {
        look.outcome = deal.status;
        look.stageLabel = stageWorthShowing(deal);
        look.closedDetail = closedDetailOf(deal);
    }
    look.status = CompanyStatusInfo::of(deal.companyStatus);
    look.value = deal.valueLabel();
    if (deal.status == QLatin1String("open")) {
        const std::optional<QDateTime> next = deal.nextActivityDate();
        look.nextStep = next ? NextStep::planned : NextStep::missing;
        // Converted to local time before the day is taken: late evening in UTC can already be the
        // next day for the user.
        if (next) look.nextStepText = QStringLiteral("Next: ") + shortDate(next->toLocalTime());
    }
    QStringList lines;
    const QString added = formatIsoDate(deal.createdAt.value_or(QString()));
    if (!added.isEmpty()) lines << QStringLiteral("Added ") + added;
    const QString updated = formatIsoDate(deal.updatedAt.value_or(QString()));
    if (!updated.isEmpty()) lines << QStringLiteral("Updated ") + updated;
    look.hoverText = lines.join(QLatin1Char('\n'));

    // The card is painted by hand, so this joined text carries its content in words. It follows
    // the painted order except for the attention note, which comes last.
    QStringList spoken{deal.title, look.companyLine};
    if (!look.outcome.isEmpty()) {
        spoken << OutcomeChip::labelFor(look.outcome) +
                      (look.stageLabel ? QStringLiteral(" (") + *look.stageLabel + QStringLiteral(")")
                                       : QString());
        if (look.closedDetail) spoken << *look.closedDetail;
    }
    // The label is dereferenced unchecked, so a status that has a chip must also have a label.
    if (look.status.hasChip()) spoken << *look.status.label();
    if (look.value) spoken << *look.value;
    if (look.nextStep == NextStep::planned) spoken << look.nextStepText;
    if (look.nextStep == NextStep::missing) spoken << kNoNextStep;
    if (look.attention) spoken << look.attentionTip;
    look.accessibleText = spoken.join(QStringLiteral(", "));
    return look;
}

std::optional<QString> DealCardLook::closedDetailOf(const Deal& deal) {
    const std::optional<QString> summary = closedSummary(deal);
    if (!summary) return std::nullopt;
    QString text = *summary;
    // The outcome chip already says won or lost, so one leading word is dropped: "Won 3 Mar"
    // becomes "3 Mar", and a bare "Lost" leaves nothing and gives no detail. The match is
    // case-sensitive and stops at the first word found.
    for (const QString& word : {QStringLiteral("Won"), QStringLiteral("Lost")}) {
        if (text.startsWith(word)) {
            text = text.mid(word.size());
            if (text.startsWith(QLatin1Char(' '))) text = text.mid(1);
            break;
        }
    }
    text = text.trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

std::optional<QString> DealCardLook::stageWorthShowing(const Deal& deal) {
    const QString name = deal.stageName.value_or(QString()).trimmed();
    if (name.isEmpty()) return std::nullopt;
    // A stage named like the outcome, in any case, would only repeat the chip: a won deal in a
    // stage called "WON" shows no stage.
    if (name.compare(OutcomeChip::labelFor(deal.status), Qt::CaseInsensitive) == 0) return std::nullopt;
    return name;
}

QString DealCardLook::shortDate(const QDateTime& local) {
    return formatDayMonth(local.date());
}

// ---- Geometry ----

QRect DealCardDelegate::cardRect(const QRect& item) {
    // sizeHint takes off the same insets for the width and adds the same gaps to the height. If
    // they differ, the painted card no longer has the height that was measured.
    return item.adjusted(kInsetX, kGapY, -kInsetX, -kGapY);
}

QRect DealCardDelegate::flagRect(const QRect& card, const DealCardLook& look, const QFont& base) {
    if (!look.attention) return {};
    const int line = metricsFor(base).title;
    // Centred on the first title line, not on the whole title, so it stays at the top when the
    // title wraps.
    return QRect(card.left() + kPadX, card.top() + kPadY + (line - kFlag) / 2, kFlag, kFlag);
}

DealCardDelegate::Measured DealCardDelegate::measure(const DealCardLook& look, const QFont& base) {
    Measured m;
    m.title = lineWidth(look.title, titleFont(base));
    if (look.closedDetail) m.detail = lineWidth(*look.closedDetail, smallFont(base));
    // The value is shaped in full rather than summed, because it is set flush right and never
    // wrapped or shortened.
    if (look.value) m.value = QFontMetrics(valueFont(base)).horizontalAdvance(*look.value);
    return m;
}

DealCardDelegate::Geometry DealCardDelegate::geometry(const QRect& card, const DealCardLook& look,
                                                      const QFont& base, const Measured& measured) {
    // Only the card's left, top and width are used here, never its height. That lets cardHeight
    // pass a card of height 0 and read the height off the result.
    const Metrics& metrics = metricsFor(base);
    Geometry g;
    g.card = card;
    const int left = card.left() + kPadX;
    const int right = card.right() + 1 - kPadX;  // one past the last column
    const int width = std::max(0, right - left);
    int y = card.top() + kPadY;

    g.flag = flagRect(card, look, base);
    // The flag narrows the title and can push it to a second line. On a card 240 wide the title
    // has 216 pixels without a flag and 194 with one, so a title of 200 takes one line or two.
    const int titleLeft = g.flag.isEmpty() ? left : g.flag.right() + 1 + 6;
    const int titleLines = std::max(1, linesFor(look.title, measured.title, right - titleLeft));
    g.title = QRect(titleLeft, y, std::max(0, right - titleLeft), titleLines * metrics.title);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1 wherever the next row
    // starts. With a title line of 19, the title covers 10 to 28 and the company row starts at 33.
    y = g.title.bottom() + 1 + kSpacing;

    g.company = QRect(left, y, width, metrics.small);
    y = g.company.bottom() + 1 + kSpacing;

    if (!look.outcome.isEmpty()) {
        g.outcome = QRect(left, y, width, metrics.outcomeChip);
        y = g.outcome.bottom() + 1 + kSpacing;
        if (look.closedDetail) {
            g.detail =
                QRect(left, y, width, linesFor(*look.closedDetail, measured.detail, width) * metrics.small);
            y = g.detail.bottom() + 1 + kSpacing;
        }
    }

    if (look.status.hasChip() || look.value) {
        const int row = metrics.bottomRow;
        int valueLeft = right;
        // The value is placed first and keeps its full width; the warning label gets what is left,
        // down to nothing, and is elided to fit.
        if (look.value) {
            const int w = measured.value + 1;
            g.value = QRect(right - w, y, w, row);
            valueLeft = g.value.left() - 4;
        }
        if (look.status.hasChip()) {
            g.warningIcon = QRect(left, y + (row - kWarningIcon) / 2, kWarningIcon, kWarningIcon);
            const int labelLeft = g.warningIcon.right() + 1 + 4;
            g.warningLabel = QRect(labelLeft, y, std::max(0, valueLeft - labelLeft), row);
        }
        y += row + kSpacing;
    }

    if (look.nextStep != DealCardLook::NextStep::none) {
        // Added to the spacing already in y, this sets the next step 6 pixels below the row before
        // it.
        y += 2;
        const int h =
            look.nextStep == DealCardLook::NextStep::missing ? metrics.noNextStep.height() : metrics.nextStep;
        g.nextStep = QRect(left, y, width, h);
    }
    return g;
}

int DealCardDelegate::cardHeight(const DealCardLook& look, int cardWidth, const QFont& base,
                                 const Measured& measured) {
    const Geometry g = geometry(QRect(0, 0, cardWidth, 0), look, base, measured);
    int bottom = g.company.bottom();
    // The lowest filled row decides the height; rows this deal lacks are empty and skipped. With a
    // title line of 19, a company line of 16 and nothing else, the company row ends at 48 and the
    // card is 48 + 1 + 10 = 59 high.
    for (const QRect& r : {g.outcome, g.detail, g.value, g.warningLabel, g.nextStep})
        if (!r.isEmpty()) bottom = std::max(bottom, r.bottom());
    return bottom + 1 + kPadY;
}

namespace {

QStaticText staticText(const QString& text, const QFont& font) {
    QStaticText t(text);
    t.setTextFormat(Qt::PlainText);  // outside text: never read as markup
    // Laid out ahead for this font. Painting must set the same font first, or Qt has to lay the
    // text out again on drawing.
    t.prepare(QTransform(), font);
    return t;
}

QList<QStaticText> staticLines(const QString& text, const QRect& rect, int advance, const QFont& font,
                               int lineHeight) {
    QList<QStaticText> lines;
    if (text.isEmpty() || rect.isEmpty()) return lines;
    // A text that fits on one line is kept as it is; only a longer one is wrapped and cut.
    if (advance <= rect.width()) return {staticText(text, font)};
    // The rectangle's height is a whole number of lines, so the division gives back the one or two
    // lines it was sized for. lineHeight must be the metric that geometry used.
    for (const QString& line : velmora::wrappedLines(text, font, rect.width(), rect.height() / lineHeight))
        lines.append(staticText(line, font));
    return lines;
}

}  // namespace

DealCardDelegate::Texts DealCardDelegate::layOutTexts(const DealCardLook& look, int cardWidth,
                                                      const QFont& base, const Measured& measured) {
    // Laid out at the origin: the texts depend on the card's width but not on its position, so
    // they stay usable when the card moves. t.width records the width they were cut for.
    const Geometry g = geometry(QRect(0, 0, cardWidth, 0), look, base, measured);
    const Metrics& metrics = metricsFor(base);
    const QFont small = smallFont(base);
    Texts t;
    t.width = cardWidth;
    t.title = staticLines(look.title, g.title, measured.title, titleFont(base), metrics.title);
    t.company = staticText(
        QFontMetrics(small).elidedText(look.companyLine, Qt::ElideRight, g.company.width()), small);
    if (look.closedDetail)
        t.detail = staticLines(*look.closedDetail, g.detail, measured.detail, small, metrics.small);
    // A warning squeezed out by a wide value has an empty rectangle and gets no text, though its
    // icon is still painted.
    if (!g.warningLabel.isEmpty()) {
        const QFont lf = labelFont(base);
        t.warning = staticText(QFontMetrics(lf).elidedText(look.status.label().value_or(QString()),
                                                           Qt::ElideRight, g.warningLabel.width()),
                               lf);
    }
    if (look.value) t.value = staticText(*look.value, valueFont(base));
    if (look.nextStep == DealCardLook::NextStep::missing)
        t.nextStep = staticText(kNoNextStep, chipFont(base));
    if (look.nextStep == DealCardLook::NextStep::planned)
        t.nextStep = staticText(look.nextStepText, labelFont(base));
    return t;
}

QColor DealCardDelegate::cardColor(const DealCardLook& look) {
    const velmora::VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    // The tint is flattened onto the surface here, so the hover wash in paintCard has an opaque
    // colour to blend with.
    if (const std::optional<QColor> tint = look.status.tint(s.error)) return over(*tint, s.surface);
    return s.surface;
}

// ---- Painting ----

void DealCardDelegate::paintCard(QPainter& p, const QRect& card, const DealCardLook& look, const QFont& base,
                                 const CardState& state, const Measured& measured, const Texts& texts) {
    const velmora::VelmoraTheme& theme = VelmoraThemes::current();
    const velmora::VelmoraColorScheme& s = theme.scheme;
    const bool hc = theme.mode == velmora::VelmoraThemeMode::highContrast;
    const Geometry g = geometry(card, look, base, measured);
    const QColor muted = s.onSurfaceVariant;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // The outlined card, tinted for a flagged company, with the hover wash over it. Drawn once per
    // size and colour and kept: filling a rounded card costs more than all its text.
    QColor fill = cardColor(look);
    if (state.hovered) {
        QColor wash = s.onSurface;
        wash.setAlphaF(0.04f);
        fill = over(wash, fill);
    }
    const QColor edge = hc ? theme.cardBorder : s.outlineVariant;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // Everything that changes the frame's pixels must be in this key, or a card shows a stale
    // frame from another state. Hover and tint come in through the fill colour. The focus ring is
    // drawn outside the cached frame and so isn't part of the key.
    const QString key = QStringLiteral("dealcard %1x%2 %3 %4 %5 %6 %7")
                            .arg(card.width())
                            .arg(card.height())
                            .arg(fill.rgba())
                            .arg(edge.rgba())
                            .arg(theme.cardBorderWidth)
                            .arg(theme.cardRadius)
                            .arg(dpr);
    QPixmap frame;
    if (!QPixmapCache::find(key, &frame)) {
        // Allocated in device pixels; the ratio set next lets the drawing below use the card's
        // logical size.
        frame = QPixmap(card.size() * dpr);
        frame.setDevicePixelRatio(dpr);
        frame.fill(Qt::transparent);
        QPainter fp(&frame);
        fp.setRenderHint(QPainter::Antialiasing);
        fp.setPen(QPen(edge, theme.cardBorderWidth));
        fp.setBrush(fill);
        // Inset by half a pixel so that a 1-pixel outline falls on whole pixels and stays inside
        // the image.
        fp.drawRoundedRect(QRectF(0.5, 0.5, card.width() - 1, card.height() - 1), theme.cardRadius,
                           theme.cardRadius);
        fp.end();
        QPixmapCache::insert(key, frame);
    }
    // In bands of a few dozen lines: Qt hands a taller image's blend to its thread pool, and waking
    // threads for every card of a board costs more than the blend.
    constexpr int kBand = 48;
    const int frameHeight = frame.height();
    // Source bands count device pixels, while the target is logical, hence y / dpr. A card 100
    // high at ratio 2 has a 200-row frame: bands start at 0, 48, 96, 144 and 192, drawn at 0, 24,
    // 48, 72 and 96, the last one 8 rows high.
    for (int y = 0; y < frameHeight; y += kBand)
        p.drawPixmap(QPointF(card.left(), card.top() + y / dpr), frame,
                     QRectF(0, y, frame.width(), std::min(kBand, frameHeight - y)));
    if (state.focused) {
        p.setPen(QPen(s.primary, 2));
        p.setBrush(Qt::NoBrush);
        // The pen is 2 wide and centred on its path, so moving the path in by 1 puts the ring's
        // outer edge on the card's edge.
        p.drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), theme.cardRadius - 1, theme.cardRadius - 1);
    }

    if (!g.flag.isEmpty()) velmora::paintIcon(p, g.flag, QStringLiteral("flag"), amber());
    const Metrics& metrics = metricsFor(base);
    // Each text line at its top left; one shorter than its row sits in the row's middle.
    const auto draw = [&](const QStaticText& text, const QFont& font, QPointF at) {
        p.setFont(font);
        p.drawStaticText(at, text);
    };
    const auto middle = [](const QRect& row, const QStaticText& text) {
        return row.top() + (row.height() - text.size().height()) / 2.0;
    };
    p.setPen(s.onSurface);
    for (int i = 0; i < texts.title.size(); ++i)
        draw(texts.title[i], titleFont(base), QPointF(g.title.left(), g.title.top() + i * metrics.title));

    const QFont small = smallFont(base);
    p.setPen(muted);
    draw(texts.company, small, QPointF(g.company.left(), middle(g.company, texts.company)));

    if (!g.outcome.isEmpty()) OutcomeChip::paint(p, g.outcome, look.outcome, look.stageLabel, true, base);
    for (int i = 0; i < texts.detail.size(); ++i)
        draw(texts.detail[i], small, QPointF(g.detail.left(), g.detail.top() + i * metrics.small));

    if (!g.warningIcon.isEmpty()) {
        velmora::paintIcon(p, g.warningIcon, look.status.chipIconName(), s.error);
        p.setPen(s.error);
        draw(texts.warning, labelFont(base),
             QPointF(g.warningLabel.left(), middle(g.warningLabel, texts.warning)));
    }
    if (!g.value.isEmpty()) {
        p.setPen(s.primary);
        draw(texts.value, valueFont(base),
             QPointF(g.value.right() + 1 - texts.value.size().width(), middle(g.value, texts.value)));
    }

    if (look.nextStep == DealCardLook::NextStep::missing) {
        // "No next step" on amber.
        const QSize size = metrics.noNextStep;
        // The next-step rectangle spans the whole card width; the amber chip covers only its
        // measured size at the left.
        const QRect chip(g.nextStep.left(), g.nextStep.top(), size.width(), size.height());
        p.setPen(Qt::NoPen);
        p.setBrush(amber(0.12));
        p.drawRoundedRect(QRectF(chip), 5, 5);
        velmora::paintIcon(p, QRectF(chip.left() + 6, chip.top() + (chip.height() - 13) / 2.0, 13, 13),
                           QStringLiteral("notifications_off"), amber());
        p.setPen(amber());
        draw(texts.nextStep, chipFont(base), QPointF(chip.left() + 6 + 13 + 4, middle(chip, texts.nextStep)));
    } else if (look.nextStep == DealCardLook::NextStep::planned) {
        const QRect icon(g.nextStep.left(), g.nextStep.top() + (g.nextStep.height() - 14) / 2, 14, 14);
        velmora::paintIcon(p, icon, QStringLiteral("event_available"), muted);
        p.setPen(s.onSurface);
        draw(texts.nextStep, labelFont(base),
             QPointF(icon.right() + 1 + 4, middle(g.nextStep, texts.nextStep)));
    }
    p.restore();
}

QPoint DealCardDelegate::liftedMargin() {
    // Where the card's top left sits inside the lifted image, for lining the image up with the
    // card it stands for.
    return {kLiftMargin, kLiftMargin};
}

QPixmap DealCardDelegate::liftedImage(const DealCardLook& look, int width, const QFont& base, qreal dpr) {
    const int height = cardHeight(look, width, base);
    // A card of 240 by 90 gives an image of 268 by 118 logical pixels, twice that in device pixels
    // at ratio 2.
    QPixmap image(QSize(width + 2 * kLiftMargin, height + 2 * kLiftMargin) * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect card(kLiftMargin, kLiftMargin, width, height);
    // Raised: a soft shadow under the card, deeper below it.
    p.setPen(Qt::NoPen);
    // Eight faint rounded shapes, each 1.5 wider per side than the last, overlap into a shadow
    // that fades outwards. The last, at spread 10.5, reaches 8.5 past the sides, 5.5 above and
    // 14.5 below.
    for (int i = 0; i < 8; ++i) {
        p.setBrush(QColor(0, 0, 0, 10));
        const double spread = 1.5 * i;
        p.drawRoundedRect(QRectF(card).adjusted(-spread + 2, -spread + 5, spread - 2, spread + 4),
                          12 + spread, 12 + spread);
    }
    paintCard(p, card, look, base, CardState{false, false, true});
    return image;
}

void DealCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    const auto* model = qobject_cast<const DealColumnModel*>(index.model());
    // The model is cast directly, so a proxy placed between it and the view would leave the rows
    // unpainted and give them no height.
    if (!model) return;
    const auto* view = qobject_cast<const DealColumnView*>(option.widget);
    const bool faded = view && view->dragRow() == index.row();
    painter->save();
    // The card being dragged stays behind at 35 %.
    if (faded) painter->setOpacity(0.35);
    CardState state;
    // The dragged card is left without the hover wash, even with the pointer over it.
    state.hovered = !faded && (option.state & QStyle::State_MouseOver);
    state.focused = option.state & QStyle::State_HasFocus;
    const QRect card = cardRect(option.rect);
    paintCard(*painter, card, model->lookAt(index.row()), option.font, state,
              model->measuredAt(index.row(), option.font),
              model->textsAt(index.row(), card.width(), option.font));
    painter->restore();
}

QSize DealCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const DealColumnModel*>(index.model());
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Titles and details wrap by width, so the height follows the viewport's width and the hints
    // are out of date once that changes. Without a view, the option's own rectangle is used.
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (!model) return {width, 0};
    return {width,
            model->cardHeightAt(index.row(), std::max(0, width - 2 * kInsetX), option.font) + 2 * kGapY};
}

}  // namespace kelvanto

#include "moc_deal_card.cpp"
