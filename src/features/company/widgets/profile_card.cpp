/*
 * Builds a card that presents one company's register profile, headed by its name and a painted
 * status pill. The constructor lays everything out in one pass: the head, the company number, then
 * a two-column grid of rows. addRow and the hand-built SIC block take their grid rows from the
 * shared counter m_rows, so the order of calls is the order on screen. Value labels are recorded
 * by row label as they are made, which is how they can be looked up later. After construction the
 * shown name is what can still change; the stored profile stays as given.
 */
#include "features/company/widgets/profile_card.h"

#include "core/format.h"
#include "core/register_texts.h"
#include "core/sic_codes.h"
#include "core/util/clock.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// sizeHint() measures with these sizes and paintEvent() draws with them, so a change here moves
// both together. A size written directly into one of the two would clip the text or leave a gap.
constexpr int kPillIcon = 14;
constexpr int kPillPadH = 10;
constexpr int kPillPadV = 4;
constexpr int kPillGap = 4;
constexpr int kProfileLabelWidth = 150;

// Raises the first character and leaves the rest as it is, so "in-progress" becomes "In-progress"
// and capitals further on survive.
QString capitalisedFirst(const QString& text) {
    if (text.isEmpty()) return text;
    return text.left(1).toUpper() + text.mid(1);
}

// A label whose text can be selected and copied, as every value of the card can.
QLabel* selectable(QLabel* label) {
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    return label;
}

}  // namespace

// Empty parts are kept by the split, so a doubled "-" becomes two blanks: "a--b" gives "A  B". An
// empty code gives an empty text.
QString readableRegisterCode(const QString& code) {
    QStringList words = code.split(QLatin1Char('-'));
    for (QString& word : words) word = capitalisedFirst(word);
    return words.join(QLatin1Char(' '));
}

// ---- Status pill ----

CompanyStatusPill::CompanyStatusPill(const std::optional<QString>& status, QWidget* parent)
    : QWidget(parent), m_active(status == QStringLiteral("active")) {
    setObjectName(QStringLiteral("statusPill"));
    // An absent status equals no text, so m_active is false for it: the pill then reads "Unknown"
    // in the error colour. An empty status ends the same way.
    m_label = status && !status->isEmpty() ? capitalisedFirst(*status) : QStringLiteral("Unknown");
    setAccessibleName(m_label);
    // Fixed in both directions, so a layout gives the pill its hinted size and does not stretch
    // it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Looked up at each call and not stored, so a repaint after a theme change picks up the new
// colour.
QColor CompanyStatusPill::colour() const {
    return VelmoraThemes::color(m_active ? ColorRole::success : ColorRole::error);
}

// Used both for measuring and for drawing; with two different fonts the label could outgrow the
// width reserved for it.
QFont CompanyStatusPill::labelFont() const {
    QFont f = font();
    f.setPixelSize(12);
    f.setWeight(QFont::Medium);
    return f;
}

// With a label 40 px wide and a font 15 px high, the width is 10 + 14 + 4 + 40 + 10 = 78 and the
// height max(14, 15) + 2 * 4 = 23.
QSize CompanyStatusPill::sizeHint() const {
    const QFontMetrics fm(labelFont());
    const int h = std::max(kPillIcon, fm.height()) + 2 * kPillPadV;
    return {kPillPadH + kPillIcon + kPillGap + fm.horizontalAdvance(m_label) + kPillPadH, h};
}

void CompanyStatusPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The smaller of hint and actual size in each direction: a larger widget does not swell the
    // pill, a smaller one does not let it run over the edge.
    const QRectF box(QPointF(0, 0), QSizeF(sizeHint()).boundedTo(size()));
    QColor fill = colour();
    fill.setAlphaF(0.15f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // Half the height as radius makes the ends semicircles, 11.5 for a height of 23.
    p.drawRoundedRect(box, box.height() / 2.0, box.height() / 2.0);
    const QColor ink = colour();
    paintIcon(p, QRectF(kPillPadH, box.center().y() - kPillIcon / 2.0, kPillIcon, kPillIcon),
              m_active ? QStringLiteral("check_circle") : QStringLiteral("cancel"), ink);
    p.setFont(labelFont());
    p.setPen(ink);
    // The text starts at 10 + 14 + 4 = 28. In a box 78 wide that leaves 50: the 40 of the label
    // and the 10 of right padding.
    const qreal x = kPillPadH + kPillIcon + kPillGap;
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               m_label);
}

// ---- Profile card ----

ProfileCard::ProfileCard(CompanyProfile profile, std::optional<QString> technology, QWidget* parent)
    : Card(parent), m_profile(std::move(profile)) {
    // The profile parameter has been moved from by now, so everything below reads m_profile.
    setObjectName(QStringLiteral("profileCard"));
    QVBoxLayout* col = body();
    col->setSpacing(4);

    auto* head = new QHBoxLayout();
    head->setSpacing(12);
    m_name = selectable(makeLabel(m_profile.companyName, TextStyle::titleLarge, nullptr, this));
    m_name->setObjectName(QStringLiteral("profileName"));
    m_name->setWordWrap(true);
    // The name takes the spare width and may wrap; the pill keeps its own width and stays level
    // with the first line.
    head->addWidget(m_name, 1);
    m_pill = new CompanyStatusPill(m_profile.status, this);
    head->addWidget(m_pill, 0, Qt::AlignTop);
    col->addLayout(head);

    auto* number = selectable(makeLabel(QStringLiteral("Company no. ") + m_profile.companyNumber,
                                        TextStyle::bodySmall, "onSurfaceVariant", this));
    number->setObjectName(QStringLiteral("profileNumber"));
    col->addWidget(number);
    col->addSpacing(8);
    col->addWidget(makeDivider(this));
    col->addSpacing(8);

    auto* grid = new QGridLayout();
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(6);
    // Holds the label column at the width addRow gives its labels, also for the SIC label, which
    // is not fixed itself. Values therefore start at the same x in each row.
    grid->setColumnMinimumWidth(0, kProfileLabelWidth);
    grid->setColumnStretch(1, 1);

    // Type, Incorporated and the two accounts rows are present even without a value and show a
    // dash. Dissolved, Technology, SIC codes and Registered office are left out when there is
    // nothing to show.
    addRow(grid, QStringLiteral("Type"),
           m_profile.type ? companyTypeLabel(*m_profile.type) : QStringLiteral("—"));
    addRow(grid, QStringLiteral("Incorporated"),
           m_profile.dateOfCreation ? formatDate(*m_profile.dateOfCreation) : QStringLiteral("—"));
    if (m_profile.dateOfCessation)
        addRow(grid, QStringLiteral("Dissolved"), formatDate(*m_profile.dateOfCessation));
    const auto dateOrDash = [](const std::optional<QDate>& d) {
        return d ? formatDate(*d) : QStringLiteral("—");
    };
    addRow(grid, QStringLiteral("Accounts last made up to"), dateOrDash(m_profile.accounts.lastMadeUpTo));
    // The overdue state is worked out once, while the card is built. Converting to local time
    // before taking the date makes it the user's day: 23:30 UTC is already the next day at UTC+1.
    addRow(grid, QStringLiteral("Next accounts due"), dateOrDash(m_profile.accounts.nextDue),
           m_profile.accounts.overdueOn(Clock::now().toLocalTime().date()));
    // A technology made of blanks counts as none and adds no row.
    const QString tech = technology.value_or(QString()).trimmed();
    if (!tech.isEmpty()) addRow(grid, QStringLiteral("Technology"), tech);

    // This row holds several lines instead of one value label, so it bypasses addRow and m_values;
    // its text is kept in m_sicLines.
    if (!m_profile.sicCodes.isEmpty()) {
        auto* lines = new QWidget(this);
        lines->setObjectName(QStringLiteral("sicLines"));
        auto* linesCol = new QVBoxLayout(lines);
        linesCol->setContentsMargins(0, 0, 0, 0);
        linesCol->setSpacing(2);
        for (const QString& code : m_profile.sicCodes) {
            auto* line = new QHBoxLayout();
            line->setSpacing(0);
            auto* codeLabel = selectable(makeLabel(code, TextStyle::bodyMedium, nullptr, lines));
            codeLabel->setStyleSheet(QStringLiteral("font-weight: 600;"));
            line->addWidget(codeLabel, 0, Qt::AlignTop);
            // A code without a description is shown bare, and the stretch keeps it at the left.
            // m_sicLines must be filled in both branches to mirror the screen.
            const std::optional<QString> description = SicCodes::describe(code);
            if (description) {
                auto* text = selectable(
                    makeLabel(QStringLiteral("  ") + *description, TextStyle::bodyMedium, nullptr, lines));
                text->setWordWrap(true);
                line->addWidget(text, 1);
                m_sicLines.append(code + QStringLiteral("  ") + *description);
            } else {
                line->addStretch(1);
                m_sicLines.append(code);
            }
            linesCol->addLayout(line);
        }
        // Taking the row from the same counter as addRow puts the registered office below this
        // block and not on top of it.
        const int row = m_rows++;
        grid->addWidget(
            makeLabel(QStringLiteral("SIC codes"), TextStyle::bodyMedium, "onSurfaceVariant", this), row, 0,
            Qt::AlignTop);
        grid->addWidget(lines, row, 1);
    }
    if (m_profile.registeredOffice)
        addRow(grid, QStringLiteral("Registered office"), *m_profile.registeredOffice);
    col->addLayout(grid);
}

void ProfileCard::setShownName(const QString& name) {
    // A blank name brings the register's name back. Any other name is shown exactly as passed,
    // outer blanks included.
    m_name->setText(name.trimmed().isEmpty() ? m_profile.companyName : name);
}

QString ProfileCard::shownName() const {
    return m_name->text();
}

// Adds one row in one of three forms: a plain value, a value followed by the overdue suffix, or
// the warning alone. m_values is keyed by label, so a second row with the same label would replace
// the first one's entry.
void ProfileCard::addRow(QGridLayout* grid, const QString& label, const QString& value, bool overdue) {
    const int row = m_rows++;
    auto* name = makeLabel(label, TextStyle::bodyMedium, "onSurfaceVariant", this);
    name->setFixedWidth(kProfileLabelWidth);
    name->setWordWrap(true);
    grid->addWidget(name, row, 0, Qt::AlignTop);
    // Compares with the very dash the constructor passes for a missing date; both literals have to
    // stay the same for this branch to be taken.
    if (overdue && value == QStringLiteral("—")) {
        // No date to follow: the warning stands alone rather than after a dash.
        m_overdue = selectable(makeLabel(QStringLiteral("Overdue"), TextStyle::bodyMedium, "error", this));
        m_overdue->setObjectName(QStringLiteral("overdueSuffix"));
        m_overdue->setStyleSheet(QStringLiteral("font-weight: 700;"));
        // The warning is also the row's value here, so valueLabel() and overdueLabel() give the
        // same label.
        m_values.insert(label, m_overdue);
        grid->addWidget(m_overdue, row, 1, Qt::AlignTop);
        return;
    }
    auto* shown = selectable(makeLabel(value, TextStyle::bodyMedium, nullptr, this));
    shown->setWordWrap(true);
    m_values.insert(label, shown);
    if (!overdue) {
        grid->addWidget(shown, row, 1, Qt::AlignTop);
        return;
    }
    // The warning follows the date on the same line.
    auto* holder = new QWidget(this);
    auto* line = new QHBoxLayout(holder);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(0);
    shown->setParent(holder);
    // Wrapping is switched off again so that the date keeps to one line and the suffix follows it
    // directly.
    shown->setWordWrap(false);
    line->addWidget(shown);
    // There is one m_overdue for the whole card. The constructor passes the overdue flag for a
    // single row; a second overdue row would take the pointer over.
    m_overdue = selectable(makeLabel(QStringLiteral("  (overdue)"), TextStyle::bodyMedium, "error", holder));
    m_overdue->setObjectName(QStringLiteral("overdueSuffix"));
    m_overdue->setStyleSheet(QStringLiteral("font-weight: 700;"));
    line->addWidget(m_overdue);
    line->addStretch(1);
    grid->addWidget(holder, row, 1, Qt::AlignTop);
}

}  // namespace kelvanto

#include "moc_profile_card.cpp"
