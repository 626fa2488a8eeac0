/*
 * Builds a bottom sheet that lists the web pages one contact address was seen on. The constructor
 * walks the contact's sources once and makes one row widget per source; the two static functions
 * supply each row's text and read only the source passed to them. A row keeps its own copy of the
 * page address, so a click is handled without going back to the contact. showContactSources()
 * creates the sheet and opens it at once.
 */
#include "features/company/widgets/contact_sources_sheet.h"

#include "core/link_launcher.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::TextStyle;

namespace {
namespace sources_sheet_parts {

// One source: opens its page when it has one.
class SourceRow : public QWidget {
public:
    // A missing address is stored as an empty string, so an absent uri and an empty one behave
    // alike from here on: no icon, no hand cursor and no action on a click.
    SourceRow(const ContactSource& source, QWidget* parent)
        : QWidget(parent), m_uri(source.uri.value_or(QString())) {
        setObjectName(QStringLiteral("contactSourceRow"));
        // Qt does not paint a style sheet background for a QWidget subclass unless this is set.
        setAttribute(Qt::WA_StyledBackground);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(8);
        auto* col = new QVBoxLayout();
        col->setSpacing(1);
        auto* title = velmora::makeLabel(ContactSourcesSheet::rowTitle(source), TextStyle::bodyMedium,
                                         "onSurface", this);
        title->setObjectName(QStringLiteral("contactSourceTitle"));
        title->setWordWrap(true);
        // At most two lines: a long page address wraps once and is then cut.
        title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() + 2);
        // The tooltip carries the whole title, since the height limit above may cut the label.
        title->setToolTip(velmora::plainToolTip(title->text()));
        col->addWidget(title);
        const QString subtitle = ContactSourcesSheet::rowSubtitle(source);
        if (!subtitle.isEmpty()) {
            auto* sub = velmora::makeLabel(subtitle, TextStyle::bodySmall, "onSurfaceVariant", this);
            sub->setObjectName(QStringLiteral("contactSourceSubtitle"));
            col->addWidget(sub);
        }
        row->addLayout(col, 1);
        if (!m_uri.isEmpty()) {
            row->addWidget(new velmora::IconLabel(QStringLiteral("open_in_new"), 18,
                                                  velmora::ColorRole::onSurfaceVariant, this),
                           0, Qt::AlignVCenter);
            setCursor(Qt::PointingHandCursor);
        }
    }
    bool opensPage() const { return !m_uri.isEmpty(); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        // Acts on release and only while the pointer is still inside the row, so dragging off
        // before letting go cancels the click.
        if (!m_uri.isEmpty() && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            if (const std::optional<QString> failure = openWebsite(m_uri)) velmora::showSnack(this, *failure);
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }

private:
    QString m_uri;
};

// An empty string counts as missing, which lets rowTitle() fall through to its next choice instead
// of showing a blank title.
bool present(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

}  // namespace sources_sheet_parts
}  // namespace

QString ContactSourcesSheet::rowTitle(const ContactSource& source) {
    using sources_sheet_parts::present;
    if (present(source.uri)) return *source.uri;
    if (present(source.domain)) return *source.domain;
    return QStringLiteral("—");
}

// With lastSeenOn "Monday" and stillOnPage true this gives "last seen Monday · still on page".
// With neither it is empty, and the row then leaves out the second label.
QString ContactSourcesSheet::rowSubtitle(const ContactSource& source) {
    QStringList parts;
    if (sources_sheet_parts::present(source.lastSeenOn))
        parts << QStringLiteral("last seen ") + *source.lastSeenOn;
    // An unknown state counts as not on the page, so the text appears only for an explicit true.
    if (source.stillOnPage.value_or(false)) parts << QStringLiteral("still on page");
    return parts.join(QStringLiteral(" · "));
}

ContactSourcesSheet::ContactSourcesSheet(const CompanyContact& contact, QWidget* context)
    : velmora::BottomSheet(context) {
    setObjectName(QStringLiteral("contactSourcesSheet"));
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(20, 8, 20, 16);
    col->setSpacing(2);
    auto* heading =
        velmora::makeLabel(QStringLiteral("Where ") + contact.email + QStringLiteral(" was found"),
                           TextStyle::titleMedium, "onSurface", content);
    heading->setObjectName(QStringLiteral("contactSourcesHeading"));
    heading->setWordWrap(true);
    col->addWidget(heading);
    col->addSpacing(8);
    // A contact without sources leaves just the heading.
    for (const ContactSource& source : contact.sources) {
        auto* row = new sources_sheet_parts::SourceRow(source, content);
        m_rows.append(row);
        col->addWidget(row);
    }
    // Takes up spare height, so that a few rows stay together at the top.
    col->addStretch();
    setContent(content);
}

ContactSourcesSheet* showContactSources(QWidget* context, const CompanyContact& contact) {
    auto* sheet = new ContactSourcesSheet(contact, context);
    sheet->open();
    return sheet;
}

}  // namespace kelvanto

#include "moc_contact_sources_sheet.cpp"
