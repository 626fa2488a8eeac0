/*
 * Builds two centred pages: a waiting page with a spinner, and a start page that offers choosing a
 * spreadsheet or restoring an export. The waiting page is fixed once built. The start page does no
 * importing itself: it turns its two clicks into signals and reads the controller's picking and
 * busy flags to set the buttons. It does not listen to the controller, so refresh has to be called
 * whenever those flags change.
 */
#include "features/import/widgets/import_start_view.h"

#include "features/import/import_screen_controller.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

#define S(x) QStringLiteral(x)

ImportLoadingView::ImportLoadingView(QWidget* parent) : QWidget(parent) {
    setObjectName(S("importLoadingView"));
    auto* column = new QVBoxLayout(this);
    // Spare height is split one part above and two below, which sets the block a little above the
    // middle: 300 spare pixels give 100 over it and 200 under it.
    column->addStretch(1);
    auto* spinner = new velmora::BusyIndicator(this);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* title = velmora::makeLabel(S("Loading your import…"), velmora::TextStyle::titleSmall, nullptr, this);
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* note = velmora::makeLabel(S("Fetching the saved companies — this can take a few seconds."),
                                    velmora::TextStyle::bodySmall, "onSurfaceVariant", this);
    note->setAlignment(Qt::AlignCenter);
    note->setWordWrap(true);
    column->addWidget(note);
    column->addStretch(2);
}

ImportStartView::ImportStartView(ImportScreenController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(S("importStartView"));
    auto* outer = new QVBoxLayout(this);
    outer->addStretch(1);
    auto* inner = new QWidget(this);
    inner->setObjectName(S("importStartColumn"));
    // The widest the text may run. In a row 900 wide the column takes 560 and about 170 is left on
    // each side; in a narrower row it takes nearly the whole width.
    inner->setMaximumWidth(560);
    auto* column = new QVBoxLayout(inner);
    column->setSpacing(12);
    column->addWidget(new velmora::IconLabel(S("upload_file"), 56, velmora::ColorRole::primary, inner), 0,
                      Qt::AlignHCenter);
    auto* title = velmora::makeLabel(S("Import companies from a spreadsheet"), velmora::TextStyle::titleLarge,
                                     nullptr, inner);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    column->addWidget(title);
    auto* text = velmora::makeLabel(
        S("Pick an Excel (.xlsx) file listing company names. We’ll look each one up at Companies House and store its "
          "profile and directors. A large list (2,000–2,500) takes about an hour because of the API rate limit — you "
          "can pause, resume, and export at any time."),
        velmora::TextStyle::bodyMedium, "onSurfaceVariant", inner);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    column->addWidget(text);
    m_choose = velmora::makeButton(S("Choose spreadsheet"), velmora::ButtonKind::filled, S("folder"), inner);
    m_choose->setObjectName(S("chooseSpreadsheet"));
    column->addWidget(m_choose, 0, Qt::AlignHCenter);
    m_restore = velmora::makeButton(S("Restore from a previous export (.xlsx)"), velmora::ButtonKind::text,
                                    S("restore"), inner);
    m_restore->setObjectName(S("restoreFromExport"));
    column->addWidget(m_restore, 0, Qt::AlignHCenter);
    // No alignment: an aligned widget gets its preferred width, narrower than the width its
    // wrapped text was measured for, and the text then overflows its height. The column takes the
    // row's width up to its largest first (its far greater stretch); the equal spaces either side
    // share what is left, which centres it.
    auto* centre = new QHBoxLayout;
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addStretch(1);
    centre->addWidget(inner, 1000);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(2);
    // Clicks are passed on as signals, so whoever owns this view decides what opens.
    connect(m_choose, &QPushButton::clicked, this, &ImportStartView::chooseRequested);
    connect(m_restore, &QPushButton::clicked, this, &ImportStartView::restoreRequested);
    // Comes last because it writes to both buttons, and it puts them in the right state if the
    // controller is already at work.
    refresh();
}

// Sets text and enabled state afresh from the flags on each call, so it can be repeated safely in
// any order of changes.
void ImportStartView::refresh() {
    const bool picking = m_controller->picking();
    const bool busy = m_controller->busy();
    m_choose->setText(picking ? S("Opening…") : S("Choose spreadsheet"));
    m_restore->setText(busy ? S("Restoring…") : S("Restore from a previous export (.xlsx)"));
    // Either flag locks both buttons, so a pick and a restore can't be started over each other.
    // While picking, the first reads "Opening…" and the second keeps its usual text, yet both are
    // disabled.
    m_choose->setEnabled(!picking && !busy);
    m_restore->setEnabled(!picking && !busy);
}

}  // namespace kelvanto

#include "moc_import_start_view.cpp"
