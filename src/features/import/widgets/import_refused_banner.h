#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace kelvanto {

class BackendOracleImportRepository;

// Under the progress card while the server has refused changes of the import: how many are kept
// on this computer, "Send again" and "Discard" (which asks first).
class ImportRefusedBanner : public QWidget {
    Q_OBJECT
public:
    ImportRefusedBanner(QPointer<BackendOracleImportRepository> store, QWidget* parent = nullptr);
    void refresh();
    static QString textFor(int refused);

    QCoro::Task<void> sendAgain();
    QCoro::Task<void> discard();

private:
    QPointer<BackendOracleImportRepository> m_store;
    QLabel* m_text;
    bool m_sending = false;
};

}  // namespace kelvanto
