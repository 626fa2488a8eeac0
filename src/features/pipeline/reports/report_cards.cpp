#include "features/pipeline/reports/report_cards.h"

#include "core/util/plural.h"
#include "features/pipeline/reports/report_format.h"
#include "velmora_design/card.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {

QLabel* weighted(const QString& text, TextStyle style, const char* tone, QFont::Weight weight,
                 QWidget* parent) {
    QLabel* l = makeLabel(text, style, tone, parent);
    QFont f = l->font();
    f.setWeight(weight);
    l->setFont(f);
    return l;
}

// A tile keeps its width 2.4 times its height.
class ReportTile : public QFrame {
public:
    ReportTile(const QString& label, const QString& value, const QString& caption, ColorRole accent,
               QWidget* parent)
        : QFrame(parent), m_accent(accent) {
        setObjectName(u"tile_"_s + label);
        setMinimumHeight(72);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(16, 8, 12, 8);
        col->setSpacing(2);
        col->addStretch(1);
        col->addWidget(makeLabel(label, TextStyle::bodySmall, "onSurfaceVariant", this));
        auto* v = new ElidedLabel(value, this);
        v->setObjectName(u"tileValue"_s);
        QFont f = v->font();
        f.setPixelSize(22);
        f.setBold(true);
        v->setFont(f);
        col->addWidget(v);
        QLabel* c = makeLabel(caption, TextStyle::bodySmall, nullptr, this);
        c->setObjectName(u"tileCaption"_s);
        col->addWidget(c);
        col->addStretch(1);
    }
    QSize sizeHint() const override { return {240, 100}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = VelmoraThemes::color(ColorRole::surfaceContainer);
        fill.setAlphaF(0.4f);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 12, 12);
        p.fillPath(path, fill);
        p.setClipPath(path);
        p.fillRect(QRect(0, 0, 3, height()), VelmoraThemes::color(m_accent));
    }

private:
    ColorRole m_accent;
};

// Two columns of tiles, each tile 2.4 times as wide as it is high (a scroll area's column does not
// ask for heights by width, so the grid sets them whenever its width changes).
class TileGrid : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        const int tileHeight = std::max(72, int((width() - 10) / 2 / 2.4));
        for (QFrame* tile : findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
            if (tile->height() != tileHeight) tile->setFixedHeight(tileHeight);
    }
};

QWidget* column(QWidget* parent, int spacing) {
    auto* w = new QWidget(parent);
    auto* col = new QVBoxLayout(w);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(spacing);
    return w;
}

QLabel* emptyLine(const QString& text, QWidget* parent) {
    QLabel* l = makeLabel(text, TextStyle::bodySmall, "onSurfaceVariant", parent);
    l->setObjectName(u"cardEmpty"_s);
    return l;
}

}  // namespace

StageBar::StageBar(double fill, QWidget* parent) : QWidget(parent), m_fill(fill) {
    setObjectName(u"stageBar"_s);
    setFixedHeight(8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StageBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The track shows the bar's whole length, so that the least fill (an empty stage) reads as a
    // sliver of an empty bar. Where the theme's container colours are the card's own (high
    // contrast), a hairline draws its edge instead.
    const QColor track = VelmoraThemes::color(ColorRole::surfaceContainerHighest);
    p.setBrush(track);
    if (track == VelmoraThemes::color(ColorRole::surface)) {
        p.setPen(QPen(VelmoraThemes::color(ColorRole::outlineVariant), 1));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3.5, 3.5);
        p.setPen(Qt::NoPen);
    } else {
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    p.setBrush(VelmoraThemes::color(ColorRole::primary));
    p.drawRoundedRect(QRectF(0, 0, width() * m_fill, height()), 4, 4);
}

QWidget* makeReportTiles(const PipelineReport& r, QWidget* parent) {
    auto* w = new TileGrid(parent);
    w->setObjectName(u"reportTiles"_s);
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    const auto deals = [](qint64 n) -> QString { return countOf(n, u"deal", u"deals"); };
    grid->addWidget(new ReportTile(u"Open pipeline"_s, report::money(r.openPipelineValue()),
                                   QString::number(r.open.count) + u" open"_s, ColorRole::primary, w),
                    0, 0);
    grid->addWidget(
        new ReportTile(u"Won"_s, report::money(r.won.value), deals(r.won.count), ColorRole::success, w), 0,
        1);
    grid->addWidget(
        new ReportTile(u"Lost"_s, report::money(r.lost.value), deals(r.lost.count), ColorRole::error, w), 1,
        0);
    grid->addWidget(new ReportTile(u"Win rate"_s, report::winRate(r.won.count, r.lost.count), u"lifetime"_s,
                                   ColorRole::tertiary, w),
                    1, 1);
    return w;
}

QWidget* makeReportCard(const QString& title, QWidget* content, QWidget* parent) {
    auto* card = new Card(parent, CardKind::outlined);
    card->setObjectName(u"reportCard_"_s + title);
    card->body()->setSpacing(10);
    card->body()->addWidget(weighted(title, TextStyle::labelLarge, nullptr, QFont::Bold, card));
    content->setParent(card);
    card->body()->addWidget(content);
    return card;
}

QWidget* makeStageFunnel(const PipelineReport& r, QWidget* parent) {
    QWidget* w = column(parent, 10);
    QList<ReportStage> open;
    for (const ReportStage& s : r.byStage)
        if (!s.isWon && !s.isLost) open.append(s);
    if (open.isEmpty()) {
        w->layout()->addWidget(emptyLine(u"No open deals."_s, w));
        return w;
    }
    double scale = 1;
    for (const ReportStage& s : open) scale = std::max(scale, s.totalValue);
    for (const ReportStage& s : open) {
        auto* row = new QWidget(w);
        row->setObjectName(u"stageRow"_s);
        auto* col = new QVBoxLayout(row);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        auto* line = new QHBoxLayout;
        auto* name = new ElidedLabel(s.name, row);
        name->setObjectName(u"stageName"_s);
        line->addWidget(name, 1);
        QLabel* figures = makeLabel(QString::number(s.dealCount) + u" · "_s + report::money(s.totalValue),
                                    TextStyle::bodySmall, "onSurfaceVariant", row);
        figures->setObjectName(u"stageFigures"_s);
        line->addWidget(figures);
        col->addLayout(line);
        col->addWidget(new StageBar(report::barFill(s.totalValue, scale), row));
        w->layout()->addWidget(row);
    }
    return w;
}

QWidget* makeForecast(const PipelineReport& r, QWidget* parent) {
    QWidget* w = column(parent, 6);
    if (r.forecast.isEmpty()) {
        w->layout()->addWidget(emptyLine(u"No open deals with an expected close date."_s, w));
        return w;
    }
    for (const ReportForecast& f : r.forecast) {
        auto* row = new QWidget(w);
        row->setObjectName(u"forecastRow"_s);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        QLabel* m = makeLabel(f.month ? report::month(*f.month) : u"Unscheduled"_s, TextStyle::bodyMedium,
                              nullptr, row);
        m->setObjectName(u"forecastMonth"_s);
        m->setFixedWidth(96);
        if (!f.month) {
            QFont font = m->font();
            font.setItalic(true);
            m->setFont(font);
        }
        h->addWidget(m);
        h->addWidget(
            makeLabel(countOf(f.dealCount, u"deal", u"deals"), TextStyle::bodySmall, "onSurfaceVariant", row),
            1);
        QLabel* v =
            weighted(report::money(f.totalValue), TextStyle::bodySmall, nullptr, QFont::DemiBold, row);
        v->setObjectName(u"forecastValue"_s);
        h->addWidget(v);
        w->layout()->addWidget(row);
    }
    return w;
}

QWidget* makeOwnerTable(const PipelineReport& r, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(u"ownerTable"_s);
    auto* grid = new QGridLayout(w);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 2);
    grid->setColumnStretch(2, 2);
    for (int c = 1; c <= 2; ++c) {
        QLabel* h = makeLabel(c == 1 ? u"Open"_s : u"Won"_s, TextStyle::bodySmall, "onSurfaceVariant", w);
        h->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(h, 0, c);
    }
    int row = 1;
    for (const ReportOwner& o : r.byOwner) {
        auto* name = new ElidedLabel(o.displayName(), w);
        name->setObjectName(u"ownerName"_s);
        grid->addWidget(name, row, 0);
        auto* open = new QWidget(w);
        auto* oc = new QVBoxLayout(open);
        oc->setContentsMargins(0, 0, 0, 0);
        oc->setSpacing(0);
        QLabel* value = makeLabel(report::money(o.openValue), TextStyle::bodyMedium, nullptr, open);
        value->setAlignment(Qt::AlignRight);
        oc->addWidget(value);
        QLabel* count =
            makeLabel(QString::number(o.openCount), TextStyle::bodySmall, "onSurfaceVariant", open);
        count->setAlignment(Qt::AlignRight);
        oc->addWidget(count);
        grid->addWidget(open, row, 1);
        QLabel* won = weighted(report::money(o.wonValue), TextStyle::bodySmall, nullptr, QFont::DemiBold, w);
        won->setAlignment(Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(won, row, 2);
        ++row;
    }
    return w;
}

QWidget* makeStalest(const PipelineReport& r, const QDateTime& now, QWidget* parent) {
    QWidget* w = column(parent, 8);
    if (r.stalest.isEmpty()) {
        w->layout()->addWidget(emptyLine(u"No open deals."_s, w));
        return w;
    }
    for (const ReportStaleDeal& d : r.stalest) {
        auto* row = new QWidget(w);
        row->setObjectName(u"staleRow"_s);
        auto* h = new QHBoxLayout(row);
        h->setContentsMargins(0, 0, 0, 0);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* title = new ElidedLabel(d.title, row);
        title->setObjectName(u"staleTitle"_s);
        texts->addWidget(title);
        QStringList about;
        if (d.companyName && !d.companyName->isEmpty()) about.append(*d.companyName);
        if (d.ownerName) about.append(*d.ownerName);
        if (!about.isEmpty()) {
            auto* line = new ElidedLabel(about.join(u" · "_s), row);
            line->setObjectName(u"staleAbout"_s);
            QFont f = line->font();
            f.setPixelSize(12);
            line->setFont(f);
            texts->addWidget(line);
        }
        h->addLayout(texts, 1);
        QLabel* age = makeLabel(report::age(d.updatedAt, now), TextStyle::bodySmall, "onSurfaceVariant", row);
        age->setObjectName(u"staleAge"_s);
        h->addWidget(age);
        w->layout()->addWidget(row);
    }
    return w;
}

}  // namespace kelvanto

#include "moc_report_cards.cpp"
