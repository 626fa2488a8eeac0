/*
 * Asks the user for one web link and refuses addresses whose scheme is not a web one. askWebLink()
 * opens the dialog and suspends until it closes; save() or the Remove button stores the answer
 * before accepting, and Cancel leaves it empty. A queued answer from DialogAnswers replaces the
 * dialog altogether. linkSchemeRefused() is a plain text test, so callers can apply it to answers
 * that did not pass through save().
 */
#include "features/company/widgets/web_link_dialog.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace kelvanto {

QString refusedLinkMessage() {
    return QStringLiteral("Only web addresses (http:// or https://) can be saved.");
}

bool linkSchemeRefused(const QString& text) {
    // Trimming comes first, so a line break pasted at either end is harmless, while one inside the
    // text is refused.
    const QString t = text.trimmed();
    for (const QChar c : t)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) return true;
    // Captures the would-be scheme and at most one character after the colon; that character is
    // enough to recognise a port.
    static const QRegularExpression schemeRe(QStringLiteral("^([A-Za-z][A-Za-z0-9+.\\-]*):(.?)"));
    const QRegularExpressionMatch m = schemeRe.match(t);
    if (!m.hasMatch()) return false;
    const QString scheme = m.captured(1).toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) return false;
    // "example.com:8080" is a host and a port, not a scheme.
    const bool hostLike = scheme.contains(QLatin1Char('.')) || scheme == QLatin1String("localhost");
    const QString next = m.captured(2);
    // "example.com:8080/x" gives "example.com" and "8", so it passes, as does "localhost:" with
    // nothing after it. "mailto:a" has no dot before the colon and "example.com:x" no digit after
    // it, so both are refused.
    if (hostLike && (next.isEmpty() || next.at(0).isDigit())) return false;
    return true;
}

WebLinkDialog::WebLinkDialog(QWidget* parent, const QString& label, const std::optional<QString>& current)
    : QDialog(parent) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("webLinkDialog"));
    const QString title = (current ? QStringLiteral("Edit ") : QStringLiteral("Add ")) + label;
    setWindowTitle(title);
    setMinimumWidth(400);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(8);
    col->addWidget(velmora::makeLabel(title, TextStyle::titleLarge, "onSurface", this));
    col->addSpacing(8);
    auto* fieldLabel = velmora::makeLabel(label, TextStyle::labelMedium, "onSurfaceVariant", this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("webLinkField"));
    m_field->setPlaceholderText(QStringLiteral("Paste the ") + label + QStringLiteral(" URL"));
    m_field->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    m_field->setMaxLength(2000);
    m_field->setText(current.value_or(QString()));
    fieldLabel->setBuddy(m_field);
    col->addWidget(fieldLabel);
    col->addWidget(m_field);
    m_error = velmora::makeLabel(QString(), TextStyle::bodySmall, "error", this);
    m_error->setObjectName(QStringLiteral("webLinkError"));
    m_error->setWordWrap(true);
    m_error->hide();
    col->addWidget(m_error);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    if (current) {
        m_remove = velmora::makeButton(QStringLiteral("Remove"), velmora::ButtonKind::text, {}, this);
        m_remove->setObjectName(QStringLiteral("webLinkRemove"));
        connect(m_remove, &QPushButton::clicked, this, [this] {
            // Stored before accept(), because askWebLink() reads the answer once the dialog has
            // finished.
            m_answer = kClearLinkMarker;
            accept();
        });
        row->addWidget(m_remove);
    }
    row->addStretch();
    auto* cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    cancel->setObjectName(QStringLiteral("webLinkCancel"));
    m_save = velmora::makeButton(QStringLiteral("Save"), velmora::ButtonKind::filled, {}, this);
    m_save->setObjectName(QStringLiteral("webLinkSave"));
    // Enter in the field already calls save() through returnPressed; a default button in a dialog
    // would react to the same key.
    for (QPushButton* b : {cancel, m_save}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    // The button exists only when there is a current link to remove.
    if (m_remove) m_remove->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(m_save);
    col->addSpacing(12);
    col->addLayout(row);

    connect(m_field, &QLineEdit::returnPressed, this, &WebLinkDialog::save);
    // The message concerns the text that was refused, so it goes as soon as that text is edited.
    connect(m_field, &QLineEdit::textChanged, m_error, &QWidget::hide);
    connect(m_save, &QPushButton::clicked, this, &WebLinkDialog::save);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_field->setFocus();
}

// An empty field is accepted and answered as an empty text, which WebSocialsCard::editUrl() treats
// as removing the link.
void WebLinkDialog::save() {
    const QString text = m_field->text().trimmed();
    if (linkSchemeRefused(text)) {
        m_error->setText(refusedLinkMessage());
        m_error->show();
        return;
    }
    m_answer = text;
    accept();
}

QCoro::Task<std::optional<QString>> askWebLink(QWidget* parent, QString label,
                                               std::optional<QString> current) {
    const QString title = (current ? QStringLiteral("Edit ") : QStringLiteral("Add ")) + label;
    velmora::DialogAnswers::noteAsked(title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        // A queued value that is not a text stands for Cancel.
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        const QString text = queued->toString();
        // A queued text skips the scheme test in save(), so the caller has to apply
        // linkSchemeRefused() itself.
        co_return text == kClearLinkMarker ? text : text.trimmed();
    }
    // open() returns at once and the wait is a suspension, so the parent may delete the dialog
    // meanwhile; the guarded pointer shows whether it survived.
    QPointer<WebLinkDialog> dialog = new WebLinkDialog(parent, label, current);
    dialog->open();
    dialog->field()->setFocus();
    co_await velmora::dialogResult(dialog.data());
    std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
    // Deletion is deferred because the coroutine may be resumed from within one of the dialog's
    // own signals. The answer has been copied by then.
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_web_link_dialog.cpp"
