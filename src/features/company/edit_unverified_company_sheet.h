#pragma once

#include "features/company/unverified_company.h"
#include "velmora_design/bottom_sheet.h"

#include <QJsonObject>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {
class BusyIndicator;
}

namespace kelvanto {

// The details kept by hand for a company without a register record: its name, website, country
// and registration number abroad. Only fields with text are sent, so an empty field keeps what is
// held. Closes accepted once the backend has taken the details.
class EditUnverifiedCompanySheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    EditUnverifiedCompanySheet(CompanySheetDependencies dependencies, QString companyName,
                               QString companyNumber, QWidget* context);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* websiteField() const { return m_website; }
    QLineEdit* jurisdictionField() const { return m_jurisdiction; }
    QLineEdit* registryRefField() const { return m_registryRef; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* cancelButton() const { return m_cancel; }
    QString nameError() const;
    bool isSaving() const { return m_saving; }
    bool wasSaved() const { return m_saved; }

    // The request body: "companyName" always, the other keys only when their field has text.
    QJsonObject body() const;
    void save();

signals:
    // A save ended without closing the sheet (refused or failed).
    void saveFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> runSave();
    void setSaving(bool saving);

    CompanySheetDependencies m_deps;
    QString m_number;
    bool m_saving = false;
    bool m_saved = false;
    bool m_focused = false;

    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QLineEdit* m_website = nullptr;
    QLineEdit* m_jurisdiction = nullptr;
    QLineEdit* m_registryRef = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    velmora::BusyIndicator* m_spinner = nullptr;
};

}  // namespace kelvanto
