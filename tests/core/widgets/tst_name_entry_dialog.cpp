#include "core/widgets/name_entry_dialog.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kelvanto;

// The name-entry dialog's confirming button shows its label as written.
class TstNameEntryDialog : public QObject {
    Q_OBJECT

private slots:
    // "Create & add" is text, not a keyboard shortcut: an ampersand taken as a mnemonic would
    // underline the space and show "Create_add".
    void theConfirmLabelShowsItsAmpersand() {
        NameEntryDialog dialog(NameEntryTexts{QStringLiteral("New contact list"), QStringLiteral("List name"),
                                              QStringLiteral("Create & add"), QStringLiteral("newListDialog"),
                                              QStringLiteral("listNameField"), QStringLiteral("newListCancel"),
                                              QStringLiteral("newListConfirm"), false, QString()},
                               nullptr);
        const QString text = dialog.confirmButton()->text();
        QVERIFY(QKeySequence::mnemonic(text).isEmpty());
        QCOMPARE(QString(text).replace(QStringLiteral("&&"), QStringLiteral("&")), QStringLiteral("Create & add"));
    }

    // An example name stands in the empty field; without one the label does.
    void theFieldShowsItsHint() {
        NameEntryTexts texts;
        texts.fieldLabel = QStringLiteral("List name");
        NameEntryDialog plain(texts, nullptr);
        QCOMPARE(plain.nameField()->placeholderText(), QStringLiteral("List name"));
        texts.hint = QStringLiteral("e.g. In discussions");
        NameEntryDialog hinted(texts, nullptr);
        QCOMPARE(hinted.nameField()->placeholderText(), QStringLiteral("e.g. In discussions"));
    }
};

QTEST_MAIN(TstNameEntryDialog)
#include "tst_name_entry_dialog.moc"
