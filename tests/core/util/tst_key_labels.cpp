// The service's keys as words: known keys by their labels, unknown keys spelled out, and text that
// is no key left as it came.
#include "core/key_labels.h"

#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

// Runs emailEventLabel and campaignStatusLabel over tables of a key and the text to show for it.
// Both are held to the same three outcomes: a known key gives its fixed label, an unknown key has
// its separators turned to spaces and its first letter raised, and written text or an empty string
// comes back unchanged.
class TstKeyLabels : public QObject {
    Q_OBJECT

private slots:
    void emailEvents_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("open") << u"open"_s << u"Opened"_s;
        QTest::newRow("click") << u"click"_s << u"Clicked"_s;
        QTest::newRow("delivered") << u"delivered"_s << u"Delivered"_s;
        // The label shares nothing with the key, so known keys must be looked up before any
        // spelling out, which would give "Processed".
        QTest::newRow("processed") << u"processed"_s << u"Sent"_s;
        QTest::newRow("bounce") << u"bounce"_s << u"Bounced"_s;
        QTest::newRow("both spam spellings")
            << u"spam_report"_s << u"Reported as spam"_s;
        QTest::newRow("group unsubscribe") << u"group_unsubscribe"_s << u"Unsubscribed from a group"_s;
        // The spaces are dropped before the lookup; otherwise the key would match no label.
        QTest::newRow("padded key") << u" click "_s << u"Clicked"_s;
        QTest::newRow("unknown key spelled out") << u"machine_open"_s << u"Machine open"_s;
        QTest::newRow("written text kept") << u"Opened twice"_s << u"Opened twice"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void emailEvents() {
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QCOMPARE(emailEventLabel(key), shown);
    }

    void campaignStatuses_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("shown");
        QTest::newRow("triggered") << u"triggered"_s << u"Triggered"_s;
        QTest::newRow("draft") << u"draft"_s << u"Draft"_s;
        QTest::newRow("in progress") << u"in_progress"_s << u"In progress"_s;
        // Spelling this key out would give "Canceled", so it needs a label of its own to show the
        // double l.
        QTest::newRow("American spelling") << u"canceled"_s << u"Cancelled"_s;
        // A hyphen separates words just as the underscore does in "in_progress".
        QTest::newRow("unknown key spelled out") << u"on-hold"_s << u"On hold"_s;
        QTest::newRow("written text kept") << u"Sent (test)"_s << u"Sent (test)"_s;
        QTest::newRow("empty") << QString() << QString();
    }
    void campaignStatuses() {
        QFETCH(QString, key);
        QFETCH(QString, shown);
        QCOMPARE(campaignStatusLabel(key), shown);
    }
};

QTEST_GUILESS_MAIN(TstKeyLabels)
#include "tst_key_labels.moc"
