/*
 * Shows a list of settings and edits them one at a time. A load fills m_settings, and render()
 * draws the page from m_settings, m_loading and m_error, so a change to those fields has to be
 * followed by a render(). A tap on a row runs editAndSave(), which asks for a text and hands
 * runWrite a set of steps to show, send, undo and reread the change. The coroutines can outlast
 * the screen, so after each wait they test a QPointer to it before touching a member.
 */
#include "features/admin/app_settings/app_settings_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/top_bar.h"
#include "core/settings/app_settings_service.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "core/widgets/write_sends.h"
#include "features/admin/admin_services.h"
#include "features/admin/widgets/admin_page.h"
#include "features/admin/widgets/text_prompt.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/text_weight.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace kelvanto {

namespace {
const QString kAppSettingsScreenSource = QStringLiteral("App settings");

// A row that opens its setting's editor when tapped.
class SettingRow : public QWidget {
public:
    SettingRow(std::function<void()> onTap, QWidget* parent) : QWidget(parent), m_onTap(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    // A left press dragged off the row and released outside it does nothing, so a tap can be
    // called off.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) m_onTap();
    }

private:
    std::function<void()> m_onTap;
};
}  // namespace

AppSettingsScreen::AppSettingsScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AppSettingsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    const AdminLoadFrame frame =
        makeAdminLoadFrame(this, QStringLiteral("App settings"), helpContent(), [this] { reload(); });
    m_refresh = frame.refresh;
    m_view = frame.view;
    // m_loading starts true, so the page is drawn as loading before the first load begins;
    // m_refresh and m_view must be set by now, as render() uses both.
    render();
}

// Only the first show starts a load. The zero timer lets the show event finish first, and with the
// screen as its context it does not fire once the screen is gone.
void AppSettingsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &AppSettingsScreen::reload);
}

void AppSettingsScreen::reload() {
    spawn(load(), kAppSettingsScreenSource);
}

void AppSettingsScreen::edit(const AppSetting& setting) {
    spawn(editAndSave(setting), kAppSettingsScreenSource);
}

QWidget* AppSettingsScreen::row(const QString& key) const {
    if (!m_list) return nullptr;
    for (QWidget* w : m_list->findChildren<QWidget*>(QStringLiteral("settingRow")))
        if (w->property("settingKey").toString() == key) return w;
    return nullptr;
}

QCoro::Task<void> AppSettingsScreen::load() {
    QPointer<AppSettingsScreen> self(this);
    m_loading = true;
    m_error = nullptr;
    render();
    const QPointer<AppSettingsService> service = AdminServices::installed().appSettings;
    QList<AppSetting> settings;
    std::exception_ptr error;
    try {
        // Thrown inside the try so that a missing service ends like a failed request, as m_error,
        // and loadFinished() still follows.
        if (!service) throw std::runtime_error("The program is closing");
        settings = co_await service->all(true);
    } catch (...) {
        error = std::current_exception();
    }
    if (!self) co_return;
    // A failed load keeps the previous settings, so rows fetched earlier are not lost.
    if (!error) m_settings = std::move(settings);
    m_error = error;
    m_loading = false;
    render();
    emit loadFinished();
}

void AppSettingsScreen::render() {
    m_refresh->setEnabled(!m_loading);
    m_view->setState<QList<AppSetting>>(
        m_loading, m_error, std::optional<QList<AppSetting>>(m_settings), m_settings.isEmpty(),
        [this](const QList<AppSetting>& settings) -> QWidget* {
            auto* scroll = new QScrollArea;
            scroll->setWidgetResizable(true);
            scroll->setFrameShape(QFrame::NoFrame);
            m_list = new QWidget(scroll);
            auto* col = new QVBoxLayout(m_list);
            col->setContentsMargins(0, 0, 0, 16);
            col->setSpacing(0);
            for (qsizetype i = 0; i < settings.size(); ++i) {
                const AppSetting s = settings.at(i);
                if (i > 0) col->addWidget(velmora::makeDivider(m_list));
                // The row's callback holds its own copy of the setting, as m_settings may be
                // replaced before the tap.
                auto* row = new SettingRow([this, s] { edit(s); }, m_list);
                row->setObjectName(QStringLiteral("settingRow"));
                row->setProperty("settingKey", s.key);
                auto* line = new QHBoxLayout(row);
                line->setContentsMargins(16, 10, 16, 10);
                auto* texts = new QVBoxLayout;
                texts->setSpacing(2);
                texts->addWidget(velmora::makeLabel(s.label, velmora::TextStyle::bodyLarge, nullptr, row));
                const QString value = s.value.value_or(QString());
                QLabel* valueLabel;
                // A missing, empty or blank value reads “Not set”; for example three spaces are
                // trimmed to nothing here, though the stored value is untouched.
                if (value.trimmed().isEmpty()) {
                    valueLabel = velmora::makeLabel(QStringLiteral("Not set"), velmora::TextStyle::bodyMedium,
                                                    "onSurfaceVariant", row);
                    QFont f = valueLabel->font();
                    f.setItalic(true);
                    valueLabel->setFont(f);
                } else {
                    valueLabel = velmora::makeLabel(value, velmora::TextStyle::bodyMedium, nullptr, row);
                    velmora::setTextWeight(valueLabel, 600);
                }
                valueLabel->setObjectName(QStringLiteral("settingValue"));
                valueLabel->setWordWrap(true);
                texts->addWidget(valueLabel);
                if (s.hint) {
                    auto* hint =
                        velmora::makeLabel(*s.hint, velmora::TextStyle::bodySmall, "onSurfaceVariant", row);
                    hint->setWordWrap(true);
                    texts->addWidget(hint);
                }
                if (s.updatedBy)
                    texts->addWidget(velmora::makeLabel(QStringLiteral("Last changed by ") + *s.updatedBy,
                                                        velmora::TextStyle::bodySmall, "onSurfaceVariant",
                                                        row));
                line->addLayout(texts, 1);
                line->addWidget(new velmora::IconLabel(QStringLiteral("edit"), 20,
                                                       velmora::ColorRole::onSurfaceVariant, row));
                col->addWidget(row);
            }
            col->addStretch(1);
            scroll->setWidget(m_list);
            return scroll;
        },
        [] {
            auto* empty = velmora::makeLabel(QStringLiteral("No settings."), velmora::TextStyle::bodyLarge,
                                             "onSurfaceVariant");
            empty->setAlignment(Qt::AlignCenter);
            return empty;
        },
        [this] { reload(); });
}

// Takes the setting by value, since the row it came from may be rebuilt while the prompt is open
// or the write is under way. When the prompt gives no text, the coroutine ends with nothing sent
// and no saveFinished().
QCoro::Task<void> AppSettingsScreen::editAndSave(AppSetting setting) {
    QPointer<AppSettingsScreen> self(this);
    TextPromptSpec spec;
    spec.title = setting.label;
    spec.message = setting.hint.value_or(QString());
    spec.fieldLabel = QStringLiteral("Value");
    spec.startText = setting.value.value_or(QString());
    const std::optional<QString> text = co_await askText(this, spec);
    if (!self || !text) co_return;
    // An empty value clears the setting.
    const std::optional<QString> value = text->isEmpty() ? std::nullopt : text;
    const QPointer<AppSettingsService> service = AdminServices::installed().appSettings;
    // Shared by show and takeBack: show stores the old list and takeBack reads it, so a separate
    // copy in each would leave takeBack with an empty list.
    auto before = std::make_shared<QList<AppSetting>>();
    WriteSteps steps;
    // The new value shows at once; refused, the old one comes back.
    steps.show = [this, before, key = setting.key, value] {
        *before = m_settings;
        for (AppSetting& s : m_settings)
            if (s.key == key) s.value = value;
        render();
    };
    // The service is tested when the send runs, as it may have been destroyed since the step was
    // made; its QPointer is then null.
    steps.send = [service, key = setting.key, value](WriteTicket ticket) {
        if (!service) throw std::runtime_error("The program is closing");
        return sentAlone(service->set(ticket, key, value));
    };
    steps.takeBack = [this, before] {
        m_settings = *before;
        render();
    };
    // This lambda is not a coroutine itself. It returns the task of one without captures, or of a
    // member function, so no suspended coroutine reads the captures of a lambda already destroyed.
    steps.reread = [self]() -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    // show changed only the value, so a reload is needed to bring in the rest, such as who changed
    // it last.
    steps.onDone = [this] { reload(); };
    steps.words.couldnt = QStringLiteral("Couldn’t save ") + setting.label;
    steps.words.what = setting.label;
    steps.words.done = QStringLiteral("saved");
    steps.words.doneText = setting.label + QStringLiteral(" saved");
    SayText say = sayOn(this);
    co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    // Nothing here looks at how the write ended, so the signal means only that runWrite returned.
    emit saveFinished();
}

// Unlike load(), it sets no loading state and reports no error, so the list stays on view
// meanwhile. It answers false for a missing service, a failed request or a closed screen, and true
// only once the new list is in place.
QCoro::Task<bool> AppSettingsScreen::rereadQuietly() {
    QPointer<AppSettingsScreen> self(this);
    const QPointer<AppSettingsService> service = AdminServices::installed().appSettings;
    if (!service) co_return false;
    QList<AppSetting> settings;
    try {
        settings = co_await service->all(true);
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    m_settings = std::move(settings);
    m_error = nullptr;
    render();
    co_return true;
}

}  // namespace kelvanto

#include "moc_app_settings_screen.cpp"
