/*
 * Turns a source key into display text in three steps: a fixed label, else a spelled-out key, else
 * the trimmed text unchanged.
 */
#include "core/source_labels.h"

#include <QHash>
#include <QRegularExpression>

namespace kelvanto {

QString sourceLabel(const QString& source) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("inbound-email"), QStringLiteral("Inbound email")},
        {QStringLiteral("mailshot-click"), QStringLiteral("Mailshot click")},
        {QStringLiteral("mailshot-open"), QStringLiteral("Mailshot open")},
        {QStringLiteral("enquiry"), QStringLiteral("Website enquiry")},
        {QStringLiteral("import"), QStringLiteral("Imported")},
        {QStringLiteral("manual"), QStringLiteral("Added manually")},
        {QStringLiteral("watchlist"), QStringLiteral("Watch list")},
        {QStringLiteral("pipedrive import"), QStringLiteral("Imported from Pipedrive")}};
    const QString key = source.trimmed();
    // Tested before the key pattern, so "enquiry" gives "Website enquiry" and not just "Enquiry".
    // The match is case-sensitive.
    if (const auto found = labels.constFind(key); found != labels.constEnd()) return *found;
    static const QRegularExpression keyForm(QStringLiteral("^[a-z0-9]+([-_ ][a-z0-9]+)*$"));
    // The pattern needs at least one character, so a blank source returns here and shown[0] below
    // has a character to change. "a--b" also stays as written.
    if (!keyForm.match(key).hasMatch()) return key;
    QString shown = key;
    shown.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    shown[0] = shown[0].toUpper();
    return shown;
}

}  // namespace kelvanto
