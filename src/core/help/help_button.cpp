/*
 * Builds and opens a screen's help sheet and routes requests for the suggestions board. A click on
 * the button passes its stored content to showHelpSheet(), which fills a sheet and opens it. The
 * sheet's "Suggest" closes the sheet and goes on to requestSuggestions(), which calls the one
 * opener shared by the whole program. That opener is set from outside through
 * setSuggestionsOpener().
 */
#include "core/help/help_button.h"

#include "core/support_address.h"
#include "kelvanto/build_config.h"
#include "velmora_design/about_footer.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// Holds the single opener that setSuggestionsOpener() writes and requestSuggestions() reads. As a
// local static it is created on first use, so it is ready however early either is called.
SuggestionsOpener& opener() {
    static SuggestionsOpener o;
    return o;
}

// A divider in the middle of 24 of height.
QWidget* spacedDivider(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setFixedHeight(24);
    auto* l = new QVBoxLayout(box);
    l->setContentsMargins(0, 0, 0, 0);
    l->addStretch();
    l->addWidget(makeDivider(box));
    l->addStretch();
    return box;
}

// Lays out the page from top to bottom: heading, sections, suggestion row between two dividers,
// footer. `context` is the widget the help was opened from, held weakly because it may be
// destroyed while the sheet is still showing.
QWidget* buildSheetContent(BottomSheet* sheet, QPointer<QWidget> context, const HelpContent& content) {
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("helpSheetContent"));
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(24, 8, 24, 24);
    // With no automatic spacing, the gaps are just the ones added by hand: 4 between a section's
    // title and its body, 16 after the body.
    col->setSpacing(0);

    auto* head = new QHBoxLayout();
    head->setSpacing(10);
    head->addWidget(new IconLabel(QStringLiteral("help_outline"), 24, ColorRole::primary, page), 0,
                    Qt::AlignVCenter);
    auto* title = makeLabel(content.title, TextStyle::titleLarge, "onSurface", page);
    title->setObjectName(QStringLiteral("helpTitle"));
    title->setWordWrap(true);
    // The stretch of 1 gives the title all the width the icon leaves, and a long title wraps
    // within it.
    head->addWidget(title, 1);
    col->addLayout(head);
    col->addSpacing(16);

    for (const HelpSection& section : content.sections) {
        auto* st = makeLabel(section.title, TextStyle::titleSmall, "onSurface", page);
        st->setObjectName(QStringLiteral("helpSectionTitle"));
        st->setWordWrap(true);
        col->addWidget(st);
        col->addSpacing(4);
        auto* body = makeLabel(section.body, TextStyle::bodyMedium, "onSurfaceVariant", page);
        body->setObjectName(QStringLiteral("helpSectionBody"));
        body->setWordWrap(true);
        // Lets the reader select the help text with the mouse and copy it.
        body->setTextInteractionFlags(Qt::TextSelectableByMouse);
        col->addWidget(body);
        col->addSpacing(16);
    }

    col->addWidget(spacedDivider(page));
    auto* suggestRow = new QHBoxLayout();
    suggestRow->setSpacing(8);
    suggestRow->addWidget(new IconLabel(QStringLiteral("lightbulb_outline"), 18, ColorRole::primary, page), 0,
                          Qt::AlignVCenter);
    suggestRow->addWidget(makeLabel(QStringLiteral("Something here could be better?"), TextStyle::bodySmall,
                                    "onSurfaceVariant", page),
                          1);
    auto* suggest = makeButton(QStringLiteral("Suggest"), ButtonKind::text, {}, page);
    suggest->setObjectName(QStringLiteral("helpSuggest"));
    suggestRow->addWidget(suggest);
    col->addLayout(suggestRow);
    col->addWidget(spacedDivider(page));

    auto* footer = new VelmoraAboutFooter(QStringLiteral("Kelvanto"), supportEmailAddress(),
                                          QString::fromUtf8(build::firmName), page);
    // The footer brings its own layout; its side margins are set to zero because the page already
    // insets everything by 24.
    footer->layout()->setContentsMargins(0, 12, 0, 0);
    col->addWidget(footer);
    // Takes up spare height, so a short help text stays at the top instead of being spread over
    // the page.
    col->addStretch();

    // Copied because the click comes after this function has returned, when the caller's `content`
    // may no longer exist.
    const QString area = content.title;
    // With the sheet as the receiver, the connection ends when the sheet is destroyed, so the
    // captured pointer is not used after that.
    QObject::connect(suggest, &QPushButton::clicked, sheet, [sheet, context, area] {
        // The sheet goes first, so going back from the board lands on the screen, not the sheet.
        sheet->accept();
        if (context) requestSuggestions(context, area);
    });
    return page;
}

}  // namespace

HelpButton::HelpButton(HelpContent content, QWidget* parent)
    : QToolButton(parent), m_content(std::move(content)) {
    setObjectName(QStringLiteral("helpButton"));
    // It sits in top bars, which are navy or black in some themes.
    setIcon(velmora::icon(QStringLiteral("help_outline"), ColorRole::onAppBar));
    setIconSize(QSize(22, 22));
    setToolTip(QStringLiteral("Help"));
    setAccessibleName(QStringLiteral("Help"));
    setAutoRaise(true);
    setCursor(Qt::PointingHandCursor);
    // The handler reads the button's own m_content, so the sheet shows the help given to the
    // constructor.
    connect(this, &QToolButton::clicked, this, [this] { showHelpSheet(this, m_content); });
}

BottomSheet* showHelpSheet(QWidget* context, const HelpContent& content) {
    auto* sheet = new BottomSheet(context);
    sheet->setWindowTitle(content.title);
    // The content goes in before open(), so the sheet is already filled when it appears.
    sheet->setContent(buildSheetContent(sheet, context, content));
    sheet->open();
    return sheet;
}

// Replaces any earlier opener. Passing an empty function brings back the "not available yet"
// message.
void setSuggestionsOpener(SuggestionsOpener o) {
    opener() = std::move(o);
}

void requestSuggestions(QWidget* context, const QString& area) {
    // Without a widget there is nowhere to show even the message, so the request is dropped.
    if (!context) return;
    if (opener())
        opener()(context, area);
    else
        showSnack(context, QStringLiteral("The suggestions board is not available yet."));
}

}  // namespace kelvanto

#include "moc_help_button.cpp"
