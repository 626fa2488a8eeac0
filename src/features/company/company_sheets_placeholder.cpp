/*
 * Answers two requests about an unverified company, finding its registered record and editing its
 * details, with a sheet that says the feature is not available, and recognises the numbers such
 * companies carry. Both entry points await one helper, which builds and opens the sheet and
 * resumes once its dialog has ended. They then return the value that means nothing was changed.
 */
#include "features/company/company_sheets_placeholder.h"

#include "velmora_design/bottom_sheet.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_kit.h"

#include <QRegularExpression>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

// A sheet naming what is not available yet; completes when it is closed.
QCoro::Task<void> showUnavailableSheet(QWidget* context, QString title, QString objectName) {
    QPointer<velmora::BottomSheet> sheet = new velmora::BottomSheet(context);
    sheet->setObjectName(objectName);
    auto* content = new QWidget();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 16, 24, 24);
    col->setSpacing(12);
    col->addWidget(velmora::makeLabel(title, velmora::TextStyle::titleLarge));
    auto* text = velmora::makeLabel(QStringLiteral("Not available in this version yet."),
                                    velmora::TextStyle::bodyMedium, "onSurfaceVariant");
    text->setWordWrap(true);
    col->addWidget(text);
    auto* close = velmora::makeButton(QStringLiteral("Close"), velmora::ButtonKind::text);
    // Rejecting ends the dialog, which is what dialogResult waits for below; without this link the
    // button would do nothing.
    QObject::connect(close, &QPushButton::clicked, sheet.data(), &QDialog::reject);
    col->addWidget(close, 0, Qt::AlignRight);
    sheet->setContent(content);
    sheet->open();
    co_await velmora::dialogResult(sheet.data());
}

}  // namespace

// "xx00012345" matches; "XX1234567" does not, as it has seven digits.
bool isUnmappedCompany(const QString& companyNumber) {
    static const QRegularExpression unmapped(QStringLiteral("^XX\\d{8}$"),
                                             QRegularExpression::CaseInsensitiveOption);
    return unmapped.match(companyNumber).hasMatch();
}

QCoro::Task<std::optional<QString>> showMapCompanySheet(QWidget* context, QString companyName,
                                                        QString companyNumber) {
    Q_UNUSED(companyName);
    Q_UNUSED(companyNumber);
    co_await showUnavailableSheet(context, QStringLiteral("Find the real company"),
                                  QStringLiteral("mapCompanySheet"));
    // Given however the sheet was closed, so the caller sees that no merge took place.
    co_return std::nullopt;
}

QCoro::Task<bool> showEditUnverifiedCompanySheet(QWidget* context, QString companyName,
                                                 QString companyNumber) {
    Q_UNUSED(companyName);
    Q_UNUSED(companyNumber);
    co_await showUnavailableSheet(context, QStringLiteral("Edit company details"),
                                  QStringLiteral("editUnverifiedCompanySheet"));
    // Also fixed: no way of closing the sheet may read as saved details.
    co_return false;
}

}  // namespace kelvanto
