#pragma once

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/help/help_content.h"
#include "features/contacts/data/person_dossier.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QStackedWidget;
class QTabBar;
class QToolButton;

namespace kelvanto {

class AppSettingsService;
class StateView;
class TopBar;

// Schedules an activity with the person; completes with true once one was saved.
using ScheduleSheet = std::function<QCoro::Task<bool>(QWidget* context, QString name,
                                                      std::optional<QString> companyNumber, QString email)>;

// What the contact page reaches: the backend client (a fresh PersonRepository is made from it for
// every call), the settings the draft buttons read, and the scheduling sheet.
struct ContactPageDependencies {
    QPointer<ApiClient> api;
    QPointer<AppSettingsService> settings;
    ScheduleSheet scheduleSheet;  // none: the pipeline's own sheet
};

// Everything held about one person, on five tabs, read from their dossier. A page pushed above
// the current screen by openContact(); it loads once it has been drawn, on "Refresh" (or F5) and
// on "Retry". The selected tab is kept across reloads.
class ContactDetailScreen : public QWidget {
    Q_OBJECT
public:
    ContactDetailScreen(ContactPageDependencies dependencies, QString email,
                        ContactTab tab = ContactTab::overview, QWidget* parent = nullptr);

    static HelpContent helpContent();

    const QString& email() const { return m_email; }
    bool isLoading() const { return m_loading; }
    const std::optional<PersonDossier>& dossier() const { return m_dossier; }
    TopBar* topBar() const { return m_topBar; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* copyButton() const { return m_copy; }
    QTabBar* tabBar() const { return m_tabs; }
    StateView* stateView() const { return m_view; }
    // The page of `tab`, null while no dossier is shown.
    QWidget* tabPage(ContactTab tab) const;

    // Loads the dossier again ("Refresh" and "Retry").
    void reload();

signals:
    // A load has ended, with the dossier or with an error.
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    static QCoro::Task<void> load(QPointer<ContactDetailScreen> self);
    static QCoro::Task<void> addAddress(QPointer<ContactDetailScreen> self, PersonDossier dossier);
    // Reads the person again and shows them; true when the server answered.
    static QCoro::Task<bool> rereadQuietly(QPointer<ContactDetailScreen> self);
    static QCoro::Task<void> schedule(QPointer<ContactDetailScreen> self, PersonDossier dossier);
    // Gone, or on its way out of the navigator (it is deleted a turn later): late answers stop here.
    static bool closed(const QPointer<ContactDetailScreen>& self) { return !self || self->m_closed; }
    void copy(const QString& value, const QString& label);
    void openCompanyPage(const QString& companyNumber);
    void render();
    QWidget* buildTabs(const PersonDossier& dossier);

    ContactPageDependencies m_deps;
    UnansweredCreate m_unansweredAddress{QStringLiteral("the address")};
    QString m_email;
    bool m_loading = true;
    std::exception_ptr m_error;
    std::optional<PersonDossier> m_dossier;
    quint64 m_generation = 0;
    bool m_started = false;
    bool m_closed = false;

    TopBar* m_topBar = nullptr;
    QToolButton* m_copy = nullptr;
    QToolButton* m_refresh = nullptr;
    QTabBar* m_tabs = nullptr;
    StateView* m_view = nullptr;
    QPointer<QStackedWidget> m_pages;
};

}  // namespace kelvanto
