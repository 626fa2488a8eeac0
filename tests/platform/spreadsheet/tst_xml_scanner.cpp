/*
 * Feeds XML to XmlScanner through a callback that hands out a set number of bytes at a time, and
 * checks the tokens, attributes and refusals that come out. Most tests repeat a document at
 * several chunk sizes, because the result must not depend on where the input happens to be cut. A
 * scan is a loop over next() until endDocument; text, name and attribute describe the token just
 * returned, while appendElementText and skipElement run on to the end of the current element. Bad
 * markup throws XmlScanError, possibly only at the very end of the input.
 */
#include "platform/spreadsheet/xml_scanner.h"

#include <QStringEncoder>
#include <QTest>

#include <cstring>

using namespace kelvanto;

namespace {

// A scanner over `xml`, served `chunk` bytes at a time so every token is also met cut in two.
XmlScanner scannerOver(const QByteArray& xml, qsizetype chunk) {
    // The lambda keeps its own copy of the bytes and its position, so the scanner can outlive the
    // arguments. It is mutable because each call moves the position on.
    return XmlScanner([xml, chunk, at = qsizetype(0)](char* into, qsizetype max) mutable -> qsizetype {
        // Never more than the scanner has room for or than is left. Once the bytes are used up
        // this gives 0, which tells the scanner that the input has ended.
        const qsizetype n = std::min({chunk, max, xml.size() - at});
        std::memcpy(into, xml.constData() + at, std::size_t(n));
        at += n;
        return n;
    });
}

// The tokens of a whole document: "<name>", "</name>", and text in quotes (runs joined).
QString trace(const QByteArray& xml, qsizetype chunk) {
    XmlScanner scanner = scannerOver(xml, chunk);
    QString out;
    bool inText = false;
    for (;;) {
        const auto t = scanner.next();
        // Text may arrive in several tokens, depending on the chunks and on comments or CDATA
        // within it. Joining the runs under one pair of quotes makes the trace the same for all
        // chunk sizes.
        if (t == XmlScanner::Token::text) {
            if (!inText) out += QLatin1Char('"');
            out += QString::fromUtf8(scanner.text().data(), qsizetype(scanner.text().size()));
            inText = true;
            continue;
        }
        // A tag or the end of the document closes the quotes of the text before it.
        if (inText) out += QLatin1Char('"');
        inText = false;
        if (t == XmlScanner::Token::endDocument) return out;
        const QString name = QString::fromUtf8(scanner.name().data(), qsizetype(scanner.name().size()));
        out += (t == XmlScanner::Token::startElement ? QStringLiteral("<") : QStringLiteral("</")) + name +
               QLatin1Char('>');
    }
}

// One byte at a time cuts between all bytes, two and seven cut at shifting places, and the last
// takes a short document whole.
const qsizetype kChunks[] = {1, 2, 7, 1 << 20};

}  // namespace

// The scanner that reads worksheet and shared-string markup.
class TestXmlScanner : public QObject {
    Q_OBJECT
private slots:
    void wellFormedMarkup_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("expected");
        // A self-closing element gives a start and an end token, like an empty pair of tags.
        QTest::newRow("elements and text")
            << QByteArray("<a><b>x</b><c/></a>") << QStringLiteral("<a><b>\"x\"</b><c></c></a>");
        QTest::newRow("declaration, comments, instructions and blanks outside the root")
            << QByteArray(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<!-- c -->\n"
                   "<a>1</a>\n<?pi x?>\n<!-- end -->\n")
            << QStringLiteral("<a>\"1\"</a>");
        QTest::newRow("predefined entities")
            << QByteArray("<a>&amp;&lt;&gt;&quot;&apos;</a>") << QStringLiteral("<a>\"&<>\"'\"</a>");
        // 65 and hexadecimal 42 are A and B. The placeholder is replaced by a reference to
        // U+10FFFF, the last code point there is, so the upper limit is shown to be allowed.
        QTest::newRow("character references")
            << QByteArray("<a>&#65;&#x42;&#X;</a>").replace("&#X;", "&#x10FFFF;")
            << QStringLiteral("<a>\"AB") + QString::fromUcs4(U"\U0010FFFF", 1) + QStringLiteral("\"</a>");
        // The first five characters become an ampersand and the rest is plain text. Expanding the
        // result again would wrongly leave a bare ampersand.
        QTest::newRow("references do not nest")
            << QByteArray("<a>&amp;amp;</a>") << QStringLiteral("<a>\"&amp;\"</a>");
        // CDATA can't contain its own end mark, so the mark is split over two sections: the first
        // ends in two brackets, the second holds the ">". Joined they read as the mark.
        QTest::newRow("CDATA taken as written") << QByteArray("<a><![CDATA[<b>&amp;]]]]><![CDATA[>]]></a>")
                                                << QStringLiteral("<a>\"<b>&amp;]]>\"</a>");
        QTest::newRow("comment and instruction inside text")
            << QByteArray("<a>1<!-- two -->3<?x y?>4</a>") << QStringLiteral("<a>\"134\"</a>");
        // CR LF becomes one newline and so does a lone CR, even when a chunk ends between the two.
        // A carriage return written as a reference is meant as such and stays.
        QTest::newRow("line ends made newlines")
            << QByteArray("<a>1\r\n2\r3\n4&#13;5</a>") << QStringLiteral("<a>\"1\n2\n3\n4\r5\"</a>");
        // The prefix is declared on the very tag that uses it, so the scanner has to see all
        // attributes before it can judge the element's name.
        QTest::newRow("prefixes give local names")
            << QByteArray("<x:a xmlns:x=\"urn:x\"><x:b/><c xmlns:y=\"urn:y\"><y:d/></c></x:a>")
            << QStringLiteral("<a><b></b><c><d></d></c></a>");
        QTest::newRow("UTF-8 text and byte-order mark")
            << QByteArray("\xEF\xBB\xBF<a>caf\xC3\xA9 \xE2\x82\xAC</a>")
            << QStringLiteral("<a>\"caf\u00e9 \u20ac\"</a>");
        // fromRawData doesn't copy, which works because the literal lives as long as the program.
        // The length is in 16-bit units, hence the doubling, and the mark at the start tells the
        // byte order.
        QTest::newRow("UTF-16 with its declaration")
            << QByteArray::fromRawData(
                   reinterpret_cast<const char*>(
                       u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00a3</a>"),
                   qsizetype(std::char_traits<char16_t>::length(
                       u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?><a>\u00a3</a>")) *
                       2)
            << QStringLiteral("<a>\"\u00a3\"</a>");
        // The byte A3 alone is not valid UTF-8, so this reads only if the declared encoding is
        // followed.
        QTest::newRow("Latin-1 by its declaration")
            << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xA3</a>")
            << QStringLiteral("<a>\"\u00a3\"</a>");
    }
    void wellFormedMarkup() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, expected);
        for (const qsizetype chunk : kChunks) QCOMPARE(trace(xml, chunk), expected);
    }

    void attributes_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("expected");  // null: absent
        // One tag serves all the rows, so each attribute is also found among neighbours of other
        // forms.
        const QByteArray tag(
            "<c t='s' s = \"3\"\n r=\"B&#50;\" v=\"a&amp;b&lt;&quot;'\" q='\"&apos;'"
            " w=\"1\t2\n3\r\n4&#10;5\" x:r=\"other\" xmlns:x=\"urn:x\"/>");
        QTest::newRow("single quotes") << tag << QByteArray("t") << QStringLiteral("s");
        QTest::newRow("blanks around =") << tag << QByteArray("s") << QStringLiteral("3");
        // Character 50 is the digit 2, giving B2. The attribute x:r must not be taken for this
        // one.
        QTest::newRow("reference inside") << tag << QByteArray("r") << QStringLiteral("B2");
        QTest::newRow("entities") << tag << QByteArray("v") << QStringLiteral("a&b<\"'");
        QTest::newRow("quote of the other kind") << tag << QByteArray("q") << QStringLiteral("\"'");
        // Tab, newline and CR LF each turn into one blank, but the newline written as a reference
        // is kept.
        QTest::newRow("white space made blanks") << tag << QByteArray("w") << QStringLiteral("1 2 3 4\n5");
        // Attributes are found by the name as written, prefix included, unlike elements, which
        // give their local name.
        QTest::newRow("prefixed name as written") << tag << QByteArray("x:r") << QStringLiteral("other");
        // A null string stands for an attribute that isn't there, which is not the same as one
        // with an empty value.
        QTest::newRow("absent") << tag << QByteArray("missing") << QString();
    }
    void attributes() {
        QFETCH(QByteArray, xml);
        QFETCH(QByteArray, name);
        QFETCH(QString, expected);
        for (const qsizetype chunk : kChunks) {
            XmlScanner scanner = scannerOver(xml, chunk);
            QCOMPARE(scanner.next(), XmlScanner::Token::startElement);
            // The attributes belong to the start tag just returned, so they are asked for before
            // next() is called again.
            const auto value =
                scanner.attribute(std::string_view(name.constData(), std::size_t(name.size())));
            QCOMPARE(value.has_value(), !expected.isNull());
            if (value) QCOMPARE(QString::fromUtf8(value->data(), qsizetype(value->size())), expected);
        }
    }

    void malformedMarkupIsRefused_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("only blanks") << QByteArray("  \n");
        QTest::newRow("cut in a tag") << QByteArray("<a><b x=\"1");
        QTest::newRow("cut in text") << QByteArray("<a>text");
        QTest::newRow("root never closed") << QByteArray("<a><b/>");
        QTest::newRow("mismatched end") << QByteArray("<a><b></a></b>");
        QTest::newRow("end without start") << QByteArray("<a></a></a>");
        // Both prefixes stand for the same namespace, yet the end tag must repeat the start tag's
        // name as it was written.
        QTest::newRow("prefix differs in end") << QByteArray("<x:a xmlns:x=\"u\" xmlns:y=\"u\"></y:a>");
        QTest::newRow("second root") << QByteArray("<a/><b/>");
        QTest::newRow("text outside root") << QByteArray("<a/>x");
        QTest::newRow("unknown entity") << QByteArray("<a>&nbsp;</a>");
        QTest::newRow("bare ampersand") << QByteArray("<a>a & b</a>");
        QTest::newRow("unterminated reference") << QByteArray("<a>&amp</a>");
        QTest::newRow("reference to NUL") << QByteArray("<a>&#0;</a>");
        QTest::newRow("reference to a surrogate") << QByteArray("<a>&#xD800;</a>");
        // One past U+10FFFF, the highest code point, which the well-formed cases accept.
        QTest::newRow("reference past Unicode") << QByteArray("<a>&#x110000;</a>");
        QTest::newRow("empty character reference") << QByteArray("<a>&#;</a>");
        QTest::newRow("control character") << QByteArray("<a>\x01</a>");
        QTest::newRow("]]> in text") << QByteArray("<a>]]></a>");
        QTest::newRow("undeclared element prefix") << QByteArray("<x:a/>");
        QTest::newRow("undeclared attribute prefix") << QByteArray("<a y:b=\"1\"/>");
        // A declaration holds for its own element and what is inside it. Once b has ended, x means
        // nothing to its sibling.
        QTest::newRow("prefix out of scope") << QByteArray("<a><b xmlns:x=\"u\"/><x:c/></a>");
        QTest::newRow("duplicate attribute") << QByteArray("<a b=\"1\" b='2'/>");
        QTest::newRow("unquoted attribute") << QByteArray("<a b=1/>");
        QTest::newRow("attribute without value") << QByteArray("<a b/>");
        QTest::newRow("attributes run together") << QByteArray("<a b=\"1\"c=\"2\"/>");
        QTest::newRow("< in attribute") << QByteArray("<a b=\"<\"/>");
        QTest::newRow("name starting with a digit") << QByteArray("<1a/>");
        QTest::newRow("two colons") << QByteArray("<a:b:c xmlns:a=\"u\"/>");
        // Refused at the document type itself, so no entity declared there can ever be expanded.
        QTest::newRow("document type") << QByteArray("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>");
        QTest::newRow("CDATA outside root") << QByteArray("<![CDATA[x]]><a/>");
        QTest::newRow("unclosed CDATA") << QByteArray("<a><![CDATA[x</a>");
        QTest::newRow("unclosed comment") << QByteArray("<a><!-- x</a>");
        QTest::newRow("unclosed instruction") << QByteArray("<a><?x </a>");
        QTest::newRow("declaration not first") << QByteArray(" <?xml version=\"1.0\"?><a/>");
        QTest::newRow("second declaration") << QByteArray("<a><?xml version=\"1.0\"?></a>");
        QTest::newRow("unsupported encoding")
            << QByteArray("<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?><a/>");
        // The bytes are plainly single-byte text, so the declaration contradicts what has already
        // been read.
        QTest::newRow("UTF-16 declared on UTF-8")
            << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-16\"?><a/>");
        QTest::newRow("slash without >") << QByteArray("<a/ >");
        // C3 starts a two-byte character, but the bracket can't continue one.
        QTest::newRow("invalid UTF-8") << QByteArray("<a>\xC3(</a>");
        // These two bytes spell a slash, 2F, in a longer form than needed, which UTF-8 forbids.
        QTest::newRow("overlong UTF-8") << QByteArray("<a>\xC0\xAF</a>");
        // These bytes would decode to U+D800, half of a surrogate pair and no character by itself.
        QTest::newRow("UTF-8 surrogate") << QByteArray("<a>\xED\xA0\x80</a>");
        // The root is already closed, and the input stops after two bytes of a three-byte
        // character. The leftover bytes have to be noticed when the source runs dry.
        QTest::newRow("part ends inside a character") << QByteArray("<a/>\xE2\x82");
        QTest::newRow("declaration without version") << QByteArray("<?xml encoding=\"UTF-8\"?><a/>");
        QTest::newRow("declaration of another version") << QByteArray("<?xml version=\"2.0\"?><a/>");
        // The parts of a declaration have a fixed order: version, encoding, standalone.
        QTest::newRow("declaration out of order")
            << QByteArray("<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>");
        QTest::newRow("declaration with a stray word") << QByteArray("<?xml version=\"1.0\" foo=\"1\"?><a/>");
        QTest::newRow("standalone neither yes nor no")
            << QByteArray("<?xml version=\"1.0\" standalone=\"1\"?><a/>");
        QTest::newRow("instruction target not a name") << QByteArray("<a><?tr#ng x?></a>");
    }
    void malformedMarkupIsRefused() {
        QFETCH(QByteArray, xml);
        for (const qsizetype chunk : kChunks) {
            bool refused = false;
            try {
                // Construction is inside the try as well, so a refusal counts wherever it comes.
                // Only XmlScanError will do; another exception fails the test.
                XmlScanner scanner = scannerOver(xml, chunk);
                // The scan has to run to the end, since a root left open, for one, can't be known
                // before then.
                while (scanner.next() != XmlScanner::Token::endDocument) {
                }
            } catch (const XmlScanError&) {
                refused = true;
            }
            QVERIFY2(refused, qPrintable(QStringLiteral("accepted with chunks of %1").arg(chunk)));
        }
    }

    void elementTextAndSkipping() {
        XmlScanner scanner = scannerOver("<r><v>1<i>2</i>3</v><f><g>x</g></f><e/></r>", 3);
        QCOMPARE(scanner.next(), XmlScanner::Token::startElement);
        QCOMPARE(scanner.next(), XmlScanner::Token::startElement);
        std::string text;
        // The scanner stands on v. This gathers the text of the nested element too, 1, 2 and 3,
        // and moves past the end tag of v, so the next token is the start of f.
        scanner.appendElementText(text);
        QCOMPARE(text, std::string("123"));
        QCOMPARE(scanner.next(), XmlScanner::Token::startElement);
        // Passes over everything in f, its end tag included, so that g and its text are never
        // seen.
        scanner.skipElement();
        QCOMPARE(scanner.next(), XmlScanner::Token::startElement);
        QCOMPARE(scanner.name(), std::string_view("e"));
        scanner.appendElementText(text);  // a self-closing element has no text
        QCOMPARE(text, std::string("123"));
        // The call above already took the end token of e, so what follows is the end of r.
        QCOMPARE(scanner.next(), XmlScanner::Token::endElement);
        QCOMPARE(scanner.name(), std::string_view("r"));
        QCOMPARE(scanner.next(), XmlScanner::Token::endDocument);
    }

    void longTokensSpanManyChunks() {
        // A text and an attribute far longer than the scanner's first buffer.
        const QByteArray longText(1 << 20, 'x');
        // The start tag can't be returned until its closing bracket is read, so the scanner has to
        // hold a megabyte of attribute at once.
        const QByteArray xml = "<a v=\"" + longText + "\">" + longText + "&amp;</a>";
        // 4093 is no power of two, so the cuts fall at ever different places in buffers of a round
        // size.
        XmlScanner scanner = scannerOver(xml, 4093);
        QCOMPARE(scanner.next(), XmlScanner::Token::startElement);
        QCOMPARE(scanner.attribute("v")->size(), std::size_t(longText.size()));
        std::string text;
        scanner.appendElementText(text);
        // The reference adds a single character to the 1,048,576 of the text.
        QCOMPARE(text.size(), std::size_t(longText.size() + 1));
        QCOMPARE(text.back(), '&');
        QCOMPARE(scanner.next(), XmlScanner::Token::endDocument);
    }

    void attributeCount_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<bool>("accepted");
        // Names the attributes n0, n1 and so on. With duplicateOf set, the last takes that number
        // instead: tag(100, 0) ends with a second n0 and tag(100, 98) with a second n98.
        const auto tag = [](int count, int duplicateOf = -1) -> QByteArray {
            QByteArray xml("<a");
            for (int i = 0; i < count; ++i)
                xml +=
                    " n" + QByteArray::number(i == count - 1 && duplicateOf >= 0 ? duplicateOf : i) + "=\"\"";
            return xml + "/>";
        };
        // The limit itself is still accepted and one more is not, so the pair fixes the exact
        // bound.
        QTest::newRow("as many as a tag may have") << tag(XmlScanner::kMaxAttributes) << true;
        QTest::newRow("one more than a tag may have") << tag(XmlScanner::kMaxAttributes + 1) << false;
        // A repeat must be found however far apart the two stand, at the full distance here and
        // side by side in the next row.
        QTest::newRow("many attributes, the last repeating the first") << tag(100, 0) << false;
        QTest::newRow("many attributes, the last repeating its neighbour") << tag(100, 98) << false;
    }
    void attributeCount() {
        QFETCH(QByteArray, xml);
        QFETCH(bool, accepted);
        for (const qsizetype chunk : kChunks) {
            bool refused = false;
            try {
                XmlScanner scanner = scannerOver(xml, chunk);
                while (scanner.next() != XmlScanner::Token::endDocument) {
                }
            } catch (const XmlScanError&) {
                refused = true;
            }
            // Works both ways: a tag within the bounds must scan to the end, and one beyond them
            // must throw.
            QCOMPARE(refused, !accepted);
        }
    }

    // Text longer than the scanner's buffers, in the encodings it turns into UTF-8 as it reads.
    void longTextInOtherEncodings_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("text");
        QString text;
        // The size counts UTF-16 units, and a step can add two. Past 299,990 only single letters
        // are added, so the text ends at exactly 300,000.
        for (int i = 0; text.size() < 300'000; ++i)  // two- to four-byte characters among ASCII
            text += text.size() > 299'990 ? QStringLiteral("x")
                    : i % 7 == 0          ? QStringLiteral("\u00e9\u20ac")
                    : i % 11 == 0         ? QStringLiteral("\U0001F600")
                                          : QStringLiteral("x");
        const QString document = QStringLiteral("<a>") + text + QStringLiteral("</a>");
        // The byte-order mark is what lets the scanner tell the two UTF-16 forms apart, as these
        // documents have no declaration.
        QStringEncoder little(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QStringEncoder big(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
        // The encoder's result is a lazy object; making a QByteArray of it runs the conversion.
        QTest::newRow("UTF-16 LE") << QByteArray(little(document)) << text;
        QTest::newRow("UTF-16 BE") << QByteArray(big(document)) << text;
        QString latin(300'000, QChar(0xA3));
        // Every third character becomes an x. The 200,000 pound signs left take two bytes each in
        // UTF-8, so 300,000 bytes of input grow to 500,000 when converted.
        for (qsizetype i = 0; i < latin.size(); i += 3) latin[i] = QLatin1Char('x');
        const QByteArray latinDocument =
            "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>" + latin.toLatin1() + "</a>";
        QTest::newRow("Latin-1") << latinDocument << latin;
    }
    void longTextInOtherEncodings() {
        QFETCH(QByteArray, xml);
        QFETCH(QString, text);
        // The odd size cuts UTF-16 units in half, so a spare byte must be carried to the next
        // read. The large one offers more than the whole document, about 600,000 bytes in UTF-16.
        for (const qsizetype chunk : {qsizetype(4093), qsizetype(1) << 20}) {
            XmlScanner scanner = scannerOver(xml, chunk);
            QCOMPARE(scanner.next(), XmlScanner::Token::startElement);
            std::string read;
            scanner.appendElementText(read);
            QCOMPARE(QString::fromStdString(read), text);
            QCOMPARE(scanner.next(), XmlScanner::Token::endDocument);
        }
    }

    void sourceFailureStopsTheScan() {
        // Nothing is read during construction, which is outside the check below; the source is
        // first called from next(), and its exception has to come out there and not be taken for
        // the end of the input.
        XmlScanner scanner([](char*, qsizetype) -> qsizetype { throw std::runtime_error("read failed"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, scanner.next());
    }
};

QTEST_GUILESS_MAIN(TestXmlScanner)
#include "tst_xml_scanner.moc"
