#pragma once

// The shared strings of an xlsx workbook, and the reading of a string item, which a sheet's inline
// strings use too. Internal to XlsxReader.

#include "platform/spreadsheet/xlsx_package.h"
#include "platform/spreadsheet/xml_scanner.h"

#include <QStringList>

#include <string>

namespace kelvanto::xlsx {

// The text of a string item (<si> or <is>) into `out` as UTF-8: every <t>, runs included,
// phonetic hints left out. Reads up to the end of the current element. Inline: it runs for every
// string item and every inline string cell.
inline void readStringItem(XmlScanner& xml, std::string& out) {
    out.clear();
    int depth = 1;
    int phoneticDepth = 0;
    while (depth > 0) {
        switch (xml.next()) {
            case XmlScanner::Token::startElement:
                if (phoneticDepth == 0 && xml.name() == "t") {
                    xml.appendElementText(out);
                } else {
                    ++depth;
                    if (phoneticDepth == 0 && xml.name() == "rPh") phoneticDepth = depth;
                }
                break;
            case XmlScanner::Token::endElement:
                if (depth == phoneticDepth) phoneticDepth = 0;
                --depth;
                break;
            case XmlScanner::Token::endDocument:
                throw damaged();
            case XmlScanner::Token::text:
                break;
        }
    }
}

// Appends the texts of the shared strings part at `path` to `strings`, and what they take in
// memory (as HeldRows counts it) to `heldBytes`; throws once that passes the limit.
void readSharedStrings(Package& package, const QString& path, QStringList& strings, qint64& heldBytes);

}  // namespace kelvanto::xlsx
