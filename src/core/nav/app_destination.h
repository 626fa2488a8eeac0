#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace kelvanto {

// The fourteen destination screens, in rail order. Each name is also the screen name of the
// "screens" claim.
enum class AppDestination {
    topContacts,
    campaignStats,
    emailStats,
    contactLists,
    masterContacts,
    leads,
    pipeline,
    activities,
    reports,
    companyContacts,
    watch,
    leadSignals,
    imports,
    settings,
};

const QList<AppDestination>& allDestinations();
QString destinationName(AppDestination d);
std::optional<AppDestination> destinationFromName(const QString& name);
QString destinationLabel(AppDestination d);
// A Material icon name (drawn by velmora::icon()).
QString destinationIconName(AppDestination d);

struct NavSection {
    QString title;
    QList<AppDestination> destinations;
    friend bool operator==(const NavSection&, const NavSection&) = default;
};

const QList<NavSection>& navSections();

// Whether the user may open a screen, by its name; an empty function means the rights are not
// known (the read failed or has not finished).
using CanSeeScreen = std::function<bool(const QString& screenName)>;

// The sections to show, each with the destinations the user may open (settings always); a section
// left empty is dropped. With the rights unknown only settings is shown, never every destination.
QList<NavSection> visibleSections(const CanSeeScreen& canSee);

// Where an authorised user lands: top contacts when they may see it, else the first destination
// they may see in section order, else settings.
AppDestination homeDestination(const CanSeeScreen& canSee);

}  // namespace kelvanto
