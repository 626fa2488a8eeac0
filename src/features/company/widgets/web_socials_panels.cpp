// The card's panels: the website with its preview and checks, the LinkedIn page, the socials strip.
#include "features/company/widgets/web_socials_card.h"

#include "core/diagnostics/spawn.h"
#include "core/link_launcher.h"
#include "features/company/widgets/web_socials_card_shared.h"
#include "features/company/widgets/web_socials_widgets.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QBoxLayout>
#include <QFrame>
#include <QList>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

namespace kelvanto {

using namespace velmora;
using namespace websocials;

namespace {

// One tile of the socials strip. `member` says where the stored link is read from and `field`
// which link an edit or removal changes, so both must name the same link; if they differed, a tile
// would show one link and change another.
struct Social {
    QString label;
    QString icon;
    QColor brand;
    WebLinkField field;
    std::optional<QString> WatchedCompany::*member;
};

// Built once, on the first call, and shared by reference afterwards. The order of the entries is
// the order of the tiles on screen. A further social link needs an entry here as well as its
// WebLinkField value and its WatchedCompany member.
const QList<Social>& socials() {
    static const QList<Social> list = {
        {QStringLiteral("Twitter/X"), QStringLiteral("alternate_email"), QColor(0x1D9BF0),
         WebLinkField::twitter, &WatchedCompany::twitterUrl},
        {QStringLiteral("Facebook"), QStringLiteral("facebook"), QColor(0x1877F2), WebLinkField::facebook,
         &WatchedCompany::facebookUrl},
        {QStringLiteral("Instagram"), QStringLiteral("photo_camera"), QColor(0xE1306C),
         WebLinkField::instagram, &WatchedCompany::instagramUrl},
        {QStringLiteral("YouTube"), QStringLiteral("smart_display"), QColor(0xFF0000), WebLinkField::youtube,
         &WatchedCompany::youtubeUrl},
        {QStringLiteral("WhatsApp"), QStringLiteral("whatsapp"), QColor(0x25D366), WebLinkField::whatsapp,
         &WatchedCompany::whatsapp},
    };
    return list;
}

}  // namespace

// Builds the panel from the card's current state and fetches nothing itself, so a preview or check
// result that arrives later shows up once the panel is built again. Without a website it returns
// early with an empty state. Otherwise the order from top to bottom is preview or link tile, the
// unverified hint, the verify row and the outcome of the last check.
QWidget* WebSocialsCard::buildWebsitePanel(QWidget* parent) {
    QVBoxLayout* col = nullptr;
    // panelFrame stores the frame's layout in `col`, already holding the title, so everything
    // added below lands under it.
    PressFrame* frame =
        panelFrame(QStringLiteral("Company website"), QStringLiteral("websitePanel"), parent, &col);
    const auto website = websiteShown();
    // This branch sets no callbacks on the frame, so pressing it does nothing, and it leaves out
    // the verify row, which would have no domain to work on. The button to add a website needs a
    // watched company to store it in.
    if (!website) {
        auto* glyph = new IconLabel(QStringLiteral("public_off"), 30, ColorRole::onSurfaceVariant, frame);
        col->addWidget(glyph, 0, Qt::AlignHCenter);
        auto* none =
            makeLabel(QStringLiteral("No website known"), TextStyle::bodyMedium, "onSurfaceVariant", frame);
        none->setObjectName(QStringLiteral("noWebsite"));
        none->setAlignment(Qt::AlignHCenter);
        col->addWidget(none);
        if (canEdit()) {
            auto* add =
                makeButton(QStringLiteral("Add website"), ButtonKind::outlined, QStringLiteral("add"), frame);
            add->setObjectName(QStringLiteral("addWebsite"));
            connect(add, &QPushButton::clicked, this,
                    [this] { startEdit(kWebsiteLabel, std::nullopt, WebLinkField::website); });
            col->addWidget(add, 0, Qt::AlignHCenter);
        }
        col->addStretch(1);
        return frame;
    }

    // The callbacks run long after this method has returned, so they capture this copy by value. A
    // tap therefore opens the address that was on display when the panel was built.
    const QString shown = *website;
    frame->setCursor(Qt::PointingHandCursor);
    frame->onTap = [this, shown] { open(shown); };
    // Without a watched company there is no record to change, so both callbacks stay unset: a long
    // hold then still ends as a tap, and no link menu opens.
    if (canEdit()) {
        frame->onLongPress = [this, shown] { startEdit(kWebsiteLabel, shown, WebLinkField::website); };
        // Called anew for each menu that opens, so the actions are added to a fresh menu and
        // cannot pile up.
        frame->fillMenu = [this, shown](QMenu* menu) {
            menu->addAction(QStringLiteral("Edit website"), this,
                            [this, shown] { startEdit(kWebsiteLabel, shown, WebLinkField::website); });
            menu->addAction(QStringLiteral("Remove website"), this,
                            [this] { removeLink(WebLinkField::website); });
        };
    }

    // A preview has three looks: the page's picture, else a coloured band with the site's favicon,
    // else the same band with a globe icon. The pictures are held apart from the preview, so it
    // can be shown with its title before or without them.
    if (m_preview && m_preview->ok) {
        if (m_previewImage) {
            auto* cover = new CoverImage(*m_previewImage, 1.9, frame);
            cover->setObjectName(QStringLiteral("previewImage"));
            col->addWidget(cover);
        } else {
            auto* band = new QFrame(frame);
            band->setObjectName(QStringLiteral("previewIconBand"));
            band->setFixedHeight(70);
            band->setAttribute(Qt::WA_StyledBackground, true);
            // The selector repeats the object name set above, so the two must change together. It
            // also keeps the background off the icon inside the band. The colour is read from the
            // theme here, as the band is built.
            band->setStyleSheet(
                QStringLiteral("QFrame#previewIconBand { background: %1; border-radius: 8px; }")
                    .arg(cssColor(VelmoraThemes::color(ColorRole::primaryContainer))));
            auto* bandRow = new QHBoxLayout(band);
            if (m_favicon) {
                auto* icon = new SmallImage(*m_favicon, 32, band);
                icon->setObjectName(QStringLiteral("previewFavicon"));
                bandRow->addWidget(icon, 0, Qt::AlignCenter);
            } else {
                bandRow->addWidget(
                    new IconLabel(QStringLiteral("language"), 32, ColorRole::onPrimaryContainer, band), 0,
                    Qt::AlignCenter);
            }
            col->addWidget(band);
        }
        // The heading falls back from the page title to the site name and then to the address
        // itself, so there is a text even when the page gave neither.
        const QString heading = m_preview->title.value_or(m_preview->siteName.value_or(shown));
        auto* t = boldLabel(heading, frame);
        t->setObjectName(QStringLiteral("previewTitle"));
        t->setWordWrap(true);
        // Caps the wrapped title at two lines plus two pixels: with a line spacing of 18 the limit
        // is 38 pixels. A long title cannot push the rest of the panel down.
        t->setMaximumHeight(t->fontMetrics().lineSpacing() * 2 + 2);
        col->addWidget(t);
        auto* host = new ElidedLabel(linkHost(shown), frame);
        setTextStyle(host, TextStyle::bodySmall);
        setTone(host, "primary");
        host->setObjectName(QStringLiteral("previewHost"));
        col->addWidget(host);
    } else {
        // Stands in for the preview both while there is none and when the fetched one is not ok.
        col->addWidget(linkTile(QStringLiteral("language"), QColor(), linkHost(shown),
                                QStringLiteral("the company’s website"), QStringLiteral("Visit ↗"), frame));
    }

    // Tests the stored website, not the one shown. An address that is shown while the watched
    // company's own website is absent or blank gets no hint, as there is no stored value to
    // confirm. Saving a website through the card marks it verified, which makes the line go away.
    if (m_watched && !m_watched->website.value_or(QString()).trimmed().isEmpty() &&
        !m_watched->websiteVerified) {
        auto* line = new QWidget(frame);
        line->setObjectName(QStringLiteral("unverifiedLine"));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        auto* q = new IconLabel(QStringLiteral("help_outline"), 14, ColorRole::tertiary, line);
        row->addWidget(q);
        // The percentage appears only when a confidence is stored: 72 gives "auto-found · 72% ·
        // verify (long-press)". The parentheses around the choice make the suffix apply to both
        // wordings.
        const QString text =
            (m_watched->websiteConfidence
                 ? QStringLiteral("auto-found · %1% · verify").arg(*m_watched->websiteConfidence)
                 : QStringLiteral("auto-found · verify")) +
            QStringLiteral(" (long-press)");
        auto* l = new ElidedLabel(text, line);
        setTextStyle(l, TextStyle::bodySmall);
        setTone(l, "soft");
        l->setObjectName(QStringLiteral("unverifiedText"));
        row->addWidget(l, 1);
        col->addWidget(line);
    }
    col->addWidget(buildVerifyRow(frame));
    if (QWidget* outcome = buildOutcomeLine(frame)) col->addWidget(outcome);
    // Takes up spare height, so the contents stay at the top when the frame is taller than they
    // need.
    col->addStretch(1);
    return frame;
}

// The buttons work out their address or search when clicked, while the spinner and the tooltip
// with the company name are fixed when the row is built. A change of m_checking or of the name is
// therefore visible only after the row has been built again.
QWidget* WebSocialsCard::buildVerifyRow(QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("verifyRow"));
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(2);
    h->addWidget(makeLabel(QStringLiteral("Verify:"), TextStyle::labelMedium, "onSurfaceVariant", row));
    auto* openSite =
        makeIconButton(QStringLiteral("open_in_new"), QStringLiteral("Open the website"), 18, row);
    openSite->setObjectName(QStringLiteral("verifyOpen"));
    connect(openSite, &QToolButton::clicked, this, [this] {
        // Asked again at the click instead of captured, so it follows the current data; if the
        // website is gone by then, the click does nothing.
        if (const auto w = websiteShown()) open(*w);
    });
    h->addWidget(openSite);
    auto* byNumber = makeIconButton(QStringLiteral("manage_search"),
                                    QStringLiteral("Google the Companies House number"), 18, row);
    byNumber->setObjectName(QStringLiteral("verifySearchNumber"));
    connect(byNumber, &QToolButton::clicked, this, [this] { openSearch(companiesHouseSearchUrl()); });
    h->addWidget(byNumber);
    auto* byName = makeIconButton(QStringLiteral("travel_explore"), QString(), 18, row);
    byName->setToolTip(
        plainToolTip(QStringLiteral("Google “") + m_companyName + QStringLiteral("” + the domain")));
    byName->setObjectName(QStringLiteral("verifySearchName"));
    connect(byName, &QToolButton::clicked, this, [this] { openSearch(nameAndDomainSearchUrl()); });
    h->addWidget(byName);
    // The spinner takes the place of the button, so a row built during a check offers no way to
    // start a second one.
    if (m_checking) {
        auto* spinner = new BusyIndicator(row, 16);
        spinner->setObjectName(QStringLiteral("autoCheckSpinner"));
        h->addSpacing(4);
        h->addWidget(spinner);
    } else {
        auto* check =
            makeIconButton(QStringLiteral("fact_check"),
                           QStringLiteral("Auto-check: which company does this domain resolve to?"), 18, row);
        check->setObjectName(QStringLiteral("verifyAutoCheck"));
        // autoCheck returns a coroutine task, which this plain lambda cannot await, so the task is
        // handed to spawn together with the card's source name.
        connect(check, &QToolButton::clicked, this, [this] { spawn(autoCheck(), kWebSocialsCardSource); });
        h->addWidget(check);
    }
    h->addStretch(1);
    return row;
}

// Returns null when there is nothing to report, and the caller must test for that before adding
// the line to a layout. The wording comes from checkOutcomeText; icon and colour are chosen here
// from m_check, so the two have to agree on what each state means.
QWidget* WebSocialsCard::buildOutcomeLine(QWidget* parent) {
    const QString text = checkOutcomeText();
    if (text.isEmpty()) return nullptr;
    auto* line = new QWidget(parent);
    line->setObjectName(QStringLiteral("autoCheckOutcome"));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // These defaults stay in force when there is a text but no company in m_check, for instance
    // after a lookup that found none: a neutral question mark, neither success nor warning.
    QString icon = QStringLiteral("help_outline");
    ColorRole role = ColorRole::onSurfaceVariant;
    const char* tone = "onSurfaceVariant";
    // The numbers are compared exactly as they stand, without trimming or padding: "01234567"
    // matches "01234567" but not "1234567", which would take the warning branch below.
    if (m_check && m_check->companyNumber == m_companyNumber) {
        icon = QStringLiteral("verified");
        role = ColorRole::success;
        tone = "success";
    } else if (m_check) {
        icon = QStringLiteral("warning_amber");
        role = ColorRole::error;
        tone = "error";
    }
    auto* glyph = new IconLabel(icon, 16, role, line);
    glyph->setObjectName(QStringLiteral("autoCheckIcon"));
    // Keeps the icon beside the first line when the text wraps.
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* label = makeLabel(text, TextStyle::bodySmall, tone, line);
    label->setObjectName(QStringLiteral("autoCheckText"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return line;
}

// Unlike the website panel, this one can be tapped whether or not a link is stored: it opens the
// stored page or else starts a search. It has no long press and no menu; editing goes through the
// button at the bottom. A blank stored link counts as none.
QWidget* WebSocialsCard::buildLinkedinPanel(QWidget* parent) {
    QVBoxLayout* col = nullptr;
    PressFrame* frame =
        panelFrame(QStringLiteral("Company LinkedIn"), QStringLiteral("linkedinPanel"), parent, &col);
    frame->setCursor(Qt::PointingHandCursor);
    const auto stored = m_watched ? trimmedValue(m_watched->linkedinUrl) : std::nullopt;
    const QColor brand = fixedColor(FixedColor::linkedinBlue);
    if (stored) {
        const QString link = *stored;
        col->addWidget(linkTile(QStringLiteral("business_center"), brand, QStringLiteral("Company page"),
                                linkHost(link), QStringLiteral("Open ↗"), frame));
        frame->onTap = [this, link] { open(link); };
    } else {
        col->addWidget(linkTile(QStringLiteral("business_center"), brand, QStringLiteral("Not stored yet"),
                                QStringLiteral("search LinkedIn for this company"),
                                QStringLiteral("Search ↗"), frame));
        frame->onTap = [this] {
            // The name is read at the tap, so a later setCompanyName is followed without building
            // the panel again. A snack bar appears only if checkLinkedin hands back a message.
            if (const auto message = checkLinkedin(m_companyName)) showSnack(this, *message);
        };
    }
    if (canEdit()) {
        auto* edit =
            stored
                ? makeButton(QStringLiteral("Edit"), ButtonKind::text, QStringLiteral("edit"), frame)
                : makeButton(QStringLiteral("Add LinkedIn"), ButtonKind::text, QStringLiteral("add"), frame);
        edit->setObjectName(QStringLiteral("editLinkedin"));
        // One handler serves both captions: `stored` carries the present link for "Edit" and is
        // none for "Add LinkedIn".
        connect(edit, &QPushButton::clicked, this,
                [this, stored] { startEdit(kLinkedinLabel, stored, WebLinkField::linkedin); });
        col->addWidget(edit, 0, Qt::AlignHCenter);
    }
    col->addStretch(1);
    return frame;
}

// Makes one tile per entry of socials(). A tile with a link opens it on tap and offers editing by
// long press or menu; a tile without one goes straight to adding. The strip is shown for an
// unwatched company too, with every tile unset.
QWidget* WebSocialsCard::buildSocials(QWidget* parent) {
    auto* box = new QWidget(parent);
    box->setObjectName(QStringLiteral("socialsStrip"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    col->addWidget(
        makeLabel(QStringLiteral("OTHER SOCIALS"), TextStyle::labelSmall, "onSurfaceVariant", box));
    auto* strip = new TileStrip(box);
    for (const Social& social : socials()) {
        // The member pointer picks this entry's link out of the watched company, which lets one
        // loop serve all the socials. Blank text counts as no link.
        const auto value = m_watched ? trimmedValue((*m_watched).*(social.member)) : std::nullopt;
        auto* tile = new SocialTile(social.label, social.icon, social.brand, value.has_value(), strip);
        tile->setObjectName(QStringLiteral("socialTile"));
        const QString label = social.label;
        const WebLinkField field = social.field;
        if (value) {
            const QString link = *value;
            tile->setToolTip(plainToolTip(label + QStringLiteral(": tap to open, long-press to edit")));
            tile->onTap = [this, link] { open(link); };
            if (canEdit()) {
                tile->onLongPress = [this, label, link, field] { startEdit(label, link, field); };
                tile->fillMenu = [this, label, link, field](QMenu* menu) {
                    menu->addAction(QStringLiteral("Edit ") + label, this,
                                    [this, label, link, field] { startEdit(label, link, field); });
                    menu->addAction(QStringLiteral("Remove ") + label, this,
                                    [this, field] { removeLink(field); });
                };
            }
        } else {
            tile->setToolTip(plainToolTip(QStringLiteral("Add ") + label));
            // Set without asking canEdit(), unlike the add buttons of the two panels, so startEdit
            // is also reached when no company is watched and has to deal with that case itself.
            tile->onTap = [this, label, field] { startEdit(label, std::nullopt, field); };
        }
        strip->add(tile);
    }
    col->addWidget(strip);
    return box;
}

}  // namespace kelvanto
