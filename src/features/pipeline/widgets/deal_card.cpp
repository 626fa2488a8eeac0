#include "features/pipeline/widgets/deal_card.h"

#include "core/format.h"
#include "core/widgets/outcome_chip.h"
#include "features/pipeline/widgets/deal_column.h"
#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>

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
constexpr int kLiftMargin = 14;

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
    QColor c = QColor::fromRgb(DealCardLook::kAmber);
    c.setAlphaF(float(alpha));
    return c;
}

QColor over(const QColor& tint, const QColor& base) {
    const double a = tint.alphaF();
    return QColor::fromRgbF(float(tint.redF() * a + base.redF() * (1 - a)),
                            float(tint.greenF() * a + base.greenF() * (1 - a)),
                            float(tint.blueF() * a + base.blueF() * (1 - a)));
}

const QString kNoNextStep = QStringLiteral("No next step");

QSize noNextStepChipSize(const QFont& base) {
    const QFontMetrics fm(chipFont(base));
    return {6 + 13 + 4 + fm.horizontalAdvance(kNoNextStep) + 6, std::max(fm.height(), 13) + 4};
}

int nextStepHeight(const DealCardLook& look, const QFont& base) {
    if (look.nextStep == DealCardLook::NextStep::missing) return noNextStepChipSize(base).height();
    return std::max(14, QFontMetrics(labelFont(base)).height());
}

int bottomRowHeight(const QFont& base) {
    return std::max(
        {kWarningIcon, QFontMetrics(labelFont(base)).height(), QFontMetrics(valueFont(base)).height()});
}

}  // namespace

// ---- Look ----

DealCardLook DealCardLook::of(const Deal& deal) {
    DealCardLook look;
    look.title = deal.title;
    look.attention = deal.attention;
    look.attentionTip = deal.attentionReason.value_or(QString()).trimmed().isEmpty()
                            ? QStringLiteral("Flagged for attention")
                            : *deal.attentionReason;
    look.companyLine = deal.companyDisplay();
    if (deal.primaryEmail && !deal.primaryEmail->isEmpty())
        look.companyLine += QStringLiteral(" · ") + *deal.primaryEmail;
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
        if (next) look.nextStepText = QStringLiteral("Next: ") + shortDate(next->toLocalTime());
    }
    QStringList lines;
    const QString added = formatIsoDate(deal.createdAt.value_or(QString()));
    if (!added.isEmpty()) lines << QStringLiteral("Added ") + added;
    const QString updated = formatIsoDate(deal.updatedAt.value_or(QString()));
    if (!updated.isEmpty()) lines << QStringLiteral("Updated ") + updated;
    look.hoverText = lines.join(QLatin1Char('\n'));

    QStringList spoken{deal.title, look.companyLine};
    if (!look.outcome.isEmpty()) {
        spoken << OutcomeChip::labelFor(look.outcome) +
                      (look.stageLabel ? QStringLiteral(" (") + *look.stageLabel + QStringLiteral(")")
                                       : QString());
        if (look.closedDetail) spoken << *look.closedDetail;
    }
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
    if (name.compare(OutcomeChip::labelFor(deal.status), Qt::CaseInsensitive) == 0) return std::nullopt;
    return name;
}

QString DealCardLook::shortDate(const QDateTime& local) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = local.date();
    return QString::number(d.day()) + QLatin1Char(' ') + QLatin1String(months[d.month() - 1]);
}

// ---- Geometry ----

QRect DealCardDelegate::cardRect(const QRect& item) {
    return item.adjusted(kInsetX, kGapY, -kInsetX, -kGapY);
}

QRect DealCardDelegate::flagRect(const QRect& card, const DealCardLook& look, const QFont& base) {
    if (!look.attention) return {};
    const int line = QFontMetrics(titleFont(base)).height();
    return QRect(card.left() + kPadX, card.top() + kPadY + (line - kFlag) / 2, kFlag, kFlag);
}

DealCardDelegate::Geometry DealCardDelegate::geometry(const QRect& card, const DealCardLook& look,
                                                      const QFont& base) {
    Geometry g;
    g.card = card;
    const int left = card.left() + kPadX;
    const int right = card.right() + 1 - kPadX;  // one past the last column
    const int width = std::max(0, right - left);
    int y = card.top() + kPadY;

    g.flag = flagRect(card, look, base);
    const int titleLeft = g.flag.isEmpty() ? left : g.flag.right() + 1 + 6;
    const QFont tf = titleFont(base);
    const int titleLines = std::max(1, velmora::wrappedLineCount(look.title, tf, right - titleLeft, 2));
    g.title = QRect(titleLeft, y, std::max(0, right - titleLeft), titleLines * QFontMetrics(tf).height());
    y = g.title.bottom() + 1 + kSpacing;

    const int small = QFontMetrics(smallFont(base)).height();
    g.company = QRect(left, y, width, small);
    y = g.company.bottom() + 1 + kSpacing;

    if (!look.outcome.isEmpty()) {
        const QSize chip = OutcomeChip::paintedSize(look.outcome, look.stageLabel, true, base);
        g.outcome = QRect(left, y, width, chip.height());
        y = g.outcome.bottom() + 1 + kSpacing;
        if (look.closedDetail) {
            const int lines = velmora::wrappedLineCount(*look.closedDetail, smallFont(base), width, 2);
            g.detail = QRect(left, y, width, lines * small);
            y = g.detail.bottom() + 1 + kSpacing;
        }
    }

    if (look.status.hasChip() || look.value) {
        const int row = bottomRowHeight(base);
        int valueLeft = right;
        if (look.value) {
            const int w = QFontMetrics(valueFont(base)).horizontalAdvance(*look.value) + 1;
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
        y += 2;
        g.nextStep = QRect(left, y, width, nextStepHeight(look, base));
    }
    return g;
}

int DealCardDelegate::cardHeight(const DealCardLook& look, int cardWidth, const QFont& base) {
    const Geometry g = geometry(QRect(0, 0, cardWidth, 0), look, base);
    int bottom = g.company.bottom();
    for (const QRect& r : {g.outcome, g.detail, g.value, g.warningLabel, g.nextStep})
        if (!r.isEmpty()) bottom = std::max(bottom, r.bottom());
    return bottom + 1 + kPadY;
}

QColor DealCardDelegate::cardColor(const DealCardLook& look) {
    const velmora::VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    if (const std::optional<QColor> tint = look.status.tint(s.error)) return over(*tint, s.surface);
    return s.surface;
}

// ---- Painting ----

void DealCardDelegate::paintCard(QPainter& p, const QRect& card, const DealCardLook& look, const QFont& base,
                                 const CardState& state) {
    const velmora::VelmoraTheme& theme = VelmoraThemes::current();
    const velmora::VelmoraColorScheme& s = theme.scheme;
    const bool hc = theme.mode == velmora::VelmoraThemeMode::highContrast;
    const Geometry g = geometry(card, look, base);
    const QColor muted = s.onSurfaceVariant;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    // The outlined card, tinted for a flagged company.
    const QRectF box = QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(hc ? theme.cardBorder : s.outlineVariant, theme.cardBorderWidth));
    p.setBrush(cardColor(look));
    p.drawRoundedRect(box, theme.cardRadius, theme.cardRadius);
    if (state.hovered) {
        QColor wash = s.onSurface;
        wash.setAlphaF(0.04f);
        p.setPen(Qt::NoPen);
        p.setBrush(wash);
        p.drawRoundedRect(box, theme.cardRadius, theme.cardRadius);
    }
    if (state.focused) {
        p.setPen(QPen(s.primary, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(card).adjusted(1, 1, -1, -1), theme.cardRadius - 1, theme.cardRadius - 1);
    }

    if (!g.flag.isEmpty()) velmora::paintIcon(p, g.flag, QStringLiteral("flag"), amber());
    p.setPen(s.onSurface);
    velmora::drawWrappedText(p, g.title, look.title, titleFont(base), 2);

    const QFont small = smallFont(base);
    p.setFont(small);
    p.setPen(muted);
    p.drawText(g.company, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(look.companyLine, Qt::ElideRight, g.company.width()));

    if (!g.outcome.isEmpty()) OutcomeChip::paint(p, g.outcome, look.outcome, look.stageLabel, true, base);
    if (!g.detail.isEmpty()) {
        p.setPen(muted);
        velmora::drawWrappedText(p, g.detail, *look.closedDetail, small, 2);
    }

    if (!g.warningIcon.isEmpty()) {
        velmora::paintIcon(p, g.warningIcon, look.status.chipIconName(), s.error);
        const QFont lf = labelFont(base);
        p.setFont(lf);
        p.setPen(s.error);
        p.drawText(g.warningLabel, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(lf).elidedText(look.status.label().value_or(QString()), Qt::ElideRight,
                                               g.warningLabel.width()));
    }
    if (!g.value.isEmpty()) {
        p.setFont(valueFont(base));
        p.setPen(s.primary);
        p.drawText(g.value, Qt::AlignRight | Qt::AlignVCenter, *look.value);
    }

    if (look.nextStep == DealCardLook::NextStep::missing) {
        // "No next step" on amber.
        const QSize size = noNextStepChipSize(base);
        const QRect chip(g.nextStep.left(), g.nextStep.top(), size.width(), size.height());
        p.setPen(Qt::NoPen);
        p.setBrush(amber(0.12));
        p.drawRoundedRect(QRectF(chip), 5, 5);
        velmora::paintIcon(p, QRectF(chip.left() + 6, chip.top() + (chip.height() - 13) / 2.0, 13, 13),
                           QStringLiteral("notifications_off"), amber());
        p.setFont(chipFont(base));
        p.setPen(amber());
        p.drawText(chip.adjusted(6 + 13 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, kNoNextStep);
    } else if (look.nextStep == DealCardLook::NextStep::planned) {
        const QRect icon(g.nextStep.left(), g.nextStep.top() + (g.nextStep.height() - 14) / 2, 14, 14);
        velmora::paintIcon(p, icon, QStringLiteral("event_available"), muted);
        p.setFont(labelFont(base));
        p.setPen(s.onSurface);
        p.drawText(g.nextStep.adjusted(14 + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, look.nextStepText);
    }
    p.restore();
}

QPoint DealCardDelegate::liftedMargin() {
    return {kLiftMargin, kLiftMargin};
}

QPixmap DealCardDelegate::liftedImage(const DealCardLook& look, int width, const QFont& base, qreal dpr) {
    const int height = cardHeight(look, width, base);
    QPixmap image(QSize(width + 2 * kLiftMargin, height + 2 * kLiftMargin) * dpr);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRect card(kLiftMargin, kLiftMargin, width, height);
    // Raised: a soft shadow under the card, deeper below it.
    p.setPen(Qt::NoPen);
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
    if (!model) return;
    const auto* view = qobject_cast<const DealColumnView*>(option.widget);
    const bool faded = view && view->dragRow() == index.row();
    painter->save();
    // The card being dragged stays behind at 35 %.
    if (faded) painter->setOpacity(0.35);
    CardState state;
    state.hovered = !faded && (option.state & QStyle::State_MouseOver);
    state.focused = option.state & QStyle::State_HasFocus;
    paintCard(*painter, cardRect(option.rect), model->lookAt(index.row()), option.font, state);
    painter->restore();
}

QSize DealCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const DealColumnModel*>(index.model());
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    const int width = view ? view->viewport()->width() : option.rect.width();
    if (!model) return {width, 0};
    return {width,
            model->cardHeightAt(index.row(), std::max(0, width - 2 * kInsetX), option.font) + 2 * kGapY};
}

}  // namespace kelvanto

#include "moc_deal_card.cpp"
