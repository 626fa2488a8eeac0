#pragma once

#include "features/contacts/data/person_dossier.h"

#include <QPointer>

#include <functional>

class QWidget;

namespace kelvanto {

class AppSettingsService;

// The contact page's five tab pages, each built afresh from the dossier the page holds and
// keeping no state of its own.

struct OverviewActions {
    std::function<void(const QString& companyNumber)> openCompany;
    std::function<void(const QString& value, const QString& label)> copy;
    std::function<void()> addAddress;
    QPointer<AppSettingsService> settings;  // for the draft buttons; none leaves them out
};

QWidget* buildOverviewTab(const PersonDossier& dossier, const OverviewActions& actions);
// A list made lazily (one painted row per event), or the one line saying why there is none.
QWidget* buildEmailTab(const PersonDossier& dossier);
QWidget* buildPipelineTab(const PersonDossier& dossier, std::function<void()> schedule);
QWidget* buildListsTab(const PersonDossier& dossier);
QWidget* buildDataTab(const PersonDossier& dossier);

}  // namespace kelvanto
