#include "features/person_import/widgets/staged_person_delegate.h"

#include "core/company_status_info.h"
#include "core/format.h"
#include "core/widgets/company_status_chip.h"
#include "features/person_import/global_contacts/master_contacts_controller.h"
#include "features/person_import/widgets/rounded_card.h"
#include "features/person_import/widgets/staged_people_model.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QHash>
#include <QHelpEvent>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using Action = StagedPersonDelegate::Action;

namespace {

constexpr int kHeaderHeight = 48;
constexpr int kLine = 18;
constexpr int kPad = 8;

QColor role(ColorRole r) {
    return velmora::VelmoraThemes::color(r);
}

QColor alpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

QFont fontOf(int px, bool bold = false) {
    QFont f;
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

struct StatusLook {
    QString label;
    QColor colour;
};

StatusLook statusLook(PersonImportStatus s) {
    const auto& scheme = velmora::VelmoraThemes::current().scheme;
    switch (s) {
        case PersonImportStatus::staged:
            return {u"Staged"_s, scheme.soft()};
        case PersonImportStatus::processed:
            return {u"Processed"_s, scheme.primary};
        case PersonImportStatus::skipped:
            return {u"Skipped"_s, scheme.outline};
        case PersonImportStatus::failed:
            return {u"Failed"_s, scheme.error};
        case PersonImportStatus::excluded:
            return {u"Do not process"_s, scheme.outline};
        case PersonImportStatus::notfound:
            return {u"Company not found"_s, scheme.error};
        case PersonImportStatus::suppressed:
            return {u"Do not email"_s, scheme.error};
    }
    return {};
}

// The lines under a person's name, each only when it applies.
struct PersonLines {
    bool org = false;
    bool autoMap = false;
    bool processed = false;
    bool warning = false;
    bool excluded = false;
    int count() const { return 1 + int(org) + int(autoMap) + int(processed) + int(warning) + int(excluded); }
};

PersonLines linesOf(const StagedPerson& p, bool selectionMode) {
    PersonLines l;
    l.org = p.organisation && !p.organisation->isEmpty();
    l.autoMap = p.status != PersonImportStatus::processed && p.isPremapped() && !selectionMode;
    l.processed = p.status == PersonImportStatus::processed && (p.companyDisplay() || p.listName);
    l.warning = CompanyStatusInfo::of(p.companyStatus).hasChip();
    l.excluded = p.status == PersonImportStatus::excluded;
    return l;
}

int textWidth(const QFont& f, const QString& t) {
    return QFontMetrics(f).horizontalAdvance(t);
}

}  // namespace

StagedPersonDelegate::StagedPersonDelegate(MasterContactsController* controller, QObject* parent)
    : QStyledItemDelegate(parent), m_controller(controller) {}

QSize StagedPersonDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const StagedPeopleModel*>(index.model());
    if (!model || !m_controller || !m_controller->listing()) return {option.rect.width(), kHeaderHeight};
    if (model->kindAt(index.row()) == StagedPeopleModel::Kind::header)
        return {option.rect.width(), kHeaderHeight + 4};
    const StagedPerson& p = m_controller->listing()->rows[model->personAt(index.row())];
    return {option.rect.width(), 2 * kPad + 20 + kLine * linesOf(p, m_controller->selectionMode()).count()};
}

QList<std::pair<Action, QRect>> StagedPersonDelegate::hitAreas(const QModelIndex& index,
                                                               const QRect& rect) const {
    QList<std::pair<Action, QRect>> out;
    const auto* model = qobject_cast<const StagedPeopleModel*>(index.model());
    if (!model || !m_controller || !m_controller->listing()) return out;
    const bool selecting = m_controller->selectionMode();
    if (model->kindAt(index.row()) == StagedPeopleModel::Kind::header) {
        const QRect card = rect.adjusted(4, 2, -4, -2);
        if (selecting)
            out.append({Action::tickGroup, QRect(card.left() + 6, card.center().y() - 12, 24, 24)});
        out.append({Action::toggleGroup, card});
        return out;
    }
    const StagedPerson& p = m_controller->listing()->rows[model->personAt(index.row())];
    const QRect card = rect.adjusted(16, 1, -4, -1);
    if (selecting) {
        out.append({Action::tickPerson, card});
        return out;
    }
    const QFont nameFont = fontOf(14, true);
    const int textLeft = card.left() + 48;
    int x = textLeft + std::min(textWidth(nameFont, p.displayName()), card.width() - 260) + 4;
    if (p.fullName && !p.fullName->trimmed().isEmpty())
        out.append({Action::copyName, QRect(x, card.top() + kPad, 18, 18)});
    const QFont small = fontOf(12);
    const int emailX = textLeft + std::min(textWidth(small, p.email()), card.width() - 260) + 4;
    out.append({Action::copyEmail, QRect(emailX, card.top() + kPad + 20, 18, 18)});
    const PersonLines lines = linesOf(p, selecting);
    if (lines.autoMap) {
        const int y = card.top() + kPad + 20 + kLine * (1 + int(lines.org));
        const QString text = (p.isAutoLinked() ? u"Auto-linked → "_s : u"Suggested: "_s) +
                             p.premapDisplay().value_or(QString());
        int bx = textLeft + 18 + std::min(textWidth(small, text), card.width() - 380) + 8;
        if (p.isSuggested()) {
            out.append({Action::accept, QRect(bx, y - 1, 72, 20)});
            out.append({Action::reject, QRect(bx + 76, y - 1, 72, 20)});
        } else {
            out.append({Action::undo, QRect(bx, y - 1, 64, 20)});
        }
    }
    if (p.status == PersonImportStatus::excluded) {
        const int chipW = textWidth(fontOf(11), statusLook(p.status).label) + 16;
        out.append({Action::restore, QRect(card.right() - chipW - 40, card.top() + kPad, 28, 24)});
    }
    out.append({Action::openPerson, card});
    return out;
}

QRect StagedPersonDelegate::warningChipRect(const QModelIndex& index, const QRect& rect) const {
    const auto* model = qobject_cast<const StagedPeopleModel*>(index.model());
    if (!model || !m_controller || !m_controller->listing() ||
        model->kindAt(index.row()) == StagedPeopleModel::Kind::header)
        return {};
    const StagedPerson& p = m_controller->listing()->rows[model->personAt(index.row())];
    const PersonLines lines = linesOf(p, m_controller->selectionMode());
    if (!lines.warning) return {};
    const QRect card = rect.adjusted(16, 1, -4, -1);
    const int y =
        card.top() + kPad + 20 + kLine * (1 + int(lines.org) + int(lines.autoMap) + int(lines.processed));
    const QSize size = CompanyStatusChip::sizeFor(CompanyStatusInfo::of(p.companyStatus), fontOf(11));
    return {QPoint(card.left() + 48, y + (kLine - size.height()) / 2), size};
}

void StagedPersonDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* model = qobject_cast<const StagedPeopleModel*>(index.model());
    if (!model || !m_controller || !m_controller->listing()) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool hovered = option.state & QStyle::State_MouseOver;
    const bool selecting = m_controller->selectionMode();
    const QList<StagedPerson>& rows = m_controller->listing()->rows;

    if (model->kindAt(index.row()) == StagedPeopleModel::Kind::header) {
        const staged::Group& g = m_controller->groups()[model->groupAt(index.row())];
        const QRect card = option.rect.adjusted(4, 2, -4, -2);
        const std::optional<double> tint = staged::unprocessedTint(g);
        // Work still to do is no error: the unprocessed share deepens a tint of the theme's accent
        // (red read as a failure on every card of a fresh list); a finished card turns green.
        const QColor over = tint ? alpha(role(ColorRole::primary), *tint) : alpha(QColor(0x2E, 0x7D, 0x32), 0.12);
        // The tint is painted in 8-bit colour anyway; as such it names few distinct cards.
        paintRoundedCard(p, card,
                         {10, role(ColorRole::surfaceContainerLow), role(ColorRole::outlineVariant),
                          QColor::fromRgba((hovered ? over.darker(110) : over).rgba())});
        p->setPen(Qt::NoPen);
        int x = card.left() + 10;
        if (selecting) {
            int selected = 0;
            for (int i : g.rows) selected += m_controller->isSelected(rows[i].id) ? 1 : 0;
            const QString box = selected == 0               ? u"check_box_outline_blank"_s
                                : selected == g.rows.size() ? u"check_box"_s
                                                            : u"indeterminate_check_box"_s;
            velmora::paintIcon(*p, QRectF(card.left() + 6, card.center().y() - 12, 24, 24), box,
                               selected ? role(ColorRole::primary) : role(ColorRole::onSurfaceVariant));
            x += 30;
        }
        const bool folds = g.rows.size() > 1;
        const int right = card.right() - (folds ? 40 : 10);
        const QString count = formatCount(double(g.rows.size()));
        const QFont chipFont = fontOf(11, true);
        const int chipW = textWidth(chipFont, count) + 16;
        const QRect chip(right - chipW, card.center().y() - 10, chipW, 20);
        p->setBrush(role(ColorRole::secondaryContainer));
        p->drawRoundedRect(chip, 10, 10);
        p->setFont(chipFont);
        p->setPen(role(ColorRole::onSecondaryContainer));
        p->drawText(chip, Qt::AlignCenter, count);
        const QRect title(x, card.top() + 5, chip.left() - x - 8, 20);
        p->setFont(fontOf(14, true));
        p->setPen(role(ColorRole::onSurface));
        p->drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(p->font()).elidedText(g.key, Qt::ElideRight, title.width()));
        if (g.bestOrg) {
            p->setFont(fontOf(12));
            p->setPen(role(ColorRole::onSurfaceVariant));
            p->drawText(title.translated(0, 19), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(p->font()).elidedText(*g.bestOrg, Qt::ElideRight, title.width()));
        }
        if (folds)
            velmora::paintIcon(*p, QRectF(card.right() - 34, card.center().y() - 12, 24, 24),
                               model->isOpen(g.key) ? u"expand_less"_s : u"expand_more"_s,
                               role(ColorRole::onSurfaceVariant));
        p->restore();
        return;
    }

    const StagedPerson& person = rows[model->personAt(index.row())];
    const QRect card = option.rect.adjusted(16, 1, -4, -1);
    QColor bg = selecting && m_controller->isSelected(person.id) ? role(ColorRole::secondaryContainer)
                                                                 : role(ColorRole::surface);
    if (hovered) bg = bg.darker(104);
    p->setPen(Qt::NoPen);
    paintRoundedCard(p, card, {6, bg, std::nullopt, std::nullopt});

    // Leading: tick box or avatar.
    const QRect lead(card.left() + 8, card.top() + kPad, 32, 32);
    if (selecting) {
        const bool on = m_controller->isSelected(person.id);
        velmora::paintIcon(*p, QRectF(lead).adjusted(4, 4, -4, -4),
                           on ? u"check_box"_s : u"check_box_outline_blank"_s,
                           on ? role(ColorRole::primary) : role(ColorRole::onSurfaceVariant));
    } else {
        p->setBrush(role(ColorRole::primaryContainer));
        p->drawEllipse(lead);
        p->setPen(role(ColorRole::onPrimaryContainer));
        p->setFont(fontOf(14, true));
        const QString name = person.displayName();
        p->drawText(lead, Qt::AlignCenter, name.isEmpty() ? u"?"_s : name.left(1).toUpper());
    }

    // Trailing: the status chip (and restore before it).
    const StatusLook look = statusLook(person.status);
    const QFont chipFont = fontOf(11, true);
    const int chipW = textWidth(chipFont, look.label) + 16;
    const QRect chip(card.right() - chipW - 8, card.top() + kPad + 2, chipW, 20);
    p->setPen(alpha(look.colour, 0.5));
    p->setBrush(alpha(look.colour, 0.12));
    p->drawRoundedRect(chip, 10, 10);
    p->setFont(chipFont);
    p->setPen(look.colour);
    p->drawText(chip, Qt::AlignCenter, look.label);
    int textRight = chip.left() - 8;
    if (person.status == PersonImportStatus::excluded && !selecting) {
        velmora::paintIcon(*p, QRectF(chip.left() - 32, card.top() + kPad, 24, 24), u"restore"_s,
                           role(ColorRole::primary));
        textRight -= 32;
    }

    const int textLeft = card.left() + 48;
    const int width = std::max(40, textRight - textLeft);
    int y = card.top() + kPad;
    // Title: name, copy, bounce chip.
    const QFont nameFont = fontOf(14, true);
    p->setFont(nameFont);
    p->setPen(role(ColorRole::onSurface));
    const QString name = QFontMetrics(nameFont).elidedText(
        person.displayName(), Qt::ElideRight, std::max(20, std::min(width - 120, card.width() - 260)));
    p->drawText(QRect(textLeft, y, width, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
    int x = textLeft + textWidth(nameFont, name) + 4;
    if (person.fullName && !person.fullName->trimmed().isEmpty() && !selecting) {
        velmora::paintIcon(*p, QRectF(x + 2, y + 3, 13, 13), u"content_copy"_s,
                           role(ColorRole::onSurfaceVariant));
        x += 22;
    }
    if (person.bounced) {
        const QString label = person.bounceType == u"hard"_s ? u"Bounced (hard)"_s : u"Bounced"_s;
        const int w = textWidth(fontOf(11), label) + 28;
        const QRect b(x, y + 1, w, 18);
        p->setPen(Qt::NoPen);
        p->setBrush(role(ColorRole::errorContainer));
        p->drawRoundedRect(b, 9, 9);
        velmora::paintIcon(*p, QRectF(b.left() + 4, b.top() + 2, 14, 14), u"block"_s,
                           role(ColorRole::onErrorContainer));
        p->setFont(fontOf(11));
        p->setPen(role(ColorRole::onErrorContainer));
        p->drawText(b.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, label);
    }
    y += 20;
    const QFont small = fontOf(12);
    p->setFont(small);
    auto line = [&](const QString& text, ColorRole tone, int indent = 0) {
        p->setPen(role(tone));
        p->setFont(small);
        const QString cut = QFontMetrics(small).elidedText(text, Qt::ElideRight, width - indent);
        p->drawText(QRect(textLeft + indent, y, width - indent, kLine), Qt::AlignLeft | Qt::AlignVCenter,
                    cut);
        return textWidth(small, cut);
    };
    const int emailW = line(person.email(), ColorRole::onSurfaceVariant);
    if (!selecting)
        velmora::paintIcon(*p, QRectF(textLeft + emailW + 6, y + 2, 13, 13), u"content_copy"_s,
                           role(ColorRole::onSurfaceVariant));
    y += kLine;
    const PersonLines lines = linesOf(person, selecting);
    if (lines.org) {
        QString t = *person.organisation;
        if (person.position && !person.position->isEmpty()) t += u" · "_s + *person.position;
        line(t, ColorRole::onSurfaceVariant);
        y += kLine;
    }
    if (lines.autoMap) {
        const bool linked = person.isAutoLinked();
        const QColor tone = linked ? role(ColorRole::primary) : role(ColorRole::tertiary);
        velmora::paintIcon(*p, QRectF(textLeft, y + 2, 13, 13), u"auto_awesome"_s, tone);
        const QString t =
            (linked ? u"Auto-linked → "_s : u"Suggested: "_s) + person.premapDisplay().value_or(QString());
        p->setPen(tone);
        const QString cut =
            QFontMetrics(small).elidedText(t, Qt::ElideRight, std::max(20, card.width() - 380));
        p->drawText(QRect(textLeft + 18, y, width, kLine), Qt::AlignLeft | Qt::AlignVCenter, cut);
        int bx = textLeft + 18 + textWidth(small, cut) + 8;
        const bool busy = m_controller->rowActionBusy();
        auto button = [&](const QString& icon, const QString& label, const QColor& c, int w) {
            const QColor shown = busy ? alpha(c, 0.38) : c;
            velmora::paintIcon(*p, QRectF(bx + 2, y + 2, 14, 14), icon, shown);
            p->setPen(shown);
            p->drawText(QRect(bx + 18, y, w - 18, kLine), Qt::AlignLeft | Qt::AlignVCenter, label);
            bx += w + 4;
        };
        if (person.isSuggested()) {
            button(u"check"_s, u"Accept"_s, role(ColorRole::primary), 72);
            button(u"close"_s, u"Reject"_s, role(ColorRole::error), 72);
        } else {
            button(u"undo"_s, u"Undo"_s, role(ColorRole::onSurfaceVariant), 64);
        }
        y += kLine;
    }
    if (lines.processed) {
        velmora::paintIcon(*p, QRectF(textLeft, y + 2, 13, 13), u"business"_s, role(ColorRole::primary));
        QString t = person.companyDisplay().value_or(u"No company match"_s);
        if (person.listName) t += u"  → "_s + *person.listName;
        line(t, ColorRole::primary, 18);
        y += kLine;
    }
    if (lines.warning) {
        CompanyStatusChip::paint(*p, warningChipRect(index, option.rect).topLeft(),
                                 CompanyStatusInfo::of(person.companyStatus), fontOf(11));
        y += kLine;
    }
    if (lines.excluded) {
        velmora::paintIcon(*p, QRectF(textLeft, y + 2, 13, 13), u"block"_s,
                           role(ColorRole::onSurfaceVariant));
        QString t = u"Marked “Do not process”"_s;
        if (person.updatedAt) t += u" "_s + staged::shortWhen(*person.updatedAt);
        line(t, ColorRole::onSurfaceVariant, 18);
    }
    p->restore();
}

bool StagedPersonDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    const auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    for (const auto& [action, rect] : hitAreas(index, option.rect)) {
        if (!rect.contains(me->position().toPoint())) continue;
        if ((action == Action::accept || action == Action::reject || action == Action::undo) &&
            m_controller && m_controller->rowActionBusy())
            return true;
        emit activated(index.row(), action);
        return true;
    }
    return false;
}

bool StagedPersonDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* model = qobject_cast<const StagedPeopleModel*>(index.model());
    if (!model || !m_controller || !m_controller->listing()) return false;
    for (const auto& [action, rect] : hitAreas(index, option.rect)) {
        if (!rect.contains(event->pos())) continue;
        QString tip;
        switch (action) {
            case Action::copyName:
                tip = u"Copy name"_s;
                break;
            case Action::copyEmail:
                tip = u"Copy email"_s;
                break;
            case Action::restore:
                tip = u"Restore to staged"_s;
                break;
            default:
                break;
        }
        if (tip.isEmpty() && model->kindAt(index.row()) == StagedPeopleModel::Kind::person) {
            const StagedPerson& p = m_controller->listing()->rows[model->personAt(index.row())];
            if (p.bounced)
                tip = p.bounceType == u"hard"_s ? u"Hard bounce — undeliverable, removed from lists"_s
                                                : u"Bounced — removed from lists"_s;
        }
        if (tip.isEmpty()) break;
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }
    QToolTip::hideText();
    return false;
}

}  // namespace kelvanto

#include "moc_staged_person_delegate.cpp"
