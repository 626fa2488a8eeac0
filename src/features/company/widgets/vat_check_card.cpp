/*
 * Takes a VAT number from the user, has the repository check it and draws the outcome beneath the
 * field. check() records its progress in m_busy, m_message and m_result, and render() turns that
 * state into widgets, so a change of state has to be followed by a render(). The button and Enter
 * both start check() as a spawned coroutine. A generation counter decides whether an answer that
 * arrives late may still be shown. An approved result gets detail rows, among them the registered
 * name, which is compared with the company's own.
 */
#include "features/company/widgets/vat_check_card.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "features/company/data/backend_company_repository.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

const QString kVatCheckCardSource = QStringLiteral("VatCheckCard");

QString present(const std::optional<QString>& text) {
    return text ? *text : QString();
}

// Reduces a name to its bare ASCII letters and digits, so that case, spacing and punctuation don't
// count: "Acme & Co. Ltd" becomes "ACMECOLTD". Accented and non-Latin letters are dropped too,
// which means a name written wholly in another script comes out empty; namesDiffer() has to allow
// for that.
QString normalisedName(const QString& name) {
    static const QRegularExpression other(QStringLiteral("[^A-Z0-9]"));
    return name.toUpper().remove(other);
}

}  // namespace

VatCheckCard::VatCheckCard(QPointer<BackendCompanyRepository> repository, QString companyName,
                           QWidget* parent)
    : Card(parent), m_repository(std::move(repository)), m_companyName(std::move(companyName)) {
    setObjectName(QStringLiteral("vatCheckCard"));
    body()->setSpacing(0);

    auto* head = new QHBoxLayout();
    head->setSpacing(8);
    head->addWidget(new IconLabel(QStringLiteral("receipt_long"), 22, ColorRole::primary, this));
    head->addWidget(makeLabel(QStringLiteral("VAT check"), TextStyle::titleMedium, "onSurface", this), 1);
    body()->addLayout(head);
    body()->addSpacing(4);
    auto* intro = makeLabel(QStringLiteral("Companies House doesn’t hold VAT numbers — enter it from the "
                                           "company’s invoice or letterhead to verify it with HMRC."),
                            TextStyle::bodySmall, "onSurfaceVariant", this);
    intro->setWordWrap(true);
    body()->addWidget(intro);
    body()->addSpacing(12);

    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    auto* fieldBox = new QVBoxLayout();
    fieldBox->setSpacing(2);
    auto* fieldLabel =
        makeLabel(QStringLiteral("VAT number"), TextStyle::labelSmall, "onSurfaceVariant", this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("vatNumberField"));
    m_field->setPlaceholderText(QStringLiteral("e.g. 123456789"));
    m_field->setInputMethodHints(Qt::ImhDigitsOnly);
    // Spaces are let through so that a number can be entered as printed, such as "123 456 789";
    // check() strips them. The pattern also accepts an empty field and sets no length, so Enter
    // still reaches check(), which explains what is wrong.
    m_field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), m_field));
    m_field->setMaximumWidth(260);
    fieldLabel->setBuddy(m_field);
    fieldBox->addWidget(fieldLabel);
    fieldBox->addWidget(m_field);
    line->addLayout(fieldBox, 1);

    m_check = makeButton(QStringLiteral("Check"), ButtonKind::filled, {}, this);
    m_check->setObjectName(QStringLiteral("vatCheckButton"));
    // In a dialog, an auto-default button is also clicked by Enter, which would add a second start
    // to the one from returnPressed.
    m_check->setAutoDefault(false);
    // Fixes the width while the button still carries its text. render() blanks the text during a
    // check, and without this minimum the button could shrink around the spinner.
    m_check->setMinimumWidth(m_check->sizeHint().width());
    auto* inButton = new QHBoxLayout(m_check);
    inButton->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusyIndicator(m_check, 18);
    m_spinner->setObjectName(QStringLiteral("vatCheckSpinner"));
    inButton->addWidget(m_spinner, 0, Qt::AlignCenter);
    line->addWidget(m_check, 0, Qt::AlignBottom);
    line->addStretch(0);
    body()->addLayout(line);

    // Holds nothing but what render() builds, so render() can empty it without touching the
    // heading or the field.
    m_output = new QWidget(this);
    m_output->setObjectName(QStringLiteral("vatCheckOutput"));
    auto* out = new QVBoxLayout(m_output);
    out->setContentsMargins(0, 0, 0, 0);
    out->setSpacing(0);
    body()->addWidget(m_output);

    connect(m_check, &QPushButton::clicked, this, [this] { spawn(check(), kVatCheckCardSource); });
    // The button is disabled during a check but the field is not, so Enter needs its own test of
    // m_busy.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy) spawn(check(), kVatCheckCardSource);
    });
    // The banners carry their colours as fixed text in a style sheet, so a change of theme shows
    // up only once they are built again.
    connect(&VelmoraThemeService::instance(), &VelmoraThemeService::modeChanged, this, [this] { render(); });
    // The first call puts the idle state in place: spinner and empty output hidden, button
    // enabled.
    render();
}

void VatCheckCard::setCompanyName(QString companyName) {
    m_companyName = std::move(companyName);
    // The name comparison is made while the result is drawn, so a result already on show is judged
    // against the new name without another request.
    render();
}

// Containment lets a longer form of the same name pass: "Acme Ltd" against "ACME LTD TRADING"
// gives ACMELTD inside ACMELTDTRADING, so no difference. Abbreviations are not reconciled: "Acme
// Limited" against "ACME LTD" gives ACMELIMITED and ACMELTD, neither holds the other, and the
// names are reported as different.
bool VatCheckCard::namesDiffer(const QString& registerName, const QString& hmrcName) {
    if (registerName.trimmed().isEmpty()) return false;
    const QString a = normalisedName(registerName.trimmed());
    const QString b = normalisedName(hmrcName);
    if (a.isEmpty() || b.isEmpty()) return false;
    return !a.contains(b) && !b.contains(a);
}

// Refuses a number of the wrong length on the spot; otherwise it shows the busy state, awaits the
// repository and publishes either a result or a message. Failures of the request are caught here
// and become text for the banner.
QCoro::Task<void> VatCheckCard::check() {
    static const QRegularExpression nonDigit(QStringLiteral("[^0-9]"));
    const QString digits = m_field->text().remove(nonDigit);
    if (digits.size() != 9 && digits.size() != 12) {
        m_result.reset();
        m_message = QStringLiteral("A UK VAT number is 9 digits (or 12 with a branch suffix).");
        render();
        co_return;
    }
    // The card and the repository can both be destroyed while the request is pending. The guarded
    // pointers are locals of the coroutine, so they can still be tested after the card has gone.
    QPointer<VatCheckCard> self(this);
    QPointer<BackendCompanyRepository> repository = m_repository;
    const quint64 generation = ++m_generation;
    m_busy = true;
    m_message.reset();
    m_result.reset();
    // Draws the spinner and removes the previous outcome before the coroutine suspends.
    render();

    // The outcome is collected in locals because the members may not be touched until the card is
    // known to exist still.
    std::optional<VatCheckResult> result;
    std::optional<QString> message;
    try {
        // A missing repository is reported through the same path as a failed request; its status
        // of 0 selects the general wording below.
        if (!repository) throw ApiException(0, QStringLiteral("Could not reach the server. Is it running?"));
        result = co_await repository->vatCheck(digits);
    } catch (const ApiException& e) {
        message = e.statusCode() == 503
                      ? QStringLiteral("The VAT check isn’t configured on the server yet.")
                      : QString(QStringLiteral("The VAT check couldn’t be completed. ") + e.message());
    } catch (...) {
        // Catching everything else matters for the state as well as the text: an exception that
        // escaped here would leave m_busy set and the button disabled.
        message =
            QStringLiteral("The VAT check couldn’t be completed: ") + errorText(std::current_exception());
    }
    // Gone, or overtaken by a later check: this answer is no longer wanted.
    if (!self || generation != m_generation) co_return;
    m_result = result;
    m_message = message;
    m_busy = false;
    render();
    // Sent last, so that a listener finds isBusy() false and the final result or message in place.
    emit checkFinished();
}

void VatCheckCard::render() {
    m_check->setEnabled(!m_busy);
    m_check->setText(m_busy ? QString() : QStringLiteral("Check"));
    m_spinner->setVisible(m_busy);

    // The output is rebuilt whole: a message, a result, or nothing.
    auto* col = static_cast<QVBoxLayout*>(m_output->layout());
    // takeAt() hands over the layout item, and deleting the item does not delete its widget, so
    // both are freed. For spacing, widget() is null and that delete does nothing.
    while (QLayoutItem* item = col->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    if (m_message) {
        col->addSpacing(12);
        QWidget* b = banner(QStringLiteral("error"), s.error, *m_message, m_output);
        b->setObjectName(QStringLiteral("vatMessage"));
        col->addWidget(b);
    }
    if (m_result) {
        col->addSpacing(12);
        addResultView(col, m_output);
    }
    m_output->setVisible(m_message || m_result);
}

QWidget* VatCheckCard::banner(const QString& iconName, const QColor& colour, const QString& text,
                              QWidget* parent) const {
    auto* box = new QFrame(parent);
    box->setAttribute(Qt::WA_StyledBackground);
    box->setProperty("vatBanner", true);
    // The property selector keeps the border and background on the outer box. QLabel inherits
    // QFrame, so a plain QFrame rule would draw a second box around the text.
    box->setStyleSheet(QStringLiteral("QFrame[vatBanner=\"true\"] { background: %1; border: 1px solid %2;"
                                      " border-radius: 8px; } QLabel { color: %3; background: transparent; }")
                           .arg(cssColor(colour, 0.10), cssColor(colour, 0.35), cssColor(colour)));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    auto* glyph = new IconLabel(iconName, 18, ColorRole::onSurface, box);
    glyph->setColor(colour);
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* label = makeLabel(text, TextStyle::bodyMedium, nullptr, box);
    label->setObjectName(QStringLiteral("vatBannerText"));
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return box;
}

void VatCheckCard::addResultView(QVBoxLayout* col, QWidget* parent) const {
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    // Requires m_result to hold a value; render() tests it before calling.
    const VatCheckResult& r = *m_result;
    // An empty text counts as missing, so a banner is not left blank. The fallbacks contain
    // typographic apostrophes and therefore have to be read as UTF-8.
    const auto or_ = [](const std::optional<QString>& text, const char* fallback) {
        return text && !text->isEmpty() ? *text : QString::fromUtf8(fallback);
    };
    // Set by the switch and used straight after it, so a new outcome needs a case of its own that
    // builds a banner.
    QWidget* b = nullptr;
    switch (r.outcome) {
        case VatOutcome::approved:
            b = banner(QStringLiteral("verified"), s.primary, or_(r.statusText, "Registered for VAT"),
                       parent);
            break;
        case VatOutcome::notFound:
            b = banner(QStringLiteral("search_off"), s.error,
                       or_(r.errorMessage, "HMRC has no record of this VAT number."), parent);
            break;
        case VatOutcome::invalidFormat:
            b = banner(QStringLiteral("rule"), s.soft(),
                       or_(r.errorMessage, "That isn’t a valid VAT number format."), parent);
            break;
        case VatOutcome::error:
            b = banner(QStringLiteral("error"), s.error,
                       or_(r.errorMessage, "The check couldn’t be completed."), parent);
            break;
    }
    b->setObjectName(QStringLiteral("vatResult"));
    col->addWidget(b);
    if (r.outcome != VatOutcome::approved) return;

    col->addSpacing(10);
    // A labelled value: the label, the value (selectable), then its optional lines; 8 after it.
    const auto kv = [&](const char* key, const QString& value, const QString& name, const QString& hint,
                        bool mismatch) {
        // A detail that HMRC did not supply gets no row at all, label included.
        if (value.isEmpty()) return;
        auto* box = new QWidget(parent);
        box->setObjectName(name);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 8);
        v->setSpacing(2);
        v->addWidget(makeLabel(QString::fromUtf8(key), TextStyle::bodySmall, "onSurfaceVariant", box));
        auto* valueLabel = makeLabel(value, TextStyle::bodyMedium, mismatch ? "error" : "onSurface", box);
        valueLabel->setObjectName(QStringLiteral("vatValue"));
        valueLabel->setWordWrap(true);
        valueLabel->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        v->addWidget(valueLabel);
        if (mismatch) {
            auto* warn = makeLabel(QStringLiteral("Differs from the Companies House name — worth checking."),
                                   TextStyle::bodySmall, "error", box);
            warn->setObjectName(QStringLiteral("vatMismatch"));
            warn->setWordWrap(true);
            v->addWidget(warn);
        }
        if (!hint.isEmpty()) {
            auto* h = makeLabel(hint, TextStyle::bodySmall, "onSurfaceVariant", box);
            h->setObjectName(QStringLiteral("vatHint"));
            h->setWordWrap(true);
            v->addWidget(h);
        }
        col->addWidget(box);
    };
    const QString name = present(r.name);
    // The name is the one row that can be marked as a mismatch, which turns its value to the error
    // colour and adds the warning.
    kv("HMRC name", name, QStringLiteral("vatName"), {}, !name.isEmpty() && namesDiffer(m_companyName, name));
    kv("Address", present(r.address), QStringLiteral("vatAddress"), {}, false);
    kv("Consultation no.", present(r.consultationNumber), QStringLiteral("vatConsultation"),
       QStringLiteral("HMRC’s proof that this check was made"), false);
    kv("Checked", present(r.processingDate), QStringLiteral("vatChecked"), {}, false);
}

}  // namespace kelvanto

#include "moc_vat_check_card.cpp"
