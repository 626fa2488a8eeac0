/*
 * Hands out the eight boxes of the local store through one table of raw pointers shared by the
 * whole process. openAll() fills the table from a store, and each accessor reads its slot through
 * at(). The pointers own nothing, so the store has to outlive every use of them, and openAll() has
 * to come before the first accessor call.
 */
#include "core/cache/hive_boxes.h"

#include <array>

namespace kelvanto {

namespace {
std::array<Box*, 8> g_boxes{};
// The values index both the table and names(), so both lists must keep the same order:
// kImportResults is 4, and names()[4] is "import_results".
enum Index { kWatchlist, kCompanies, kDocuments, kParsedAccounts, kImportResults, kGroups, kHunterContacts, kLinkPreviews };

Box& at(Index i) {
    Q_ASSERT_X(g_boxes[i], "HiveBoxes", "used before HiveBoxes::openAll()");
    // Q_ASSERT_X vanishes in builds without assertions; there this throw stops a null pointer from
    // being dereferenced.
    if (!g_boxes[i]) throw BoxStoreError("The local store is not open.");
    return *g_boxes[i];
}
}  // namespace

const QStringList& HiveBoxes::names() {
    static const QStringList n = {
        QStringLiteral("watchlist"),      QStringLiteral("companies"), QStringLiteral("documents"),
        QStringLiteral("parsed_accounts"), QStringLiteral("import_results"), QStringLiteral("groups"),
        QStringLiteral("hunter_contacts"), QStringLiteral("link_previews")};
    return n;
}

void HiveBoxes::openAll(BoxStore& store) {
    // Filled aside and copied over at the end: if one open() throws, the table keeps what it held
    // before.
    std::array<Box*, 8> opened{};
    // The import's rows are kept decoded by their repository: the box leaves them in its file.
    for (int i = 0; i < 8; ++i)
        opened[i] = &store.open(names()[i], i == kImportResults ? BoxValues::onFile : BoxValues::inMemory);
    g_boxes = opened;
}

// The slots are set and cleared together, so the first one answers for all.
bool HiveBoxes::isOpen() { return g_boxes[0] != nullptr; }
void HiveBoxes::reset() { g_boxes = {}; }

Box& HiveBoxes::watchlistBox() { return at(kWatchlist); }
Box& HiveBoxes::companiesBox() { return at(kCompanies); }
Box& HiveBoxes::documentsBox() { return at(kDocuments); }
Box& HiveBoxes::parsedAccountsBox() { return at(kParsedAccounts); }
Box& HiveBoxes::importResultsBox() { return at(kImportResults); }
Box& HiveBoxes::groupsBox() { return at(kGroups); }
Box& HiveBoxes::hunterContactsBox() { return at(kHunterContacts); }
Box& HiveBoxes::linkPreviewsBox() { return at(kLinkPreviews); }

QVariantMap asStringKeyedMap(const QVariant& stored) {
    if (stored.typeId() == QMetaType::QVariantMap) return stored.toMap();
    if (stored.typeId() == QMetaType::QVariantHash) {
        QVariantMap out;
        const QVariantHash h = stored.toHash();
        for (auto it = h.begin(); it != h.end(); ++it) out.insert(it.key(), it.value());
        return out;
    }
    // CBOR maps with non-text keys come back as QVariantMap already; anything else is no map.
    return {};
}

}  // namespace kelvanto
