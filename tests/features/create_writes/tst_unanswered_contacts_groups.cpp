#include <QTest>
class TstUnansweredContactsGroups : public QObject {
    Q_OBJECT
};
QTEST_MAIN(TstUnansweredContactsGroups)
#include "tst_unanswered_contacts_groups.moc"
