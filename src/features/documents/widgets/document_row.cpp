/*
 * Lays out one filing as a lead part, with icon, title and date, and a control part, all built
 * once in the constructor. From then on setMarks decides which controls show, and it has to be
 * called again whenever the state of the filing changes. A click goes out as a signal and alters
 * nothing in the row itself, so a spinner appears once the receiver sets new marks. Resizing turns
 * the outer layout between side by side and stacked.
 */
#include "features/documents/widgets/document_row.h"

#include "core/format.h"
#include "core/register_texts.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QToolButton>

namespace kelvanto {

using namespace velmora;

namespace {
// Below this width the controls go under the description instead of beside it.
constexpr int kDocumentRowNarrow = 560;
}  // namespace

// documentId() reads m_filing, which the initializer list has already filled. A filing without an
// id gets the bare name "documentRow_", so such rows share one object name.
DocumentRow::DocumentRow(FilingItem filing, QWidget* parent) : QWidget(parent), m_filing(std::move(filing)) {
    setObjectName(QStringLiteral("documentRow_") + documentId());
    m_outer = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_outer->setContentsMargins(8, 8, 8, 8);
    m_outer->setSpacing(8);

    auto* lead = new QHBoxLayout();
    lead->setSpacing(14);
    lead->addWidget(new IconLabel(QStringLiteral("picture_as_pdf"), 24, ColorRole::error, this), 0,
                    Qt::AlignTop);
    auto* text = new QVBoxLayout();
    text->setSpacing(2);
    const QString description = m_filing.description.trimmed();
    m_title =
        makeLabel(description.isEmpty() ? QStringLiteral("Accounts") : filingDescriptionLabel(description),
                  TextStyle::bodyLarge, "onSurface", this);
    m_title->setObjectName(QStringLiteral("documentTitle"));
    m_title->setWordWrap(true);
    m_title->setMinimumWidth(80);
    text->addWidget(m_title);
    // A missing date is passed on as an empty optional, which leaves the wording for "no date" to
    // formatDate.
    auto* date =
        makeLabel(m_filing.date ? formatDate(*m_filing.date) : formatDate(std::optional<QDateTime>()),
                  TextStyle::bodySmall, "onSurfaceVariant", this);
    date->setObjectName(QStringLiteral("documentDate"));
    text->addWidget(date);
    lead->addLayout(text, 1);
    m_outer->addLayout(lead, 1);

    m_controls = new QWidget(this);
    auto* controls = new QHBoxLayout(m_controls);
    controls->setContentsMargins(0, 0, 0, 0);
    controls->setSpacing(4);
    // The leading stretch keeps the controls at the right edge, also when the row is stacked and
    // this widget spans its full width.
    controls->addStretch(1);
    m_busy = new BusyIndicator(m_controls, 20);
    m_busy->setObjectName(QStringLiteral("documentBusy"));
    controls->addWidget(m_busy);
    m_reading = new BusyIndicator(m_controls, 20);
    m_reading->setObjectName(QStringLiteral("documentReading"));
    controls->addWidget(m_reading);
    m_parsed = makeButton(QStringLiteral("Parsed"), ButtonKind::text, {}, m_controls);
    m_parsed->setObjectName(QStringLiteral("documentParsed"));
    m_parsed->setToolTip(QStringLiteral("Figures read — tap to read again"));
    controls->addWidget(m_parsed);
    m_parse = makeButton(QStringLiteral("Parse figures"), ButtonKind::text, QStringLiteral("calculate"),
                         m_controls);
    m_parse->setObjectName(QStringLiteral("documentParse"));
    controls->addWidget(m_parse);
    m_view = makeButton(QStringLiteral("View"), ButtonKind::text, QStringLiteral("visibility"), m_controls);
    m_view->setObjectName(QStringLiteral("documentView"));
    controls->addWidget(m_view);
    m_download = makeIconButton(QStringLiteral("download"), QStringLiteral("Download"), 20, m_controls);
    m_download->setObjectName(QStringLiteral("documentDownload"));
    controls->addWidget(m_download);
    m_outer->addWidget(m_controls, 0, Qt::AlignVCenter);

    // Both buttons raise the same signal, so reading again takes the same path as a first reading.
    connect(m_parse, &QPushButton::clicked, this, &DocumentRow::readRequested);
    connect(m_parsed, &QPushButton::clicked, this, &DocumentRow::readRequested);
    connect(m_view, &QPushButton::clicked, this, &DocumentRow::viewRequested);
    connect(m_download, &QToolButton::clicked, this, &DocumentRow::downloadRequested);
    // Child widgets appear with their parent unless hidden, so without this call both reading
    // buttons would show at once.
    setMarks(false, false, false, false);
}

// Busy outranks reading, and reading outranks parsed, so exactly one of the two spinners, "Parsed"
// and "Parse figures" shows. With busy false and the other three true, for example, the row shows
// the reading spinner, "View" and the download button with its done icon; "Parsed" comes back once
// reading is false.
void DocumentRow::setMarks(bool busy, bool reading, bool parsed, bool saved) {
    // While the PDF is fetched the spinner stands in for every control.
    m_busy->setVisible(busy);
    m_reading->setVisible(!busy && reading);
    m_parsed->setVisible(!busy && !reading && parsed);
    m_parse->setVisible(!busy && !reading && !parsed);
    m_view->setVisible(!busy);
    m_download->setVisible(!busy);
    if (parsed) {
        // The green of good news, taken afresh so a theme switch shows at the next change.
        const QColor green = VelmoraThemes::color(ColorRole::success);
        m_parsed->setIcon(icon(QStringLiteral("check_circle"), green));
        m_parsed->setStyleSheet(QStringLiteral("QPushButton { color: %1; }").arg(cssColor(green)));
    }
    // A saved copy changes just the icon; the button stays clickable and still asks for a
    // download.
    m_download->setIcon(icon(saved ? QStringLiteral("download_done") : QStringLiteral("download"),
                             ColorRole::onSurfaceVariant));
}

void DocumentRow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A width of 559 stacks the controls under the text, 560 keeps them beside it. Only the
    // direction changes, so the widgets and their marks stay as they are.
    const auto direction =
        event->size().width() < kDocumentRowNarrow ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight;
    if (m_outer->direction() != direction) m_outer->setDirection(direction);
}

}  // namespace kelvanto

#include "moc_document_row.cpp"
