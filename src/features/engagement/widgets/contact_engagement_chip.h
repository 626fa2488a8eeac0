#pragma once

#include <QString>
#include <QWidget>

namespace kelvanto {

// One contact's e-mail engagement as a small chip under their other details. Until engagement
// tracking is in this build it loads nothing, sends nothing and takes no space.
class ContactEngagementChip : public QWidget {
    Q_OBJECT
public:
    ContactEngagementChip(QString companyNumber, QString email, QWidget* parent = nullptr);

    const QString& companyNumber() const { return m_companyNumber; }
    const QString& email() const { return m_email; }

private:
    QString m_companyNumber;
    QString m_email;
};

}  // namespace kelvanto
