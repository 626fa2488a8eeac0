#pragma once

#include "core/help/help_content.h"
#include "features/contacts/data/person_dossier.h"

#include "velmora_design/card.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace kelvanto {

// What every tab of the contact page shares: the date format, the small presentation pieces and
// the rules the Overview applies to the dossier.

// "7 Mar 2025" (or "7 Mar 2025 · 09:05" with the time) in local time; text that is not an ISO-8601
// time stamp is given back as it came; none or empty gives "—".
QString formatContactDate(const std::optional<QString>& text, bool withTime = false);

// The first user-perceived character of `name` in upper case ("élodie" → "É", whether the accent
// is precomposed or combining), or "?" for an empty name.
QString avatarLetter(const QString& name);

// One phone or social detail of the person, as the Overview lists it.
struct ContactDetail {
    QString label;  // "Phone", "LinkedIn", "Twitter", "Phone (work)", "Mobile", "Phone (other)"
    QString value;
    QString icon;
    bool operator==(const ContactDetail&) const = default;
};
// The details of every company context, then of the global-list row, each trimmed; a value already
// taken under any label is not listed again.
QList<ContactDetail> contactDetails(const PersonDossier& dossier);

// The value as text exactly as received: 1500 → "1500", 1500.5 → "1500.5".
QString poundsText(double value);

// The page's help.
HelpContent contactHelpContent();

// A titled block of a tab: bold small heading, an optional muted subtitle, then its rows.
class ContactSection : public QWidget {
    Q_OBJECT
public:
    ContactSection(const QString& title, const QString& subtitle = {}, QWidget* parent = nullptr);
    void addRow(QWidget* row);
    // The muted line that stands where a section has no rows.
    void addNone(const QString& text);
    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QVBoxLayout* m_rows;
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
};

// A compact row: a leading icon, the title and a muted subtitle (left out when empty), and an
// optional trailing widget.
QWidget* compactRow(const QString& icon, const QString& title, const QString& subtitle = {},
                    QWidget* trailing = nullptr);

// A card that answers a click anywhere on it.
class ClickableCard : public velmora::Card {
    Q_OBJECT
public:
    explicit ClickableCard(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

// A tab's scrolling column with the page's margins; rows go into `column`.
QScrollArea* tabScroll(QWidget** column, QVBoxLayout** layout);
// Draws `widget` at `opacity` (1 leaves it as it is); the value is kept as the "contactOpacity"
// property for tests.
void setOpacity(QWidget* widget, double opacity);

}  // namespace kelvanto
