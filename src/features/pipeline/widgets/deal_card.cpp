#include "features/pipeline/widgets/deal_card.h"

#include "core/company_status_info.h"
#include "core/format.h"
#include "core/widgets/outcome_chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QCursor>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// Plain text cut to at most `maxLines` lines at the label's width, the last one ending in "…".
class LineLimitedLabel : public QLabel {
public:
    LineLimitedLabel(QString text, int maxLines, QWidget* parent)
        : QLabel(parent), m_full(std::move(text)), m_lines(maxLines) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setText(m_full);
    }
    QSize minimumSizeHint() const override { return QSize(0, QLabel::minimumSizeHint().height()); }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        refit(event->size().width());
    }

private:
    void refit(int width) {
        if (width <= 0) return;
        QTextLayout layout(m_full, font());
        layout.beginLayout();
        QString shown;
        int lines = 0;
        for (;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            ++lines;
            if (lines == m_lines) {
                const QString rest = m_full.mid(line.textStart());
                shown += fontMetrics().elidedText(rest.simplified(), Qt::ElideRight, width);
                break;
            }
            shown += m_full.mid(line.textStart(), line.textLength());
        }
        layout.endLayout();
        if (shown != text()) setText(shown);
        setToolTip(shown == m_full ? QString() : plainToolTip(m_full));
    }

    QString m_full;
    int m_lines;
};

QColor amber(double alpha = 1.0) {
    QColor c = QColor::fromRgb(DealCard::kAmber);
    c.setAlphaF(float(alpha));
    return c;
}

// "No next step" on amber: painted rather than styled, as most open tiles of a board carry it.
class NoNextStepChip : public QWidget {
public:
    explicit NoNextStepChip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("noNextStepChip"));
        m_font = font();
        m_font.setPixelSize(11);
        m_font.setWeight(QFont::DemiBold);
        const QFontMetrics fm(m_font);
        setFixedSize(6 + 13 + 4 + fm.horizontalAdvance(text()) + 6, std::max(fm.height(), 13) + 4);
    }
    static QString text() { return QStringLiteral("No next step"); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor fill = QColor::fromRgb(DealCard::kAmber);
        fill.setAlphaF(0.12f);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 5, 5);
        // Made once and kept for the process (a pixmap must not outlive the application).
        static const QPixmap* bell = new QPixmap(
            icon(QStringLiteral("notifications_off"), QColor::fromRgb(DealCard::kAmber)).pixmap(13, 13));
        p.drawPixmap(6, (height() - 13) / 2, *bell);
        p.setPen(QColor::fromRgb(DealCard::kAmber));
        p.setFont(m_font);
        p.drawText(rect().adjusted(6 + 13 + 4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QFont m_font;
};

QColor over(const QColor& tint, const QColor& base) {
    const double a = tint.alphaF();
    return QColor::fromRgbF(float(tint.redF() * a + base.redF() * (1 - a)),
                            float(tint.greenF() * a + base.greenF() * (1 - a)),
                            float(tint.blueF() * a + base.blueF() * (1 - a)));
}

}  // namespace

DealCard::DealCard(const Deal& deal, bool lifted, QWidget* parent)
    : Card(parent, CardKind::outlined), m_deal(deal), m_lifted(lifted) {
    setObjectName(QStringLiteral("dealCard"));
    const VelmoraTheme& theme = VelmoraThemes::current();
    const QColor error = theme.scheme.color(ColorRole::error);
    const CompanyStatusInfo status = CompanyStatusInfo::of(deal.companyStatus);
    if (const std::optional<QColor> tint = status.tint(error))
        setCardColor(over(*tint, theme.scheme.color(ColorRole::surface)));

    QVBoxLayout* col = body();
    col->setContentsMargins(12, 10, 12, 10);
    col->setSpacing(4);

    // Title row.
    auto* titleRow = new QHBoxLayout();
    titleRow->setSpacing(6);
    if (deal.attention) {
        auto* flag = new IconLabel(QStringLiteral("flag"), 16, ColorRole::onSurfaceVariant, this);
        flag->setObjectName(QStringLiteral("attentionFlag"));
        flag->setColor(amber());
        const QString reason = deal.attentionReason.value_or(QString()).trimmed().isEmpty()
                                   ? QStringLiteral("Flagged for attention")
                                   : *deal.attentionReason;
        // Reasons are typed by people: shown literally, never as markup.
        flag->setToolTip(plainToolTip(reason));
        titleRow->addWidget(flag, 0, Qt::AlignTop);
    }
    auto* title = new LineLimitedLabel(deal.title, 2, this);
    title->setObjectName(QStringLiteral("dealTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    titleRow->addWidget(title, 1);
    col->addLayout(titleRow);

    // Company line.
    QString company = deal.companyDisplay();
    if (deal.primaryEmail && !deal.primaryEmail->isEmpty())
        company += QStringLiteral(" · ") + *deal.primaryEmail;
    auto* companyLine = new ElidedLabel(company, this);
    companyLine->setObjectName(QStringLiteral("dealCompany"));
    companyLine->setTextFormat(Qt::PlainText);
    setTextStyle(companyLine, TextStyle::bodySmall);
    setTone(companyLine, "onSurfaceVariant");
    col->addWidget(companyLine);

    // The outcome of a closed deal.
    if (deal.status == QLatin1String("won") || deal.status == QLatin1String("lost")) {
        auto* chip = new OutcomeChip(deal.status, stageWorthShowing(deal), true, false, this);
        chip->setObjectName(QStringLiteral("dealOutcome"));
        col->addWidget(chip, 0, Qt::AlignLeft);
        if (const std::optional<QString> detail = closedDetail(deal)) {
            auto* line = new LineLimitedLabel(*detail, 2, this);
            line->setObjectName(QStringLiteral("dealClosedDetail"));
            setTextStyle(line, TextStyle::bodySmall);
            setTone(line, "onSurfaceVariant");
            col->addWidget(line);
        }
    }

    // Register warning and value.
    const std::optional<QString> value = deal.valueLabel();
    if (status.hasChip() || value) {
        auto* row = new QHBoxLayout();
        row->setSpacing(4);
        if (status.hasChip()) {
            auto* mark = new IconLabel(status.chipIconName(), 14, ColorRole::error, this);
            mark->setObjectName(QStringLiteral("companyWarningIcon"));
            row->addWidget(mark);
            auto* text = new ElidedLabel(status.label().value_or(QString()), this);
            text->setObjectName(QStringLiteral("companyWarning"));
            setTextStyle(text, TextStyle::labelSmall);
            setTone(text, "error");
            row->addWidget(text, 1);
        } else {
            row->addStretch(1);
        }
        if (value) {
            auto* money = new QLabel(*value, this);
            money->setObjectName(QStringLiteral("dealValue"));
            money->setTextFormat(Qt::PlainText);
            setTextStyle(money, TextStyle::titleSmall);
            setTone(money, "primary");
            row->addWidget(money);
        }
        col->addLayout(row);
    }

    if (deal.status == QLatin1String("open")) col->addWidget(nextStepRow());

    if (lifted) {
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setBlurRadius(18);
        shadow->setOffset(0, 6);
        shadow->setColor(QColor(0, 0, 0, 110));
        setGraphicsEffect(shadow);
    }

    QStringList lines;
    const QString added = formatIsoDate(deal.createdAt.value_or(QString()));
    if (!added.isEmpty()) lines << QStringLiteral("Added ") + added;
    const QString updated = formatIsoDate(deal.updatedAt.value_or(QString()));
    if (!updated.isEmpty()) lines << QStringLiteral("Updated ") + updated;
    m_hoverText = lines.join(QLatin1Char('\n'));
}

QWidget* DealCard::nextStepRow() {
    auto* row = new QWidget(this);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 2, 0, 0);
    h->setSpacing(4);
    const std::optional<QDateTime> next = m_deal.nextActivityDate();
    if (!next) {
        row->setObjectName(QStringLiteral("noNextStep"));
        h->addWidget(new NoNextStepChip(row));
    } else {
        row->setObjectName(QStringLiteral("nextStep"));
        h->addWidget(new IconLabel(QStringLiteral("event_available"), 14, ColorRole::onSurfaceVariant, row));
        auto* text = new QLabel(QStringLiteral("Next: ") + shortDate(next->toLocalTime()), row);
        text->setObjectName(QStringLiteral("nextStepText"));
        setTextStyle(text, TextStyle::labelSmall);
        h->addWidget(text);
    }
    h->addStretch(1);
    return row;
}

bool DealCard::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            if (!m_hoverText.isEmpty() && !m_lifted) {
                if (!m_hoverTimer) {
                    m_hoverTimer = new QTimer(this);
                    m_hoverTimer->setObjectName(QStringLiteral("hoverTimer"));
                    m_hoverTimer->setSingleShot(true);
                    m_hoverTimer->setInterval(kToolTipDelayMs);
                    connect(m_hoverTimer, &QTimer::timeout, this, [this] {
                        if (underMouse()) QToolTip::showText(QCursor::pos(), plainToolTip(m_hoverText), this);
                    });
                }
                m_hoverTimer->start();
            }
            break;
        case QEvent::Leave:
        case QEvent::Hide:  // a tile hidden under the pointer (lifted for a drag) shows no tooltip
            if (m_hoverTimer) m_hoverTimer->stop();
            break;
        case QEvent::ToolTip:
            return true;  // only the timed tooltip above
        default:
            break;
    }
    return Card::event(event);
}

std::optional<QString> DealCard::closedDetail(const Deal& deal) {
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

std::optional<QString> DealCard::stageWorthShowing(const Deal& deal) {
    const QString name = deal.stageName.value_or(QString()).trimmed();
    if (name.isEmpty()) return std::nullopt;
    if (name.compare(OutcomeChip::labelFor(deal.status), Qt::CaseInsensitive) == 0) return std::nullopt;
    return name;
}

QString DealCard::shortDate(const QDateTime& local) {
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = local.date();
    return QString::number(d.day()) + QLatin1Char(' ') + QLatin1String(months[d.month() - 1]);
}

}  // namespace kelvanto

#include "moc_deal_card.cpp"
