#include "core/nav/app_destination.h"

namespace kelvanto {

namespace {
struct Info {
    AppDestination d;
    const char* name;
    const char* label;
    const char* icon;
};
// Icons are Material names; three destinations use glyphs chosen for their meaning.
constexpr Info kInfo[] = {
    {AppDestination::topContacts, "topContacts", "Top Contacts", "leaderboard"},
    {AppDestination::campaignStats, "campaignStats", "Campaign Stats", "campaign"},
    {AppDestination::emailStats, "emailStats", "Email Stats", "mark_email_read"},
    {AppDestination::contactLists, "contactLists", "Contact Lists", "list_alt"},
    {AppDestination::masterContacts, "masterContacts", "Global Contact List", "groups"},
    {AppDestination::leads, "leads", "Leads", "filter_alt"},
    {AppDestination::pipeline, "pipeline", "Sales Pipeline", "view_kanban"},
    {AppDestination::activities, "activities", "Activities", "event_note"},
    {AppDestination::reports, "reports", "Reports", "insights"},
    {AppDestination::companyContacts, "companyContacts", "Company Contacts", "contacts"},
    {AppDestination::watch, "watch", "Kelvanto Watch", "visibility"},
    {AppDestination::leadSignals, "leadSignals", "To Process", "inbox"},
    {AppDestination::imports, "imports", "Imports", "upload_file"},
    {AppDestination::settings, "settings", "Settings", "settings"},
};
const Info& info(AppDestination d) { return kInfo[static_cast<int>(d)]; }
}  // namespace

const QList<AppDestination>& allDestinations() {
    static const QList<AppDestination> all = [] {
        QList<AppDestination> l;
        for (const Info& i : kInfo) l.append(i.d);
        return l;
    }();
    return all;
}

QString destinationName(AppDestination d) { return QString::fromLatin1(info(d).name); }
QString destinationLabel(AppDestination d) { return QString::fromUtf8(info(d).label); }
QString destinationIconName(AppDestination d) { return QString::fromLatin1(info(d).icon); }

std::optional<AppDestination> destinationFromName(const QString& name) {
    for (const Info& i : kInfo)
        if (name == QLatin1String(i.name)) return i.d;
    return std::nullopt;
}

const QList<NavSection>& navSections() {
    using D = AppDestination;
    static const QList<NavSection> sections = {
        {QStringLiteral("Marketing"), {D::topContacts, D::campaignStats, D::emailStats, D::contactLists, D::masterContacts}},
        {QStringLiteral("Sales"), {D::leads, D::pipeline, D::activities, D::reports, D::companyContacts}},
        {QStringLiteral("Due Diligence"), {D::watch}},
        {QStringLiteral("Admin"), {D::leadSignals, D::imports, D::settings}},
    };
    return sections;
}

QList<NavSection> visibleSections(const CanSeeScreen& canSee) {
    QList<NavSection> out;
    for (const NavSection& s : navSections()) {
        NavSection visible{s.title, {}};
        for (AppDestination d : s.destinations)
            if (d == AppDestination::settings || (canSee && canSee(destinationName(d)))) visible.destinations.append(d);
        if (!visible.destinations.isEmpty()) out.append(visible);
    }
    return out;
}

AppDestination homeDestination(const CanSeeScreen& canSee) {
    if (canSee && canSee(destinationName(AppDestination::topContacts))) return AppDestination::topContacts;
    for (const NavSection& s : visibleSections(canSee))
        for (AppDestination d : s.destinations)
            if (d != AppDestination::settings) return d;
    return AppDestination::settings;
}

}  // namespace kelvanto
