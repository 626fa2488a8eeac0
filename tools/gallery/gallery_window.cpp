/*
 * Builds one window of sample widgets filled with fixed data, so the shared kit can be looked over
 * in whichever theme is set. The constructor makes the API client and settings service, then the
 * top bar, then a scrolling page whose three columns hold the cards returned by the build
 * functions, and last a snack bar. The theme lives in the process-wide VelmoraThemeService: the
 * picker in the top bar reads it once at the start and writes to it afterwards. The help sheet and
 * the dialog are opened on request, and their widgets are returned so that a caller can grab them
 * for a screenshot.
 */
#include "gallery_window.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/company_status_info.h"
#include "core/format.h"
#include "core/help/help_button.h"
#include "core/settings/app_settings_service.h"
#include "core/widgets/company_status_chip.h"
#include "core/widgets/contact_group_card.h"
#include "core/widgets/copy_icon_button.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/outcome_chip.h"
#include "core/widgets/pointer_draggable.h"
#include "core/widgets/stage_progress_bar.h"
#include "core/widgets/state_view.h"
#include "kelvanto/build_config.h"
#include "velmora_design/about_footer.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

// One text serves both the top bar's help button and openHelpSheet(), so an edit here changes the
// two together.
const HelpContent kGalleryHelp{
    QStringLiteral("Kit gallery"),
    {{QStringLiteral("What this shows"),
      QStringLiteral("Every shared piece of the visual kit in the current theme: buttons, chips, cards, the "
                     "list state faces, the outcome chip, the stage bar and the contact cards.")},
     {QStringLiteral("Switching themes"),
      QStringLiteral("Pick a theme in the top bar — every open window restyles at once.")}}};

// The heading and its gap go in first, so whatever a caller then adds to card->body() lands below
// them.
Card* section(const QString& title, QWidget* parent) {
    auto* card = new Card(parent);
    auto* heading = makeLabel(title, TextStyle::titleMedium, "onSurface", card);
    card->body()->addWidget(heading);
    card->body()->addSpacing(4);
    return card;
}

// The new row is attached to the column before it is returned, so rows stack in the order of the
// calls and the column owns them. Callers that end with addStretch() keep their widgets packed to
// the left.
QHBoxLayout* row(QVBoxLayout* into, int spacing = 8) {
    auto* r = new QHBoxLayout();
    r->setSpacing(spacing);
    into->addLayout(r);
    return r;
}

// The outer widget starts without a parent, and buildContacts() hands it straight to a
// ContactGroupCard. The children are parented to it from the start.
QWidget* contactRow(const QString& name, const QString& email, AppSettingsService& settings) {
    auto* w = new QWidget();
    auto* r = new QHBoxLayout(w);
    r->setContentsMargins(0, 2, 0, 2);
    r->setSpacing(6);
    r->addWidget(new IconLabel(QStringLiteral("person"), 18, ColorRole::onSurfaceVariant, w));
    auto* text = new QVBoxLayout();
    text->setSpacing(0);
    text->addWidget(makeLabel(name, TextStyle::bodyMedium, "onSurface", w));
    text->addWidget(makeLabel(email, TextStyle::bodySmall, "onSurfaceVariant", w));
    // Stretch 1 gives the two text lines the spare width, which pushes the copy and draft buttons
    // to the right edge.
    r->addLayout(text, 1);
    r->addWidget(new CopyIconButton(email, QStringLiteral("email"), 15, w));
    r->addWidget(new DraftEmailButton(email, settings, w));
    return w;
}

}  // namespace

GalleryWindow::GalleryWindow(QWidget* parent) : QWidget(parent) {
    setWindowTitle(QStringLiteral("Kelvanto — kit gallery"));
    setObjectName(QStringLiteral("galleryWindow"));
    resize(1280, 800);
    // Both services must exist before the cards are built, because buildContacts() dereferences
    // m_settings. The client comes first as the settings service takes a reference to it.
    m_api = new ApiClient(this);
    m_settings = new AppSettingsService(*m_api, this);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(buildTopBar());

    auto* scroll = new QScrollArea(this);
    // The page follows the width of the viewport instead of keeping its own size hint, so the
    // columns widen with the window.
    scroll->setWidgetResizable(true);
    auto* page = new QWidget();
    auto* columns = new QHBoxLayout(page);
    columns->setContentsMargins(20, 16, 20, 16);
    columns->setSpacing(16);
    // Each inner list is one column, top to bottom. The build functions run here, inside the
    // braces and from left to right, so all five cards exist before the loop places them.
    const QList<QList<QWidget*>> pieces{
        {buildBasics(), buildFeedback()}, {buildStates()}, {buildControls(), buildContacts()}};
    for (const QList<QWidget*>& column : pieces) {
        auto* col = new QVBoxLayout();
        col->setSpacing(16);
        for (QWidget* w : column) col->addWidget(w);
        // The stretch soaks up leftover height, so cards in a short column stay at the top instead
        // of being pulled apart.
        col->addStretch();
        // Equal stretch shares the width evenly where minimum widths allow. At 1280 wide, 40 of
        // margins and 32 of spacing leave 1208, or about 402 a column before any scroll bar.
        columns->addLayout(col, 1);
    }
    scroll->setWidget(page);
    // Only the scroll area has stretch, so it takes the height below the fixed bar: 800 - 56 = 744
    // at the starting size.
    outer->addWidget(scroll, 1);

    SnackBarHost::install(this);
    SnackOptions undo;
    // Ten minutes in milliseconds, so the snack bar is still up when a screenshot is taken a
    // second after the start. Its Undo handler is empty, as there is no real change to take back.
    undo.durationMs = 600000;
    undo.actionLabel = QStringLiteral("Undo");
    undo.onAction = [] {};
    showSnack(this, QStringLiteral("Stopped watching Acme Widgets Ltd"), undo);
}

GalleryWindow::~GalleryWindow() = default;

// The sheet is returned so that the screenshot code can grab it in place of the window.
QWidget* GalleryWindow::openHelpSheet() {
    return showHelpSheet(this, kGalleryHelp);
}

// open() shows the dialog and returns at once, where exec() would block until it closed, so the
// caller gets the pointer while the dialog is up. The dialog deletes itself on closing, so a
// caller that keeps the pointer needs a QPointer, as main() uses. Nothing is connected to the
// answer.
QWidget* GalleryWindow::openDialog() {
    ConfirmRequest request{
        QStringLiteral("Stop watching Acme Widgets Ltd?"),
        QStringLiteral("Its filings and officer changes will no longer reach your watch list.")};
    request.confirmLabel = QStringLiteral("Stop watching");
    request.destructive = true;
    auto* dialog = new ConfirmDialog(this, request);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

QWidget* GalleryWindow::buildTopBar() {
    auto* bar = new QWidget(this);
    bar->setProperty("velmoraAppBar", true);
    // Has Qt draw the bar's background through the style, so a style sheet can colour this plain
    // QWidget without a paintEvent.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    auto* r = new QHBoxLayout(bar);
    r->setContentsMargins(20, 0, 12, 0);
    r->setSpacing(12);
    auto* title = new QLabel(QStringLiteral("Kit gallery"), bar);
    setTextStyle(title, TextStyle::titleLarge);
    r->addWidget(title);
    r->addStretch();
    auto* themes = new QComboBox(bar);
    themes->setObjectName(QStringLiteral("themePicker"));
    const std::pair<const char*, VelmoraThemeMode> modes[] = {
        {"Light", VelmoraThemeMode::light},
        {"Dark", VelmoraThemeMode::dark},
        {"Classic", VelmoraThemeMode::classic},
        {"High contrast", VelmoraThemeMode::highContrast}};
    for (const auto& [label, mode] : modes) themes->addItem(QLatin1String(label), static_cast<int>(mode));
    // The mode's enum value is used as a row number here, so the rows above must stay in the order
    // of the enum's values. The handler below reads the mode from the item data instead and does
    // not depend on the order.
    themes->setCurrentIndex(static_cast<int>(VelmoraThemeService::instance().mode()));
    // Connected only after the box is filled and set. Adding the first item to an empty combo box
    // selects it, so an earlier connection would switch the theme to Light while the window was
    // being built.
    connect(themes, &QComboBox::currentIndexChanged, this, [themes](int) {
        VelmoraThemeService::instance().setMode(static_cast<VelmoraThemeMode>(themes->currentData().toInt()));
    });
    r->addWidget(themes);
    auto* help = new HelpButton(kGalleryHelp, bar);
    r->addWidget(help);
    return bar;
}

QWidget* GalleryWindow::buildBasics() {
    Card* card = section(QStringLiteral("Buttons, chips and fields"), this);
    QVBoxLayout* col = card->body();
    QHBoxLayout* buttons = row(col);
    buttons->addWidget(makeButton(QStringLiteral("Save"), ButtonKind::filled, QStringLiteral("check")));
    buttons->addWidget(makeButton(QStringLiteral("Export"), ButtonKind::tonal, QStringLiteral("download")));
    buttons->addWidget(makeButton(QStringLiteral("Cancel"), ButtonKind::outlined));
    buttons->addWidget(makeButton(QStringLiteral("Delete"), ButtonKind::danger));
    buttons->addStretch();
    QHBoxLayout* chips = row(col, 6);
    auto* watching = new Chip(QStringLiteral("Watching"), QStringLiteral("visibility"), true);
    watching->setChecked(true);
    chips->addWidget(watching);
    chips->addWidget(new Chip(QStringLiteral("Validated"), {}, true));
    chips->addWidget(new Chip(QStringLiteral("Add filter"), QStringLiteral("filter_list")));
    chips->addWidget(new CountChip(12));
    chips->addStretch();
    auto* field = new QLineEdit();
    field->setPlaceholderText(QStringLiteral("Search companies…"));
    col->addWidget(field);
    QHBoxLayout* checks = row(col);
    auto* check = new QCheckBox(QStringLiteral("Only companies with contacts"));
    check->setChecked(true);
    checks->addWidget(check);
    checks->addStretch();
    checks->addWidget(makeButton(QStringLiteral("Clear"), ButtonKind::text));
    auto* ask = makeButton(QStringLiteral("Open a dialog"), ButtonKind::text);
    ask->setObjectName(QStringLiteral("openDialog"));
    // The returned pointer can be dropped, since the dialog deletes itself when closed.
    connect(ask, &QPushButton::clicked, this, [this] { openDialog(); });
    checks->addWidget(ask);
    col->addSpacing(4);
    col->addWidget(makeDivider());
    col->addSpacing(4);
    col->addWidget(makeLabel(QStringLiteral("Title large"), TextStyle::titleLarge, "onSurface"));
    col->addWidget(
        makeLabel(QStringLiteral("Body medium — the text most screens use."), TextStyle::bodyMedium));
    col->addWidget(
        makeLabel(QStringLiteral("Body small, in the muted tone"), TextStyle::bodySmall, "onSurfaceVariant"));
    QHBoxLayout* figures = row(col, 14);
    figures->addWidget(makeLabel(formatMoney(1234567), TextStyle::titleSmall, "primary"));
    figures->addWidget(makeLabel(formatMoney(-1234), TextStyle::titleSmall, "error"));
    figures->addWidget(makeLabel(formatMoneyCompact(2400000), TextStyle::titleSmall, "onSurface"));
    // QDate takes year, month, day, so this is 5 March 2024.
    figures->addWidget(makeLabel(formatDate(QDate(2024, 3, 5)), TextStyle::titleSmall, "onSurfaceVariant"));
    figures->addStretch();
    return card;
}

QWidget* GalleryWindow::buildFeedback() {
    Card* card = section(QStringLiteral("Progress and outcomes"), this);
    QVBoxLayout* col = card->body();
    QHBoxLayout* busy = row(col, 12);
    busy->addWidget(new BusyIndicator(nullptr, 28));
    auto* bars = new QVBoxLayout();
    bars->setSpacing(10);
    auto* determinate = new LinearProgress();
    // 13 of 20 fills the bar to 65%. The label below spells out the same figures as plain text, so
    // change both together.
    determinate->setRange(0, 20);
    determinate->setValue(13);
    bars->addWidget(makeLabel(QStringLiteral("Looking up contacts — 13 of 20"), TextStyle::bodySmall,
                              "onSurfaceVariant"));
    bars->addWidget(determinate);
    auto* running = new LinearProgress();
    // An empty range, 0 to 0, is Qt's convention for work with no known end, so no value is set.
    running->setRange(0, 0);
    bars->addWidget(running);
    busy->addLayout(bars, 1);
    col->addSpacing(6);
    QHBoxLayout* outcomes = row(col, 8);
    outcomes->addWidget(new OutcomeChip(QStringLiteral("won")));
    outcomes->addWidget(new OutcomeChip(QStringLiteral("lost")));
    // std::nullopt fills the optional text's place so that the flags after it can be given.
    outcomes->addWidget(new OutcomeChip(QStringLiteral("snoozed"), std::nullopt, false, true));
    outcomes->addWidget(new OutcomeChip(QStringLiteral("merged"), std::nullopt, false, true));
    outcomes->addStretch();
    QHBoxLayout* compact = row(col, 8);
    compact->addWidget(
        new OutcomeChip(QStringLiteral("won"), QStringLiteral("Signed a two-year contract"), true));
    compact->addWidget(new OutcomeChip(QStringLiteral("open"), std::nullopt, true, true));
    compact->addWidget(new OutcomeChip(QStringLiteral("archived"), std::nullopt, true, true));
    compact->addStretch();
    // Company register states that earn a warning chip: ceased to exist, in trouble, unknown word.
    QHBoxLayout* statuses = row(col, 8);
    for (const char* status : {"dissolved", "liquidation", "voluntary_arrangement"})
        statuses->addWidget(CompanyStatusChip::create(CompanyStatusInfo::of(QString::fromUtf8(status))));
    statuses->addStretch();
    return card;
}

QWidget* GalleryWindow::buildStates() {
    Card* card = section(QStringLiteral("List states"), this);
    QVBoxLayout* col = card->body();
    // Puts a face in an outlined card with no inner margins, so the face reaches the border. A
    // minimum height of 0 leaves the card at its natural size.
    auto addFace = [col](QWidget* face, int minHeight) {
        auto* frame = new Card(nullptr, CardKind::outlined);
        frame->body()->setContentsMargins(0, 0, 0, 0);
        frame->body()->addWidget(face);
        frame->setMinimumHeight(minHeight);
        col->addWidget(frame);
    };
    auto* offline = new StateView();
    // showError() takes an exception pointer, so the error is wrapped directly without a throw and
    // catch. This face gets a do-nothing callback, while the 429 one below gets {} and so has
    // none.
    offline->showError(std::make_exception_ptr(ApiException(0, QStringLiteral("Connection refused"))), [] {});
    addFace(offline, 0);
    auto* busy = new StateView();
    busy->showError(std::make_exception_ptr(ApiException(429, QStringLiteral("Too many requests"))), {});
    addFace(busy, 0);
    auto* empty = new EmptyState(QStringLiteral("inbox"), QStringLiteral("No leads yet"),
                                 QStringLiteral("New enquiries land here."),
                                 {QStringLiteral("Website forms"), QStringLiteral("Mailshot replies")},
                                 QStringLiteral("New lead"), [] {});
    addFace(empty, 360);
    return card;
}

QWidget* GalleryWindow::buildControls() {
    Card* card = section(QStringLiteral("Stages and board cards"), this);
    QVBoxLayout* col = card->body();
    // "Hidden" is the one step with its flag set. Both bars below get this same list and the same
    // 3, so the banner is the only difference between them.
    const QList<StageStep> steps{
        {1, QStringLiteral("New"), false},       {2, QStringLiteral("Contacted"), false},
        {3, QStringLiteral("Qualified"), false}, {4, QStringLiteral("Hidden"), true},
        {5, QStringLiteral("Proposal"), false},  {6, QStringLiteral("Won"), false}};
    col->addWidget(new StageProgressBar(steps, 3, [](const StageStep&) {}));
    auto* banner = new QWidget();
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(0, 0, 0, 0);
    bannerRow->addWidget(new OutcomeChip(QStringLiteral("lost"), QStringLiteral("Went with a competitor")));
    bannerRow->addStretch();
    col->addWidget(new StageProgressBar(
        steps, 3, [](const StageStep&) {}, banner));
    col->addSpacing(4);
    QHBoxLayout* board = row(col, 10);
    // The cards are made without a parent, because the caller passes them on to the wrapper that
    // will hold them.
    auto makeCard = [](const QString& name, const QString& value) {
        auto* c = new Card(nullptr, CardKind::outlined);
        c->body()->setContentsMargins(12, 10, 12, 10);
        c->body()->addWidget(makeLabel(name, TextStyle::titleSmall, "onSurface"));
        c->body()->addWidget(makeLabel(value, TextStyle::bodySmall, "onSurfaceVariant"));
        return c;
    };
    auto* drag = PointerDraggable::make(QStringLiteral("deal-7"),
                                        makeCard(QStringLiteral("Acme Widgets Ltd"), formatMoney(48000)));
    drag->setMinimumWidth(160);
    // Top alignment keeps the card at its own height instead of stretching it to match the drop
    // target beside it.
    board->addWidget(drag, 1, Qt::AlignTop);
    auto* target = new PointerDropTarget();
    auto* targetCol = new QVBoxLayout(target);
    targetCol->setContentsMargins(10, 10, 10, 10);
    auto* hint = makeLabel(QStringLiteral("Drop here to move"), TextStyle::bodySmall, "onSurfaceVariant");
    hint->setAlignment(Qt::AlignCenter);
    targetCol->addWidget(hint);
    // Set by hand so that the hover look shows with nothing being dragged, in a still picture too.
    target->setHovered(true);
    target->setMinimumHeight(64);
    board->addWidget(target, 1);
    return card;
}

QWidget* GalleryWindow::buildContacts() {
    Card* card = section(QStringLiteral("Contacts and about"), this);
    QVBoxLayout* col = card->body();
    ContactGroupCard::Options one;
    one.title = QStringLiteral("Brightwater Logistics Ltd");
    one.subtitle = QStringLiteral("brightwater.co.uk");
    // Typed in rather than counted from the rows, so keep it in step with the list passed below:
    // one row here, two in the next card.
    one.count = 1;
    one.selected = true;
    one.onSelected = [](bool) {};
    col->addWidget(new ContactGroupCard(
        one,
        {contactRow(QStringLiteral("Priya Shah"), QStringLiteral("priya@brightwater.co.uk"), *m_settings)}));
    ContactGroupCard::Options many;
    many.title = QStringLiteral("Acme Widgets Ltd");
    many.subtitle = QStringLiteral("acmewidgets.co.uk");
    many.count = 2;
    many.initiallyExpanded = true;
    // The selection is optional, and nullopt is its third state beside true and false. The card
    // above shows true, so two of the three looks are on view.
    many.selected = std::nullopt;
    many.onSelected = [](bool) {};
    col->addWidget(new ContactGroupCard(
        many, {contactRow(QStringLiteral("Jo Bloggs"), QStringLiteral("jo@acmewidgets.co.uk"), *m_settings),
               contactRow(QStringLiteral("Sam Lee"), QStringLiteral("sam@acmewidgets.co.uk"), *m_settings)}));
    auto* footer = new VelmoraAboutFooter(QStringLiteral("Kelvanto"), QString::fromUtf8(build::supportEmail),
                                          QString::fromUtf8(build::firmName));
    // Replaces the margins of the layout the footer already has after construction. layout() would
    // be null on a widget without one.
    footer->layout()->setContentsMargins(4, 8, 4, 0);
    col->addWidget(footer);
    return card;
}

}  // namespace kelvanto

#include "moc_gallery_window.cpp"
