/*
 * Provides two small icon buttons, one copying a text and one starting a mail draft. Copying
 * finishes within the click and then shows a confirmation. Drafting runs as a coroutine that can
 * outlast the click and even the button, so it works on its own copy of the address and on guarded
 * pointers. Both buttons share one compact styling.
 */
#include "core/widgets/copy_icon_button.h"

#include "core/diagnostics/spawn.h"
#include "core/link_launcher.h"
#include "core/settings/app_settings_service.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QApplication>
#include <QClipboard>
#include <QPointer>

namespace kelvanto {

namespace {

void styleCompact(QToolButton* b, const QString& iconName, int size) {
    b->setProperty("velmoraCompact", true);
    b->setIcon(velmora::icon(iconName, velmora::ColorRole::onSurfaceVariant));
    b->setIconSize(QSize(size, size));
    b->setMinimumSize(28, 28);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
}

// Runs the draft and shows its message while the button still exists.
QCoro::Task<void> runDraft(QPointer<DraftEmailButton> button, QPointer<AppSettingsService> settings,
                           QString email) {
    QStringList addresses;  // built outside the co_await: GCC 12 miscompiles a braced list there
    addresses.append(email);
    const std::optional<QString> message = co_await draftEmail(settings, addresses);
    // The button may have been destroyed during the wait; its QPointer is then null and there is
    // nothing to show the message on. No message means nothing to report.
    if (!button || !message) co_return;
    velmora::showSnack(button, *message);
}

}  // namespace

CopyIconButton::CopyIconButton(const QString& text, const QString& label, int size, QWidget* parent)
    : QToolButton(parent), m_text(text), m_label(label) {
    setObjectName(QStringLiteral("copyIconButton"));
    styleCompact(this, QStringLiteral("content_copy"), size);
    const QString tip = label.isEmpty() ? QStringLiteral("Copy") : QStringLiteral("Copy ") + label;
    setToolTip(tip);
    setAccessibleName(tip);
    connect(this, &QToolButton::clicked, this, &CopyIconButton::copy);
}

void CopyIconButton::copy() {
    QGuiApplication::clipboard()->setText(m_text);
    velmora::SnackOptions options;
    options.durationMs = m_confirmationMs;
    velmora::showSnack(
        this, m_label.isEmpty() ? QStringLiteral("Copied") : QStringLiteral("Copied ") + m_label, options);
}

DraftEmailButton::DraftEmailButton(const QString& email, AppSettingsService& settings, QWidget* parent)
    : QToolButton(parent), m_email(email), m_settings(settings), m_shown(!email.trimmed().isEmpty()) {
    setObjectName(QStringLiteral("draftEmailButton"));
    // A blank address returns before the click is connected, so the button can never start a
    // draft. The zero fixed size keeps it from taking room even if something shows it later.
    if (!m_shown) {
        setFixedSize(0, 0);
        hide();
        return;
    }
    styleCompact(this, QStringLiteral("mode_edit_outline"), 15);
    const QString tip = QStringLiteral("Write to ") + email + QStringLiteral(" (copied to the CRM)");
    setToolTip(velmora::plainToolTip(tip));
    setAccessibleName(tip);
    connect(this, &QToolButton::clicked, this, &DraftEmailButton::draft);
}

void DraftEmailButton::draft() {
    // m_settings is a reference, so the service must still exist at the click; from then on the
    // QPointer notices if it is destroyed.
    spawn(runDraft(QPointer<DraftEmailButton>(this), &m_settings, m_email), QStringLiteral("Draft email"));
}

}  // namespace kelvanto

#include "moc_copy_icon_button.cpp"
