#pragma once

#include "features/person_import/data/person_import_repository.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class QPushButton;
class QVBoxLayout;

namespace kelvanto {

class StateView;

// "Quick import to All Contacts": every staged person already matching a held company (by domain
// or organisation name), all ticked; Confirm imports the ticked ones. Pushed as a full page; it
// answers true (finished(true)) after a successful import, nothing when left by the back arrow.
// A few dozen rows at most: one small card per row.
class QuickImportAllScreen : public QWidget {
    Q_OBJECT
public:
    explicit QuickImportAllScreen(PersonImportRepository& repository, QWidget* parent = nullptr);

    const std::optional<QList<QuickMatchRow>>& rows() const { return m_rows; }
    const QList<qint64>& selected() const { return m_selected; }
    void setSelected(qint64 id, bool on);
    // "All" selects every row, "None" clears them.
    void toggleAll();
    QCoro::Task<void> load();
    QCoro::Task<void> confirm();

signals:
    void finished(bool imported);
    void changed();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    // After an import left unanswered, once the server answers: the matches it still holds (the
    // people imported are gone from them); false when it did not answer.
    QCoro::Task<bool> rereadQuietly();
    QWidget* buildList(const QList<QuickMatchRow>& rows);

    QPointer<PersonImportRepository> m_repo;
    bool m_loading = true;
    bool m_started = false;
    bool m_importing = false;
    std::exception_ptr m_error;
    std::optional<QList<QuickMatchRow>> m_rows;
    QList<qint64> m_selected;
    StateView* m_view;
    QPushButton* m_allNone;
    QWidget* m_bottom;
    QPushButton* m_confirm;
    QPointer<QWidget> m_list;  // gone when another face replaced it
};

// Pushes the screen above `from` and waits until it leaves: true after an import.
QCoro::Task<bool> openQuickImportAll(QWidget* from, PersonImportRepository& repository);

}  // namespace kelvanto
