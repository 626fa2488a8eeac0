/*
 * Lists a company's officers in a card that opens and closes, and links an officer to a probable
 * contact by name. The model compares each officer with the contacts and keeps the matching email
 * address in the row. The delegate reads that through the model's roles, and a non-empty address
 * is what gives a row its button. A click on the button sends the address back to the card, which
 * opens the contact. Drawing, clicks and tooltips share one function for the button's place, so
 * they can't drift apart. The officers must be in the model before the card sets the list's height
 * and the header's counts.
 */
#include "features/company/widgets/officers_list.h"

#include "core/format.h"
#include "core/nav/screen_openers.h"
#include "core/register_texts.h"
#include "features/company/widgets/profile_card.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// Entries must be in lower case, because they are compared with words that officerNameTokens() has
// already lowered.
const QSet<QString>& nameStopWords() {
    static const QSet<QString> words{QStringLiteral("mr"),   QStringLiteral("mrs"),  QStringLiteral("miss"),
                                     QStringLiteral("ms"),   QStringLiteral("dr"),   QStringLiteral("prof"),
                                     QStringLiteral("sir"),  QStringLiteral("dame"), QStringLiteral("lord"),
                                     QStringLiteral("lady"), QStringLiteral("the"),  QStringLiteral("and"),
                                     QStringLiteral("of"),   QStringLiteral("jr"),   QStringLiteral("sr")};
    return words;
}

// The words left after titles and fillers are dropped: "Dr Jane Doe" gives "jane" and "doe". Both
// sides of a match go through this, so a title on one side alone does no harm.
QStringList meaningfulTokens(const QString& name) {
    QStringList tokens = officerNameTokens(name);
    tokens.removeIf([](const QString& t) { return nameStopWords().contains(t); });
    return tokens;
}

// Only the parts that are present are joined, so a missing role or date leaves no stray separator.
// An officer with none of them gets an empty subtitle, and paint() then centres the name alone.
QString officerSubtitle(const Officer& officer) {
    QStringList parts;
    if (officer.role && !officer.role->isEmpty()) parts.append(officerRoleLabel(*officer.role));
    if (officer.appointedOn) parts.append(QStringLiteral("Appointed ") + formatDate(*officer.appointedOn));
    if (officer.resignedOn) parts.append(QStringLiteral("Resigned ") + formatDate(*officer.resignedOn));
    return parts.join(QStringLiteral(" · "));
}

const QString kContactLabel = QStringLiteral("Possible contact");
// Pixel sizes shared by drawing and by the button's hit area; the icon size also sets the indent
// of the empty line.
constexpr int kOfficerIcon = 24;
constexpr int kOfficerPadH = 16;
constexpr int kButtonIcon = 16;

// The button's text is measured and drawn with fonts made here. Using the same size and weight in
// both places keeps the label inside its button.
QFont officerFont(const QFont& base, int px, int weight) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

}  // namespace

// Replacing a character with a blank splits the word there: "O'Neil-Smith, J." becomes "o neil
// smith  j " and gives "neil" and "smith", the single letters being dropped. An accented letter
// splits too, so "Zoë" gives "zo".
QStringList officerNameTokens(const QString& name) {
    const QString lower = name.toLower();
    QString cleaned;
    cleaned.reserve(lower.size());
    for (const QChar c : lower) cleaned.append(((c >= u'a' && c <= u'z') || c.isSpace()) ? c : QChar(u' '));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    QStringList out;
    for (const QString& token : cleaned.split(space, Qt::SkipEmptyParts))
        if (token.size() >= 2 && !out.contains(token)) out.append(token);
    return out;
}

// The test runs one way: the contact may have extra words, the officer may not. "DOE, Jane" fits
// the contact "Jane Mary Doe", but "Jane Mary Doe" does not fit the contact "Jane Doe", because
// "mary" is missing. Word order plays no part.
std::optional<CompanyContact> matchOfficerToContact(const Officer& officer,
                                                    const QList<CompanyContact>& contacts) {
    const QStringList wanted = meaningfulTokens(officer.name);
    // One shared word is too weak to link two people. This also stops an empty list, which the
    // all_of test below would find in every contact.
    if (wanted.size() < 2) return std::nullopt;
    std::optional<CompanyContact> match;
    int candidates = 0;
    for (const CompanyContact& contact : contacts) {
        QStringList names;
        if (contact.firstName && !contact.firstName->isEmpty()) names.append(*contact.firstName);
        if (contact.lastName && !contact.lastName->isEmpty()) names.append(*contact.lastName);
        const QString full = names.join(QLatin1Char(' ')).trimmed();
        if (full.isEmpty()) continue;
        const QStringList held = meaningfulTokens(full);
        // Fewer than two words can't hold the two or more distinct words wanted, so the comparison
        // is skipped.
        if (held.size() < 2) continue;
        const bool fits =
            std::all_of(wanted.begin(), wanted.end(), [&held](const QString& t) { return held.contains(t); });
        if (!fits) continue;
        // A second fit makes the match ambiguous and ends the search at once, even when both
        // entries carry the same name.
        if (++candidates > 1) return std::nullopt;
        match = contact;
    }
    return match;
}

// ---- Model ----

OfficersModel::OfficersModel(QObject* parent) : QAbstractListModel(parent) {}

// Replaces all rows in a model reset, then matches them. The matching comes after endResetModel()
// because it emits dataChanged, which must refer to rows the views already know.
void OfficersModel::setOfficers(QList<Officer> officers, const QList<CompanyContact>& contacts) {
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(officers.size());
    for (Officer& o : officers) {
        Row row{std::move(o), {}, {}};
        // Built from row.officer, since `o` has just been moved from. The text is kept in the row
        // so that painting needn't format it again.
        row.subtitle = officerSubtitle(row.officer);
        m_rows.append(std::move(row));
    }
    endResetModel();
    setContacts(contacts);
}

// Matches every row again but signals only those whose address changed, so new contacts repaint
// little and leave the rows and their order alone.
void OfficersModel::setContacts(const QList<CompanyContact>& contacts) {
    for (int i = 0; i < m_rows.size(); ++i) {
        const std::optional<CompanyContact> match = matchOfficerToContact(m_rows[i].officer, contacts);
        // A matched contact without an email address is treated like no match, since the address
        // is what the button uses to open the contact.
        const QString email = match ? match->email.trimmed() : QString();
        if (email == m_rows[i].matchEmail) continue;
        m_rows[i].matchEmail = email;
        emit dataChanged(index(i), index(i), {MatchEmailRole});
    }
}

// An officer counts as current as long as no resignation date is recorded.
int OfficersModel::currentCount() const {
    return int(
        std::count_if(m_rows.begin(), m_rows.end(), [](const Row& r) { return !r.officer.resignedOn; }));
}

// A flat list: rows have no children, so a valid parent has none to count.
int OfficersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant OfficersModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows.size()) return {};
    const Row& row = m_rows[index.row()];
    switch (role) {
        case Qt::DisplayRole:
            return row.officer.name;
        case SubtitleRole:
            return row.subtitle;
        case CurrentRole:
            return !row.officer.resignedOn;
        case MatchEmailRole:
            return row.matchEmail;
        default:
            return {};
    }
}

// ---- Delegate ----

OfficerRowDelegate::OfficerRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Takes its width from the label and its place from the row's right edge. In a row 400 wide and 56
// high at the origin, with a label 100 wide, w is 8 + 16 + 6 + 100 + 10 = 140, x is 399 - 16 + 8 -
// 140 = 251 and y is 27 - 16 = 11. The button reaches 8 pixels into the right padding. Callers
// must pass an option with the row's real rectangle and font.
QRect OfficerRowDelegate::contactButtonRect(const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (index.data(OfficersModel::MatchEmailRole).toString().isEmpty()) return {};
    const QFontMetrics fm(officerFont(option.font, 14, 500));
    const int w = 8 + kButtonIcon + 6 + fm.horizontalAdvance(kContactLabel) + 10;
    const int h = 32;
    const QRect r = option.rect;
    return {r.right() - kOfficerPadH + 8 - w, r.center().y() - h / 2, w, h};
}

void OfficerRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool current = index.data(OfficersModel::CurrentRole).toBool();
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.04f);
        painter->fillRect(r, hover);
    }
    const QRectF iconBox(r.left() + kOfficerPadH, r.center().y() - kOfficerIcon / 2.0, kOfficerIcon,
                         kOfficerIcon);
    paintIcon(*painter, iconBox, current ? QStringLiteral("person") : QStringLiteral("person_off"),
              VelmoraThemes::color(current ? ColorRole::primary : ColorRole::onSurfaceVariant));

    // The text gives way to the button: with one it ends 8 pixels before it, otherwise at the
    // row's padding.
    const QRect button = contactButtonRect(option, index);
    const int textLeft = r.left() + kOfficerPadH + kOfficerIcon + 16;
    const int textRight = (button.isValid() ? button.left() - 8 : r.right() - kOfficerPadH);
    // The width is held at zero or more, because in a very narrow row the button can start left of
    // the text.
    const QRect textBox(textLeft, r.top(), std::max(0, textRight - textLeft), r.height());

    const QFont titleFont = officerFont(option.font, 14, 400);
    const QFont subFont = officerFont(option.font, 12, 400);
    const QFontMetrics tfm(titleFont);
    const QFontMetrics sfm(subFont);
    const QString subtitle = index.data(OfficersModel::SubtitleRole).toString();
    // Name and subtitle are centred as one block. With heights 17 and 15 the block is 17 + 2 + 15
    // = 34, so in a row whose centre is at 27 the name starts at 10; without a subtitle it starts
    // at 27 - 8 = 19.
    const int block = tfm.height() + (subtitle.isEmpty() ? 0 : 2 + sfm.height());
    int y = r.center().y() - block / 2;
    painter->setFont(titleFont);
    painter->setPen(VelmoraThemes::color(ColorRole::onSurface));
    painter->drawText(
        QRect(textBox.left(), y, textBox.width(), tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        tfm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textBox.width()));
    if (!subtitle.isEmpty()) {
        y += tfm.height() + 2;
        painter->setFont(subFont);
        painter->setPen(VelmoraThemes::color(ColorRole::onSurfaceVariant));
        painter->drawText(QRect(textBox.left(), y, textBox.width(), sfm.height()),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          sfm.elidedText(subtitle, Qt::ElideRight, textBox.width()));
    }

    if (button.isValid()) {
        const QColor ink = VelmoraThemes::color(ColorRole::primary);
        // The tint follows the mouse over the whole row, not just over the button.
        if (option.state & QStyle::State_MouseOver) {
            QColor wash = ink;
            wash.setAlphaF(0.08f);
            painter->setPen(Qt::NoPen);
            painter->setBrush(wash);
            painter->drawRoundedRect(button, button.height() / 2.0, button.height() / 2.0);
        }
        paintIcon(*painter,
                  QRectF(button.left() + 8, button.center().y() - kButtonIcon / 2.0 + 0.5, kButtonIcon,
                         kButtonIcon),
                  QStringLiteral("person_search"), ink);
        painter->setFont(officerFont(option.font, 14, 500));
        painter->setPen(ink);
        painter->drawText(button.adjusted(8 + kButtonIcon + 6, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                          kContactLabel);
    }
    painter->restore();
}

// The height must stay kRowHeight for every row, because the card multiplies it by the row count
// and the view is told that all items are the same size.
QSize OfficerRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

// The view passes its mouse events here, so the button needs no widget of its own. A row without a
// match has an empty rectangle, which contains no point, and its events go on to the base class.
bool OfficerRowDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QRect button = contactButtonRect(option, index);
        if (mouse->button() == Qt::LeftButton && button.contains(mouse->position().toPoint())) {
            emit contactRequested(index.data(OfficersModel::MatchEmailRole).toString());
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

// Shows the address only while the mouse is over the button; elsewhere in the row the base class
// decides.
bool OfficerRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && contactButtonRect(option, index).contains(event->pos())) {
        const QString email = index.data(OfficersModel::MatchEmailRole).toString();
        QToolTip::showText(
            event->globalPos(),
            plainToolTip(QStringLiteral("Possibly ") + email + QStringLiteral(" — open this contact")), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- Card ----

OfficersList::OfficersList(QList<Officer> officers, QList<CompanyContact> contacts, QWidget* parent)
    : Card(parent), m_model(new OfficersModel(this)) {
    setObjectName(QStringLiteral("officersList"));
    // Read before the list is moved into the model, after which `officers` can't be relied on.
    const bool none = officers.isEmpty();
    m_model->setOfficers(std::move(officers), contacts);
    QVBoxLayout* col = body();
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    m_header = new QWidget(this);
    m_header->setObjectName(QStringLiteral("officersHeader"));
    m_header->setProperty("velmoraTransparent", true);
    m_header->setCursor(Qt::PointingHandCursor);
    // A plain QWidget has no clicked signal, so the card watches the header's mouse events in
    // eventFilter().
    m_header->installEventFilter(this);
    auto* headLine = new QHBoxLayout(m_header);
    headLine->setContentsMargins(16, 12, 8, 12);
    headLine->setSpacing(16);
    headLine->addWidget(new IconLabel(QStringLiteral("people"), 24, ColorRole::primary, m_header));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(makeLabel(QStringLiteral("Officers"), TextStyle::titleMedium, nullptr, m_header));
    m_subtitle = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", m_header);
    m_subtitle->setObjectName(QStringLiteral("officersSubtitle"));
    texts->addWidget(m_subtitle);
    headLine->addLayout(texts, 1);
    m_toggle = makeIconButton(QStringLiteral("expand_more"), QStringLiteral("Show officers"), 24, m_header);
    m_toggle->setObjectName(QStringLiteral("officersToggle"));
    // A click on the arrow is handled by the button itself and doesn't reach the header, so the
    // list is not toggled twice.
    connect(m_toggle, &QToolButton::clicked, this, [this] { setExpanded(!m_expanded); });
    headLine->addWidget(m_toggle);
    col->addWidget(m_header);

    m_body = new QWidget(this);
    m_body->setProperty("velmoraTransparent", true);
    auto* bodyCol = new QVBoxLayout(m_body);
    bodyCol->setContentsMargins(0, 0, 0, 8);
    bodyCol->setSpacing(0);
    if (none) {
        m_empty = makeLabel(QStringLiteral("No officers on record."), TextStyle::bodyMedium,
                            "onSurfaceVariant", m_body);
        // 16 + 24 + 16 = 56 pixels, the same indent as the text of an officer row and the header's
        // title.
        m_empty->setContentsMargins(16 + kOfficerIcon + 16, 8, 16, 8);
        bodyCol->addWidget(m_empty);
    } else {
        m_view = new QListView(m_body);
        m_view->setObjectName(QStringLiteral("officersView"));
        m_view->setModel(m_model);
        // The view does not take ownership of a delegate set on it; the parent given here is what
        // deletes it.
        auto* delegate = new OfficerRowDelegate(m_view);
        m_view->setItemDelegate(delegate);
        m_view->setUniformItemSizes(true);
        m_view->setFrameShape(QFrame::NoFrame);
        m_view->setSelectionMode(QAbstractItemView::NoSelection);
        m_view->setFocusPolicy(Qt::NoFocus);
        // With tracking on, the view gets mouse moves while no button is held, which the rows'
        // hover look depends on.
        m_view->setMouseTracking(true);
        m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
        m_view->viewport()->setAutoFillBackground(false);
        connect(delegate, &OfficerRowDelegate::contactRequested, this,
                [this](const QString& email) { openContact(this, email); });
        bodyCol->addWidget(m_view);
        fitList();
    }
    // Starts closed, in step with m_expanded being false and the arrow showing "expand_more".
    m_body->setVisible(false);
    col->addWidget(m_body);
    refreshHeader();
}

void OfficersList::fitList() {
    // The page scrolls, not the list: the view is as tall as its rows.
    if (m_view) m_view->setFixedHeight(m_model->rowCount() * OfficerRowDelegate::kRowHeight);
}

// New contacts change neither count nor the number of rows, so the header and the list's height
// stay as they are.
void OfficersList::setContacts(QList<CompanyContact> contacts) {
    m_model->setContacts(contacts);
}

// The one place that changes the open state, so that the flag, the body, the arrow and its tooltip
// stay in agreement.
void OfficersList::setExpanded(bool expanded) {
    m_expanded = expanded;
    m_body->setVisible(expanded);
    m_toggle->setIcon(
        velmora::icon(expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more")));
    m_toggle->setToolTip(expanded ? QStringLiteral("Hide officers") : QStringLiteral("Show officers"));
}

// Toggles on release of the left button and consumes that event; everything else goes to the base
// class. The event type is tested before the cast, which is valid only for mouse events.
bool OfficersList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_header && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        setExpanded(!m_expanded);
        return true;
    }
    return Card::eventFilter(watched, event);
}

QString OfficersList::subtitle() const {
    return m_subtitle->text();
}

// Resigned officers stay in the total: seven rows, two of them resigned, read "5 current · 7
// total".
void OfficersList::refreshHeader() {
    m_subtitle->setText(QString::number(m_model->currentCount()) + QStringLiteral(" current · ") +
                        QString::number(m_model->rowCount()) + QStringLiteral(" total"));
}

// Rebuilds the option the delegate needs outside of painting. The rectangle is set after
// initFrom(), which fills in the whole view's. A row out of range gives an invalid index, whose
// address is empty, so the result is an empty rectangle.
QRect OfficersList::contactButtonRect(int row) const {
    if (!m_view) return {};
    const QModelIndex index = m_model->index(row);
    QStyleOptionViewItem option;
    option.initFrom(m_view);
    option.rect = m_view->visualRect(index);
    option.font = m_view->font();
    return OfficerRowDelegate::contactButtonRect(option, index);
}

}  // namespace kelvanto

#include "moc_officers_list.cpp"
