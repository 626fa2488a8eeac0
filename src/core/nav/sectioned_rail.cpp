#include "core/nav/sectioned_rail.h"

#include "core/health/new_leads_service.h"
#include "core/nav/nav_icon.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <optional>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {
const QString kCollapsedKey = QStringLiteral("nav_sections_collapsed_v1");

QString countLine(int n, const char* one, const char* many) {
    return n == 1 ? QString::fromUtf8(one) : QString::number(n) + QString::fromUtf8(many);
}

// A clickable row; `onClick` runs on a left click released inside.
class Clickable : public QWidget {
public:
    explicit Clickable(QWidget* parent, std::function<void()> onClick) : QWidget(parent), m_onClick(std::move(onClick)) {
        if (m_onClick) setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover, true);
    }
    QColor background;

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (m_onClick && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) m_onClick();
    }
    void paintEvent(QPaintEvent*) override {
        QColor bg = background;
        if (!bg.isValid() && m_onClick && underMouse()) {
            bg = VelmoraThemes::color(ColorRole::onSurface);
            bg.setAlphaF(0.06);
        }
        if (!bg.isValid()) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(QRectF(rect()).adjusted(6, 1, -6, -1), 12, 12);
    }

private:
    std::function<void()> m_onClick;
};

// A tile's label fitted to the room it gets: words wrapped onto at most `maxLines` lines, a line or
// word too long for the room cut with an ellipsis, so a bold label never runs past its highlight.
// With `shrinkToFit` a label that would be cut is first set a little smaller, so the collapsed
// rail's narrow tiles still name their destination in full.
class RailLabel : public QLabel {
public:
    RailLabel(const QString& text, int maxLines, QWidget* parent, bool shrinkToFit = false)
        : QLabel(parent), m_full(text), m_maxLines(maxLines), m_shrinkToFit(shrinkToFit) {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setToolTip(QString());
    }
    QString fullText() const { return m_full; }
    // The font the label is meant to have; fit() may set it smaller.
    void setBaseFont(const QFont& f) {
        m_base = f;
        setFont(f);
    }
    void fit() {
        const int width = std::max(1, contentsRect().width());
        const QFont base = m_base.value_or(font());
        QFont f = base;
        bool whole = false;
        QString text = fittedText(m_full, QFontMetrics(f), width, m_maxLines, &whole);
        // Down to three quarters of the size in small steps; past that the ellipsis stays.
        for (int percent = 95; m_shrinkToFit && !whole && percent >= 75; percent -= 5) {
            f = base;
            scaleFont(f, percent / 100.0);
            text = fittedText(m_full, QFontMetrics(f), width, m_maxLines, &whole);
        }
        if (font() != f) setFont(f);
        // As tall as the lines it shows: room kept for a second line that a short name never
        // fills would widen the gap under that entry alone.
        const int lines = int(text.count(QLatin1Char('\n'))) + 1;
        setFixedHeight(QFontMetrics(base).lineSpacing() * lines + 2);
        setText(text);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLabel::resizeEvent(e);
        fit();
    }

private:
    static QString fittedText(const QString& full, const QFontMetrics& fm, int width, int maxLines,
                              bool* whole) {
        QStringList lines;
        const QStringList words = full.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        int i = 0;
        *whole = true;
        while (i < words.size() && lines.size() < maxLines) {
            QString line = words[i++];
            while (i < words.size() && fm.horizontalAdvance(line + QLatin1Char(' ') + words[i]) <= width)
                line += QLatin1Char(' ') + words[i++];
            if (lines.size() == maxLines - 1)  // the last line takes the rest
                while (i < words.size()) line += QLatin1Char(' ') + words[i++];
            const QString shown = fm.elidedText(line, Qt::ElideRight, width);
            if (shown != line) *whole = false;
            lines << shown;
        }
        return lines.join(QLatin1Char('\n'));
    }
    QString m_full;
    int m_maxLines;
    bool m_shrinkToFit;
    std::optional<QFont> m_base;
};
}  // namespace

SectionedRail::SectionedRail(AppDestination current, QList<NavSection> sections, bool pinned,
                             NewLeadsService* newLeads, QWidget* parent)
    : QWidget(parent), m_current(current), m_sections(std::move(sections)), m_pinned(pinned), m_newLeads(newLeads) {
    setObjectName(QStringLiteral("sectionedRail"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A bar shows that sections lie below the fold; the labels fit what room it leaves.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);
    m_scroll = scroll;
    // The content's height settles only after layout: reveal the shown destination once it has.
    connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, &SectionedRail::revealCurrent,
            Qt::QueuedConnection);
    m_content = new QWidget(scroll);
    m_content->setObjectName(QStringLiteral("railContent"));
    m_contentLayout = new QVBoxLayout(m_content);
    m_contentLayout->setContentsMargins(0, 4, 0, 0);
    m_contentLayout->setSpacing(0);
    scroll->setWidget(m_content);

    // A failed read leaves every section open.
    const QStringList stored = Preferences::stringList(kCollapsedKey);
    m_collapsed = QSet<QString>(stored.cbegin(), stored.cend());
    m_collapsedRead = true;

    if (m_newLeads) connect(m_newLeads, &NewLeadsService::changed, this, &SectionedRail::rebuild);
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            &SectionedRail::rebuild);
    rebuild();
}

void SectionedRail::setSections(QList<NavSection> sections) {
    m_sections = std::move(sections);
    rebuild();
}

void SectionedRail::setPinned(bool pinned) {
    m_pinned = pinned;
    rebuild();
}

QStringList highlightReasons(const NewLeadsService* newLeads, AppDestination d) {
    QStringList lines;
    if (!newLeads) return lines;
    if (d == AppDestination::pipeline && newLeads->dealsNeedingAttention() > 0)
        lines << countLine(newLeads->dealsNeedingAttention(), "1 deal needs attention",
                           " deals need attention");
    if (d == AppDestination::leads) {
        if (newLeads->newLeads() > 0)
            lines << countLine(newLeads->newLeads(), "1 new lead since the previous working day",
                               " new leads since the previous working day");
        if (newLeads->leadsNeedingAttention() > 0)
            lines << countLine(newLeads->leadsNeedingAttention(), "1 lead needs attention",
                               " leads need attention");
    }
    return lines;
}

QColor highlightColor() {
    return VelmoraThemes::color(ColorRole::highlight);
}

QStringList SectionedRail::highlightReasons(AppDestination d) const {
    return kelvanto::highlightReasons(m_newLeads, d);
}

void SectionedRail::toggleSection(const QString& title) {
    if (m_collapsed.contains(title))
        m_collapsed.remove(title);
    else
        m_collapsed.insert(title);
    QStringList stored(m_collapsed.cbegin(), m_collapsed.cend());
    stored.sort();
    Preferences::setStringList(kCollapsedKey, stored);
    rebuild();
}

void SectionedRail::rebuild() {
    setFixedWidth(m_pinned ? 200 : 84);
    // Badge counts carry over to the rebuilt icons: a rebuild is no reason to ask the backend again.
    QHash<int, int> counts;
    for (const NavIcon* icon : m_content->findChildren<NavIcon*>())
        if (icon->hasBadgeAnswer()) counts.insert(int(icon->destination()), icon->badgeCount());
    while (QLayoutItem* item = m_contentLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Out of sight and out of lookups until it is gone.
            w->hide();
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    const QColor primary = VelmoraThemes::color(ColorRole::primary);
    for (const NavSection& section : m_sections) {
        const bool holdsCurrent = section.destinations.contains(m_current);
        const bool collapsed = m_pinned && m_collapsedRead && m_collapsed.contains(section.title);
        const bool hideTiles = collapsed && !holdsCurrent;

        // Header.
        const QString title = section.title;
        auto* header = new Clickable(m_content, m_pinned ? std::function<void()>([this, title] { toggleSection(title); })
                                                         : std::function<void()>());
        header->setObjectName(QStringLiteral("railHeader_") + section.title);
        auto* hrow = new QHBoxLayout(header);
        hrow->setContentsMargins(m_pinned ? 16 : 2, 10, m_pinned ? 12 : 2, 4);
        hrow->setSpacing(4);
        // Fitted like the tiles' labels, so a long title never widens the rail past its scroll bar.
        auto* label = new RailLabel(section.title.toUpper(), m_pinned ? 1 : 2, header);
        QFont f = label->font();
        scaleFont(f, m_pinned ? 0.78 : 0.68);
        f.setBold(true);
        f.setLetterSpacing(QFont::AbsoluteSpacing, 0.6);
        label->setFont(f);
        label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(velmora::cssColor(primary)));
        label->setAlignment(m_pinned ? Qt::AlignLeft | Qt::AlignVCenter : Qt::AlignCenter);
        label->fit();
        hrow->addWidget(label, 1);
        if (m_pinned && !(collapsed && holdsCurrent)) {
            auto* chevron = new velmora::IconLabel(collapsed ? QStringLiteral("chevron_right") : QStringLiteral("expand_more"),
                                                   18, ColorRole::primary, header);
            chevron->setObjectName(QStringLiteral("railChevron_") + section.title);
            hrow->addWidget(chevron);
        }
        m_contentLayout->addWidget(header);

        if (!hideTiles) {
            for (AppDestination d : section.destinations) {
                const bool selected = d == m_current;
                const QStringList reasons = highlightReasons(d);
                const bool highlighted = !reasons.isEmpty();
                QColor fg = VelmoraThemes::color(ColorRole::onSurfaceVariant);
                if (selected) fg = VelmoraThemes::color(ColorRole::onSecondaryContainer);
                // The theme's highlight green: a shade that reads on the rail and on the selected entry.
                if (highlighted) fg = highlightColor();

                auto* tile = new Clickable(m_content, selected ? std::function<void()>()
                                                               : std::function<void()>([this, d] { emit destinationChosen(d); }));
                tile->setObjectName(QStringLiteral("railTile_") + destinationName(d));
                tile->setProperty("selected", selected);
                tile->setProperty("highlighted", highlighted);
                if (selected) tile->background = VelmoraThemes::color(ColorRole::secondaryContainer);
                if (highlighted) tile->setToolTip(velmora::plainToolTip(reasons.join(QLatin1Char('\n'))));
                auto* icon = new NavIcon(d, 22, tile);
                if (counts.contains(int(d))) icon->adoptBadge(counts.value(int(d)));
                icon->setColor(fg);
                auto* text = new RailLabel(destinationLabel(d), m_pinned ? 1 : 2, tile, !m_pinned);
                text->setObjectName(QStringLiteral("railLabel"));
                QFont tf = text->font();
                tf.setBold(selected || highlighted);
                if (!m_pinned) scaleFont(tf, 0.8);
                text->setBaseFont(tf);
                text->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(velmora::cssColor(fg)));
                if (m_pinned) {
                    auto* row = new QHBoxLayout(tile);
                    row->setContentsMargins(12, 6, 12, 6);
                    row->setSpacing(10);
                    row->addWidget(icon);
                    row->addWidget(text, 1);
                } else {
                    // Side margins past the highlight's 6-pixel inset keep the label inside it.
                    auto* column = new QVBoxLayout(tile);
                    column->setContentsMargins(8, 6, 8, 6);
                    column->setSpacing(2);
                    column->addWidget(icon, 0, Qt::AlignHCenter);
                    text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
                    column->addWidget(text);
                }
                text->fit();
                m_contentLayout->addWidget(tile);
            }
        }
        m_contentLayout->addSpacing(4);
    }
    m_contentLayout->addSpacing(12);
    m_contentLayout->addStretch(1);
    QMetaObject::invokeMethod(this, &SectionedRail::revealCurrent, Qt::QueuedConnection);
}

QWidget* SectionedRail::currentTile() const {
    return m_content->findChild<QWidget*>(QStringLiteral("railTile_") + destinationName(m_current),
                                          Qt::FindDirectChildrenOnly);
}

void SectionedRail::revealCurrent() {
    // Each screen builds a fresh rail: scroll its own destination into view rather than show the top.
    QWidget* tile = currentTile();
    if (!tile || !isVisible()) return;
    m_contentLayout->activate();
    m_scroll->ensureWidgetVisible(tile, 0, 8);
}

void SectionedRail::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QMetaObject::invokeMethod(this, &SectionedRail::revealCurrent, Qt::QueuedConnection);
}

void SectionedRail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    QMetaObject::invokeMethod(this, &SectionedRail::revealCurrent, Qt::QueuedConnection);
}

}  // namespace kelvanto

#include "moc_sectioned_rail.cpp"
