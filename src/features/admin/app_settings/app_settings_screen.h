#pragma once

#include "core/help/help_content.h"
#include "core/settings/app_setting.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <optional>

class QToolButton;

namespace kelvanto {

class StateView;

// The team-wide settings the backend keeps, one value edited at a time.
class AppSettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit AppSettingsScreen(QWidget* parent = nullptr);

    static HelpContent helpContent();

    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    // The row of a setting by its key; null when not shown.
    QWidget* row(const QString& key) const;

    void reload();
    // Opens the edit dialog of a setting, as a tap on its row does.
    void edit(const AppSetting& setting);

signals:
    void loadFinished();
    void saveFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> editAndSave(AppSetting setting);
    // After a save went unanswered, once the server answers: the settings as stored. False when
    // the server did not answer.
    QCoro::Task<bool> rereadQuietly();
    void render();

    StateView* m_view;
    QToolButton* m_refresh;
    QWidget* m_list = nullptr;
    bool m_started = false;
    bool m_loading = true;
    std::exception_ptr m_error;
    QList<AppSetting> m_settings;
};

}  // namespace kelvanto
