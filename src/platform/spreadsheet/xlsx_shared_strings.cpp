#include "platform/spreadsheet/xlsx_shared_strings.h"

#include "platform/spreadsheet/held_rows.h"
#include "platform/spreadsheet/xlsx_values.h"

#include <algorithm>
#include <string_view>

namespace kelvanto::xlsx {

void readSharedStrings(Package& package, const QString& path, QStringList& strings, qint64& heldBytes) {
    package.scanPart(path, [&](XmlScanner& xml) {
        std::string scratch;
        for (;;) {
            const auto t = xml.next();
            if (t == XmlScanner::Token::endDocument) break;
            if (t != XmlScanner::Token::startElement) continue;
            if (xml.name() == "si") {
                readStringItem(xml, scratch);
                strings.append(xlsx_values::itemText(scratch));
                heldBytes += HeldRows::kListPlace + HeldRows::textBytes(strings.last().size());
                if (heldBytes > package.limits().maxHeldBytes)
                    throw tooLarge(QStringLiteral("its texts would take more than %1 of memory")
                                       .arg(HeldRows::sizeText(package.limits().maxHeldBytes)));
            } else if (xml.name() == "sst") {
                int count = 0;
                if (xlsx_values::parseInt(xml.attribute("uniqueCount").value_or(std::string_view()), count) &&
                    count > 0)
                    strings.reserve(std::min<qsizetype>(count, 1 << 22));
            }
        }
    });
}

}  // namespace kelvanto::xlsx
