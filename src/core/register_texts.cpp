/*
 * Turns the company register's codes and capitalised names into text for readers. Filing
 * descriptions and company types go through one shared lookup, which tries a fixed table first and
 * spells the code out when the table has no entry; officer roles and company names follow
 * word-by-word rules of their own. Nothing is kept between calls except the tables and patterns,
 * which are built on first use and not changed afterwards.
 */
#include "core/register_texts.h"

#include <QHash>
#include <QRegularExpression>

namespace kelvanto {

namespace {

// Looks for the whole code, ignoring blanks around it but not case: " ltd " is found under "ltd",
// while "LTD" is not and, being no code either, stays "LTD". An empty code gives an empty text.
QString registerTextFrom(const QHash<QString, QString>& table, const QString& code) {
    const QString key = code.trimmed();
    if (const auto found = table.constFind(key); found != table.constEnd()) return *found;
    return spelledOutCode(key);
}

}  // namespace

QString spelledOutCode(const QString& code) {
    // A code is one or more runs of small letters and digits joined by single hyphens or
    // underscores. "new-code_2" passes; "New-code", "new code", "new--code", "-new" and empty text
    // do not.
    static const QRegularExpression codeForm(QStringLiteral("^[a-z0-9]+([-_][a-z0-9]+)*$"));
    if (!codeForm.match(code).hasMatch()) return code;
    QString shown = code;
    shown.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
    // The pattern demands at least one character, so index 0 exists here. A leading digit is left
    // unchanged by toUpper.
    shown[0] = shown[0].toUpper();
    return shown;
}

// Differs from spelledOutCode in giving every word a capital: "nominee-secretary" becomes "Nominee
// Secretary", not "Nominee secretary". Blanks around the role are ignored for the test, but text
// that fails it is returned with them.
QString officerRoleLabel(const QString& role) {
    const QString code = role.trimmed();
    static const QRegularExpression codeForm(QStringLiteral("^[a-z0-9]+([-_][a-z0-9]+)*$"));
    if (!codeForm.match(code).hasMatch()) return role;
    // The pattern has ruled out doubled and outer separators, so no part is empty and each has a
    // first letter to raise.
    QStringList words = code.split(QRegularExpression(QStringLiteral("[-_]")));
    for (QString& word : words)
        word = word == QLatin1String("llp") ? QStringLiteral("LLP") : word.left(1).toUpper() + word.mid(1);
    return words.join(QLatin1Char(' '));
}

// One small letter anywhere is taken as a sign that the name already has its intended case, so the
// rest works on names without any. That is why the table's keys are all in capitals. An empty name
// passes through and comes back empty.
QString readableCompanyName(const QString& name) {
    for (const QChar c : name)
        if (c.isLower()) return name;
    // Entries that map to themselves, such as "PLC" and "UK", are there to keep their capitals;
    // without them the general rule would give "Plc" and "Uk". Only whole words are matched, so
    // "COAST" is not touched by "CO".
    static const QHash<QString, QString> shortForms{
        {QStringLiteral("LTD"), QStringLiteral("Ltd")}, {QStringLiteral("PLC"), QStringLiteral("PLC")},
        {QStringLiteral("LLP"), QStringLiteral("LLP")}, {QStringLiteral("LP"), QStringLiteral("LP")},
        {QStringLiteral("UK"), QStringLiteral("UK")},   {QStringLiteral("CIC"), QStringLiteral("CIC")},
        {QStringLiteral("AND"), QStringLiteral("and")}, {QStringLiteral("OF"), QStringLiteral("of")},
        {QStringLiteral("THE"), QStringLiteral("The")}, {QStringLiteral("CO"), QStringLiteral("Co")}};
    QString out;
    out.reserve(name.size());
    qsizetype i = 0;
    while (i < name.size()) {
        // Digits, blanks and punctuation are copied one by one and end a word, so brackets and "&"
        // keep their places.
        if (!name[i].isLetter()) {
            out += name[i++];
            continue;
        }
        // An apostrophe belongs to the word, so "SMITH'S" becomes "Smith's"; as a word break it
        // would leave "Smith'S".
        qsizetype end = i;
        while (end < name.size() && (name[end].isLetter() || name[end] == QLatin1Char('\''))) ++end;
        const QString word = name.mid(i, end - i);
        // A short form that opens the name gets a capital: "THE HOUSE OF TEA LTD" gives "The House
        // of Tea Ltd", but "OF TEA LTD" gives "Of Tea Ltd". Words not in the table keep their
        // first letter and have the rest lowered, initials included: "ABC LTD" gives "Abc Ltd".
        if (const auto found = shortForms.constFind(word); found != shortForms.constEnd())
            out += out.isEmpty() ? found->at(0).toUpper() + found->mid(1) : *found;
        else
            out += word.left(1) + word.mid(1).toLower();
        // The word holds at least the letter at i, so the loop moves forward on each pass.
        i = end;
    }
    return out;
}

// Keys are complete descriptions, not prefixes, so each variant needs its own entry. An unlisted
// one is still readable: "accounts-with-accounts-type-interim" comes out as "Accounts with
// accounts type interim". A new key must be written as the register sends it, in small letters and
// without outer blanks, or the lookup will miss it.
QString filingDescriptionLabel(const QString& description) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("accounts-with-accounts-type-full"), QStringLiteral("Full accounts")},
        {QStringLiteral("accounts-with-accounts-type-small"), QStringLiteral("Small company accounts")},
        {QStringLiteral("accounts-with-accounts-type-medium"), QStringLiteral("Medium company accounts")},
        {QStringLiteral("accounts-with-accounts-type-group"), QStringLiteral("Group accounts")},
        {QStringLiteral("accounts-with-accounts-type-micro-entity"), QStringLiteral("Micro-entity accounts")},
        {QStringLiteral("accounts-with-accounts-type-dormant"), QStringLiteral("Dormant company accounts")},
        {QStringLiteral("accounts-with-accounts-type-total-exemption-full"),
         QStringLiteral("Total exemption full accounts")},
        {QStringLiteral("accounts-with-accounts-type-total-exemption-small"),
         QStringLiteral("Total exemption small company accounts")},
        {QStringLiteral("accounts-with-accounts-type-unaudited-abridged"),
         QStringLiteral("Unaudited abridged accounts")},
        {QStringLiteral("accounts-with-accounts-type-audit-exemption-subsidiary"),
         QStringLiteral("Audit exemption subsidiary accounts")},
        {QStringLiteral("confirmation-statement-with-no-updates"),
         QStringLiteral("Confirmation statement (no updates)")},
        {QStringLiteral("confirmation-statement-with-updates"),
         QStringLiteral("Confirmation statement with updates")},
        {QStringLiteral("incorporation-company"), QStringLiteral("Incorporation")},
        {QStringLiteral("change-registered-office-address-company-with-date-old-address-new-address"),
         QStringLiteral("Registered office address changed")},
        {QStringLiteral("capital-allotment-shares"), QStringLiteral("Shares allotted")},
        {QStringLiteral("appoint-person-director-company-with-name-date"),
         QStringLiteral("Director appointed")},
        {QStringLiteral("appoint-person-secretary-company-with-name-date"),
         QStringLiteral("Secretary appointed")},
        {QStringLiteral("termination-director-company-with-name-termination-date"),
         QStringLiteral("Director’s appointment ended")},
        {QStringLiteral("termination-secretary-company-with-name-termination-date"),
         QStringLiteral("Secretary’s appointment ended")},
        {QStringLiteral("change-person-director-company-with-change-date"),
         QStringLiteral("Director’s details changed")},
        {QStringLiteral("notification-of-a-person-with-significant-control"),
         QStringLiteral("Person with significant control notified")},
        {QStringLiteral("cessation-of-a-person-with-significant-control"),
         QStringLiteral("Person with significant control ceased")},
        {QStringLiteral("change-account-reference-date-company-previous-shortened"),
         QStringLiteral("Accounting reference date shortened")},
        {QStringLiteral("change-account-reference-date-company-previous-extended"),
         QStringLiteral("Accounting reference date extended")},
        {QStringLiteral("mortgage-create-with-deed-with-charge-number-charge-creation-date"),
         QStringLiteral("Charge registered")},
        {QStringLiteral("mortgage-satisfy-charge-full"), QStringLiteral("Charge satisfied")},
        {QStringLiteral("gazette-notice-compulsory"),
         QStringLiteral("Gazette notice: compulsory strike-off")},
        {QStringLiteral("gazette-notice-voluntary"), QStringLiteral("Gazette notice: voluntary strike-off")},
        {QStringLiteral("gazette-dissolved-compulsory"), QStringLiteral("Dissolved (compulsory strike-off)")},
        {QStringLiteral("gazette-dissolved-voluntary"), QStringLiteral("Dissolved (voluntary strike-off)")},
        {QStringLiteral("resolution"), QStringLiteral("Resolution")}};
    return registerTextFrom(labels, description);
}

// The table matters where spelling out would mislead or say too little: "ltd" would become "Ltd"
// and "oversea-company" "Oversea company". Longer codes that begin with another key, such as
// "private-unlimited-nsc" and "private-unlimited", do not clash, since the whole code is compared.
QString companyTypeLabel(const QString& type) {
    static const QHash<QString, QString> labels{
        {QStringLiteral("ltd"), QStringLiteral("Private limited company")},
        {QStringLiteral("plc"), QStringLiteral("Public limited company")},
        {QStringLiteral("llp"), QStringLiteral("Limited liability partnership")},
        {QStringLiteral("private-unlimited"), QStringLiteral("Private unlimited company")},
        {QStringLiteral("private-unlimited-nsc"),
         QStringLiteral("Private unlimited company without share capital")},
        {QStringLiteral("private-limited-guarant-nsc"),
         QStringLiteral("Private company limited by guarantee")},
        {QStringLiteral("private-limited-guarant-nsc-limited-exemption"),
         QStringLiteral("Private company limited by guarantee (exempt from ‘Limited’)")},
        {QStringLiteral("private-limited-shares-section-30-exemption"),
         QStringLiteral("Private limited company (exempt from ‘Limited’)")},
        {QStringLiteral("limited-partnership"), QStringLiteral("Limited partnership")},
        {QStringLiteral("scottish-partnership"), QStringLiteral("Scottish partnership")},
        {QStringLiteral("charitable-incorporated-organisation"),
         QStringLiteral("Charitable incorporated organisation")},
        {QStringLiteral("scottish-charitable-incorporated-organisation"),
         QStringLiteral("Scottish charitable incorporated organisation")},
        {QStringLiteral("registered-society-non-jurisdictional"), QStringLiteral("Registered society")},
        {QStringLiteral("industrial-and-provident-society"),
         QStringLiteral("Industrial and provident society")},
        {QStringLiteral("royal-charter"), QStringLiteral("Royal charter company")},
        {QStringLiteral("oversea-company"), QStringLiteral("Overseas company")},
        {QStringLiteral("uk-establishment"), QStringLiteral("UK establishment of an overseas company")},
        {QStringLiteral("european-public-limited-liability-company-se"),
         QStringLiteral("European public limited liability company (SE)")},
        {QStringLiteral("other"), QStringLiteral("Other")}};
    return registerTextFrom(labels, type);
}

}  // namespace kelvanto
