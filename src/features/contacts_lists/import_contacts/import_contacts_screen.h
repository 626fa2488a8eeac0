#pragma once

#include "core/help/help_content.h"
#include "features/contacts_lists/data/contact_list.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

class QScrollArea;

namespace kelvanto {

class ContactListsRepository;

// Adds contacts in bulk from pasted lines or a CSV or Excel file, into one list when opened for a
// list, else to their companies only, and shows how many were matched to a company and which
// addresses were not. Entries read from a file count until the paste box is edited.
class ImportContactsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ImportContactsScreen(ContactListsRepository& repository,
                                  std::optional<ContactList> list = std::nullopt, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // Unmatched addresses listed before the "…and n more" line.
    static constexpr int kMaxUnmatchedShown = 50;

    const std::optional<ContactList>& list() const { return m_list; }
    std::optional<qint64> listId() const {
        return m_list ? std::optional<qint64>(m_list->listId) : std::nullopt;
    }
    // What the Import button would send now.
    QList<ImportContactEntry> entries() const;
    // The paste box's entries alone.
    QList<ImportContactEntry> pastedEntries() const;
    const QList<ImportContactEntry>& fileEntries() const { return m_fileEntries; }
    const std::optional<QString>& fileName() const { return m_fileName; }
    const std::optional<ContactImportResult>& result() const { return m_result; }
    bool isImporting() const { return m_importing; }

    QWidget* banner() const { return m_banner; }
    QPushButton* chooseFileButton() const { return m_choose; }
    QLabel* fileLabel() const { return m_fileLabel; }
    QPlainTextEdit* pasteBox() const { return m_paste; }
    QCheckBox* watchSwitch() const { return m_watch; }
    QCheckBox* lookupSwitch() const { return m_lookup; }
    QPushButton* importButton() const { return m_import; }
    QWidget* importProgress() const { return m_importSpin; }
    QWidget* resultView() const { return m_resultView; }

    QCoro::Task<void> pickFile();
    QCoro::Task<void> runImport();

signals:
    // A file pick ended (read, cancelled or unreadable).
    void fileFinished();
    void importFinished();

private:
    void render();
    void renderResult();

    void syncPasted(int position, int added);
    void rereadPasted();

    QPointer<ContactListsRepository> m_repo;
    std::optional<ContactList> m_list;
    bool m_importing = false;
    std::optional<ContactImportResult> m_result;
    std::optional<QString> m_fileName;
    QList<ImportContactEntry> m_fileEntries;
    // The paste box's entries, one list per line (text block) of the box, kept in step with its text:
    // an edit re-reads only the lines it touched, so a keystroke in thousands of lines stays cheap.
    QList<QList<ImportContactEntry>> m_lineEntries;
    qsizetype m_pastedCount = 0;

    QWidget* m_banner = nullptr;
    QPushButton* m_choose;
    QLabel* m_fileLabel;
    QPlainTextEdit* m_paste;
    QCheckBox* m_watch;
    QCheckBox* m_lookup;
    QPushButton* m_import;
    QWidget* m_importSpin = nullptr;
    QVBoxLayout* m_resultHost;
    QScrollArea* m_area = nullptr;
    QWidget* m_resultView = nullptr;
};

}  // namespace kelvanto
