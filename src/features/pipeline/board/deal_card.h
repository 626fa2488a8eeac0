#pragma once

#include "core/company_status_info.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QDateTime>
#include <QPixmap>
#include <QRect>
#include <QStaticText>
#include <QString>
#include <QStyledItemDelegate>

#include <optional>

namespace kelvanto {

// What the tile of one deal on the board shows: title (with the attention flag), company, the
// outcome of a closed deal, the company's register warning, the value and, for an open deal, its
// next step; and the hover text. Worked out once per version of a deal, so the board's paints and
// layouts never parse a date again.
struct DealCardLook {
    enum class NextStep { none, missing, planned };  // none: a closed deal shows no next-step row

    QString title;
    bool attention = false;
    QString attentionTip;  // the attention reason, or "Flagged for attention"
    QString companyLine;   // the company, and " · " with the primary e-mail address when there is one
    QString outcome;       // "won" or "lost" for a closed deal, else empty
    std::optional<QString> stageLabel;    // beside the outcome chip
    std::optional<QString> closedDetail;  // under it
    CompanyStatusInfo status;             // the register warning and the card's tint
    std::optional<QString> value;
    NextStep nextStep = NextStep::none;
    QString nextStepText;  // "Next: 5 Mar" for a planned step
    QString hoverText;     // "Added …" and "Updated …", each on a line when its date reads
    QString accessibleText;

    static DealCardLook of(const Deal& deal);

    // The closed deal's summary without its leading outcome word; none when nothing is left.
    static std::optional<QString> closedDetailOf(const Deal& deal);
    // The stage name beside the outcome chip, unless it only repeats the outcome.
    static std::optional<QString> stageWorthShowing(const Deal& deal);
    // "5 Mar".
    static QString shortDate(const QDateTime& local);
};

// Paints deal cards: fixed margins round a card of the height its content needs (worked out from
// the look and the width, and kept by the column's model), a hover wash, a focus ring for the
// keyboard's card, and the faded card left behind while it is dragged.
class DealCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Room round each card in its row: the landing line is drawn in it.
    static constexpr int kInsetX = 8;
    static constexpr int kGapY = 4;

    struct Geometry {
        QRect card;
        QRect flag;  // empty without attention
        QRect title;
        QRect company;
        QRect outcome;  // the chip row of a closed deal
        QRect detail;
        QRect warningIcon;
        QRect warningLabel;
        QRect value;
        QRect nextStep;
    };
    // The widths in one line of the card's texts that its height depends on, at `base`. Measured
    // once per deal (the column's model keeps them), so laying a column out again measures no text.
    struct Measured {
        int title = 0;
        int detail = 0;
        int value = 0;  // the value's advance: every card's height needs it again at a new width
    };
    static Measured measure(const DealCardLook& look, const QFont& base);
    // A card's texts laid out for one card width: each line shaped once and kept (by the column's
    // model), so painting the card again draws its texts without shaping them.
    struct Texts {
        int width = -1;  // the card width they were laid out for
        QList<QStaticText> title;
        QStaticText company;
        QList<QStaticText> detail;
        QStaticText warning;
        QStaticText value;
        QStaticText nextStep;
    };
    static Texts layOutTexts(const DealCardLook& look, int cardWidth, const QFont& base,
                             const Measured& measured);
    static Geometry geometry(const QRect& card, const DealCardLook& look, const QFont& base,
                             const Measured& measured);
    static Geometry geometry(const QRect& card, const DealCardLook& look, const QFont& base) {
        return geometry(card, look, base, measure(look, base));
    }
    static int cardHeight(const DealCardLook& look, int cardWidth, const QFont& base,
                          const Measured& measured);
    static int cardHeight(const DealCardLook& look, int cardWidth, const QFont& base) {
        return cardHeight(look, cardWidth, base, measure(look, base));
    }
    // The card inside a list row.
    static QRect cardRect(const QRect& item);
    static QRect flagRect(const QRect& card, const DealCardLook& look, const QFont& base);

    struct CardState {
        bool hovered = false;
        bool focused = false;
        bool lifted = false;  // the raised copy that follows the pointer in a drag
    };
    static void paintCard(QPainter& painter, const QRect& card, const DealCardLook& look, const QFont& base,
                          const CardState& state, const Measured& measured, const Texts& texts);
    static void paintCard(QPainter& painter, const QRect& card, const DealCardLook& look, const QFont& base,
                          const CardState& state) {
        const Measured measured = measure(look, base);
        paintCard(painter, card, look, base, state, measured,
                  layOutTexts(look, card.width(), base, measured));
    }
    // The raised card that follows the pointer, `width` wide, with its shadow round it.
    static QPixmap liftedImage(const DealCardLook& look, int width, const QFont& base, qreal dpr);
    // Where the card stands inside that image.
    static QPoint liftedMargin();
    // The card's background: the plain card, or the error colour laid over it for a flagged company.
    static QColor cardColor(const DealCardLook& look);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kelvanto
