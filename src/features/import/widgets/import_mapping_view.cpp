/*
 * Lets the user say which columns of a sheet hold the name, technology and region, and set the
 * contact lookup options before an import starts. The controller holds the state: edits made here
 * are passed to it, and rebuild() and refresh() read it back into the widgets. The constructor
 * leaves the column lists and the changing texts empty, so rebuild() has to run once a preview is
 * there, and again when its header changes. refresh() is the lighter step that leaves the column
 * lists and the cap field alone. The handlers do not call refresh() themselves, and m_building
 * keeps changes made by code from being sent back as user edits.
 */
#include "features/import/widgets/import_mapping_view.h"

#include "features/import/import_count_texts.h"
#include "features/import/import_screen_controller.h"
#include "velmora_design/card.h"
#include "velmora_design/velmora_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace kelvanto {

#define S(x) QStringLiteral(x)

namespace {
// Word wrap lets long explanations fold within the page's limited width instead of forcing it
// wider.
QLabel* wrapped(const QString& text, velmora::TextStyle style, const char* tone, QWidget* parent) {
    QLabel* l = velmora::makeLabel(text, style, tone, parent);
    l->setWordWrap(true);
    return l;
}
}  // namespace

ImportMappingView::ImportMappingView(ImportScreenController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
    setObjectName(S("importMappingView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    // Lets the page follow the width of the scroll area, up to the maximum set on the page below;
    // without it the page would keep its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget(scroll);
    page->setMaximumWidth(760);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(20, 16, 20, 20);
    column->setSpacing(10);

    m_title = velmora::makeLabel(QString(), velmora::TextStyle::titleLarge, nullptr, page);
    m_title->setWordWrap(true);
    column->addWidget(m_title);
    m_count = velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, "onSurfaceVariant", page);
    m_count->setObjectName(S("rowCount"));
    column->addWidget(m_count);
    m_header = new QCheckBox(S("First row is a header"), page);
    column->addWidget(m_header);
    column->addWidget(wrapped(S("Which column holds the company name?"), velmora::TextStyle::titleSmall, nullptr, page));
    m_name = new QComboBox(page);
    m_name->setObjectName(S("nameColumn"));
    column->addWidget(m_name);
    column->addWidget(
        wrapped(S("Extra columns to improve matching (optional)"), velmora::TextStyle::titleSmall, nullptr, page));
    column->addWidget(wrapped(S("Technology (e.g. Wind, Solar, Battery) and Region are used to pick the right company "
                                "when a name is ambiguous, and are shown on each result. Leave as “(none)” if your "
                                "sheet doesn’t have them."),
                              velmora::TextStyle::bodySmall, "onSurfaceVariant", page));
    auto* sideBySide = new QHBoxLayout;
    auto* techColumn = new QVBoxLayout;
    techColumn->addWidget(velmora::makeLabel(S("Technology"), velmora::TextStyle::labelMedium, nullptr, page));
    m_technology = new QComboBox(page);
    m_technology->setObjectName(S("technologyColumn"));
    techColumn->addWidget(m_technology);
    auto* regionColumn = new QVBoxLayout;
    regionColumn->addWidget(velmora::makeLabel(S("Region"), velmora::TextStyle::labelMedium, nullptr, page));
    m_region = new QComboBox(page);
    m_region->setObjectName(S("regionColumn"));
    regionColumn->addWidget(m_region);
    sideBySide->addLayout(techColumn, 1);
    sideBySide->addLayout(regionColumn, 1);
    column->addLayout(sideBySide);

    auto* card = new velmora::Card(page, velmora::CardKind::outlined);
    card->body()->addWidget(velmora::makeLabel(S("Preview"), velmora::TextStyle::titleSmall, nullptr, card));
    auto* list = new QWidget(card);
    // Only the layout is kept as a member, since refresh() empties it and fills it again with one
    // entry per preview row.
    m_previewList = new QVBoxLayout(list);
    m_previewList->setContentsMargins(0, 0, 0, 0);
    card->body()->addWidget(list);
    column->addWidget(card);

    m_contacts = new QCheckBox(S("Also look up contact emails (uses Hunter credits)"), page);
    column->addWidget(m_contacts);
    column->addWidget(wrapped(S("Finds business email addresses for each matched company. Off by default — about one "
                                "credit per company."),
                              velmora::TextStyle::bodySmall, "onSurfaceVariant", page));
    m_contactsKept =
        wrapped(S("Your current import looks up contact emails, so companies added to it are looked "
                  "up too, even with this switch off. A replacement looks them up only with the switch "
                  "on."),
                velmora::TextStyle::bodySmall, nullptr, page);
    m_contactsKept->setObjectName(S("contactsKeptNote"));
    column->addWidget(m_contactsKept);
    // Groups the cap field, estimate and note under one parent, so refresh() can show or hide them
    // with a single call.
    m_capBox = new QWidget(page);
    auto* capColumn = new QVBoxLayout(m_capBox);
    capColumn->setContentsMargins(0, 0, 0, 0);
    capColumn->addWidget(
        velmora::makeLabel(S("Credit cap for this run (0 = no cap)"), velmora::TextStyle::labelMedium, nullptr, m_capBox));
    m_cap = new QLineEdit(m_capBox);
    m_cap->setObjectName(S("creditCap"));
    m_cap->setMaximumWidth(240);
    capColumn->addWidget(m_cap);
    capColumn->addWidget(velmora::makeLabel(S("Stops spending Hunter credits once this many are used."),
                                            velmora::TextStyle::bodySmall, "onSurfaceVariant", m_capBox));
    m_estimate = velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, nullptr, m_capBox);
    m_estimate->setObjectName(S("creditEstimate"));
    capColumn->addWidget(m_estimate);
    // Being inside the cap box, this note appears only when the box does, whatever its own
    // visibility says.
    m_capKept = wrapped(QString(), velmora::TextStyle::bodySmall, nullptr, m_capBox);
    m_capKept->setObjectName(S("capKeptNote"));
    capColumn->addWidget(m_capKept);
    column->addWidget(m_capBox);

    auto* buttons = new QHBoxLayout;
    m_back = velmora::makeButton(S("Back"), velmora::ButtonKind::text, QString(), page);
    m_start = velmora::makeButton(QString(), velmora::ButtonKind::filled, S("play_arrow"), page);
    m_start->setObjectName(S("startImport"));
    buttons->addWidget(m_back);
    buttons->addStretch(1);
    buttons->addWidget(m_start);
    column->addLayout(buttons);
    column->addStretch(1);
    // Set only after the layout is in place, as QScrollArea expects; the scroll area then owns the
    // page.
    scroll->setWidget(page);

    // toggled also fires when code calls setChecked(), hence the guard here and in the contacts
    // switch.
    connect(m_header, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_building) m_controller->setFirstRowIsHeader(on);
    });
    // One handler serves the three lists, because the controller takes the three columns together.
    for (QComboBox* box : {m_name, m_technology, m_region})
        connect(box, &QComboBox::currentIndexChanged, this, [this] { choose(); });
    connect(m_contacts, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_building) m_controller->setHunterEnabled(on);
    });
    // textChanged also fires for setText(), so the guard stops rebuild() from sending the
    // controller its own cap text back.
    connect(m_cap, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!m_building) m_controller->setCapText(text);
    });
    connect(m_back, &QPushButton::clicked, m_controller, &ImportScreenController::back);
    // Only passes the click on as a signal; starting the import is left to whoever is connected to
    // it.
    connect(m_start, &QPushButton::clicked, this, &ImportMappingView::startRequested);
}

// Refills the lists from the preview header, then selects the controller's current columns. The
// guard has to cover all of this: clearing and filling a combo box changes its current index, and
// an unguarded choose() would then overwrite the stored columns, for instance with name column 0
// while the name list is empty.
void ImportMappingView::rebuild() {
    m_building = true;
    const QStringList header = m_controller->preview() ? m_controller->preview()->header : QStringList();
    m_name->clear();
    m_technology->clear();
    m_region->clear();
    // The item data carries the column index, with -1 for no column. The extra first row shifts
    // these two lists by one: column 2 is row 3 here, but row 2 in the name list.
    m_technology->addItem(S("(none)"), -1);
    m_region->addItem(S("(none)"), -1);
    for (int i = 0; i < header.size(); ++i) {
        const QString label = import_results::columnLabel(i, header[i]);
        m_name->addItem(label, i);
        m_technology->addItem(label, i);
        m_region->addItem(label, i);
    }
    m_name->setCurrentIndex(m_name->findData(m_controller->nameColumn()));
    // findData() gives -1 for a column that is not in the header, and max() turns that into row 0,
    // "(none)". The name list has no such row, so there a missing column leaves nothing selected.
    m_technology->setCurrentIndex(std::max(0, m_technology->findData(m_controller->technologyColumn())));
    m_region->setCurrentIndex(std::max(0, m_region->findData(m_controller->regionColumn())));
    m_header->setChecked(m_controller->firstRowIsHeader());
    // The cap is written here and not in refresh(), so a refresh while the user types does not
    // move the cursor.
    m_cap->setText(m_controller->capText());
    m_building = false;
    // Runs after the guard is lifted; refresh() sets its own around the one control it changes
    // that has a guarded handler.
    refresh();
}

// Sends all three columns at once, whichever list changed. With nothing selected, the name falls
// back to column 0 and the other two to -1, the same value that "(none)" carries.
void ImportMappingView::choose() {
    if (m_building) return;
    const int name = m_name->currentIndex() < 0 ? 0 : m_name->currentData().toInt();
    const int tech = m_technology->currentIndex() < 0 ? -1 : m_technology->currentData().toInt();
    const int region = m_region->currentIndex() < 0 ? -1 : m_region->currentData().toInt();
    m_controller->setColumns(name, tech, region);
}

void ImportMappingView::refresh() {
    // Zero without a preview. The header switch is passed in because it affects how many rows are
    // to be read, and the same count feeds the row text, the button and the estimate.
    const int count =
        m_controller->preview() ? m_controller->preview()->rowsToRead(m_controller->firstRowIsHeader()) : 0;
    m_title->setText(m_controller->fileName());
    m_count->setText(import_texts::rowCount(count));
    m_start->setText(import_texts::lookUpButton(count));
    // The switch as the user sets it; an import that looks up contacts keeps doing so for the
    // companies added to it, which the note says.
    const bool kept = m_controller->finderKeptOn();
    // The earlier value is restored rather than set to false, so a call made while the guard is
    // already up does not lift it.
    const bool wasBuilding = m_building;
    m_building = true;
    m_contacts->setChecked(m_controller->hunterEnabled());
    m_building = wasBuilding;
    m_contactsKept->setVisible(kept);
    // Shown also with the switch off while added rows would spend against the import's own cap.
    m_capBox->setVisible(m_controller->hunterEnabled() || kept);
    // Worked out from the cap typed here, even while the box is hidden, so the text is current
    // when the box appears.
    m_estimate->setText(
        import_texts::creditEstimate(import_results::creditEstimate(m_controller->cap(), count)));
    // Rows added to the current import spend against its own cap, not the one typed here.
    const std::optional<ImportJob> addTo = m_controller->importToAddTo();
    m_capKept->setVisible(addTo.has_value());
    if (addTo) m_capKept->setText(import_texts::capKept(addTo->hunterCreditBudget, addTo->hunterCreditsUsed));
    // takeAt() hands over the item without deleting it or its widget, so both are deleted here,
    // the widget first because it is reached through the item. Deleting at once also keeps
    // previewTexts() from finding old labels. An empty layout returns null and ends the loop.
    while (QLayoutItem* item = m_previewList->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const SourceRow& r : m_controller->previewRows()) {
        // Created without a parent; adding it to the preview layout below gives it one, and with
        // it an owner.
        auto* entry = new QWidget;
        auto* col = new QVBoxLayout(entry);
        col->setContentsMargins(0, 4, 0, 4);
        col->setSpacing(2);
        QLabel* name = velmora::makeLabel(r.name.isEmpty() ? S("(blank)") : r.name, velmora::TextStyle::bodyMedium,
                                          nullptr, entry);
        name->setObjectName(S("previewName"));
        col->addWidget(name);
        // Empty parts are left out so that no stray separator shows: "Wind" and "Wales" give "Wind
        // · Wales", "Wind" alone gives "Wind", and with neither there is no second line.
        QStringList extra;
        if (!r.technology.isEmpty()) extra.append(r.technology);
        if (!r.region.isEmpty()) extra.append(r.region);
        if (!extra.isEmpty())
            col->addWidget(velmora::makeLabel(extra.join(S(" · ")), velmora::TextStyle::bodySmall, "onSurfaceVariant",
                                              entry));
        // Each line keeps its own height inside the card.
        entry->setMinimumHeight(entry->sizeHint().height());
        m_previewList->addWidget(entry);
    }
}

// Finds the labels by the object name that refresh() gives them, so technology and region lines
// are left out and a row without a name is returned as "(blank)".
QStringList ImportMappingView::previewTexts() const {
    QStringList out;
    for (QLabel* l : findChildren<QLabel*>(S("previewName"))) out.append(l->text());
    return out;
}

}  // namespace kelvanto

#include "moc_import_mapping_view.cpp"
