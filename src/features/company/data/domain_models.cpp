/*
 * Writes domain findings and link previews as JSON, reads link previews back, and converts between
 * hosts and website addresses. LinkPreview has a single reader, reached from JSON or from a
 * QVariantMap, and failed() gives a preview that carries just the address and leaves ok false. The
 * DomainUtils functions work on text alone, and both give none for blank input.
 */
#include "features/company/data/domain_models.h"

#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/record_reading.h"

#include <QRegularExpression>

namespace kelvanto {

QJsonObject DomainResult::toJson() const {
    QJsonObject o;
    o.insert(S("domain"), domain);
    o.insert(S("confidence"), confidence);
    o.insert(S("organisation"), record::nullable(organisation));
    return o;
}

LinkPreview LinkPreview::fromJson(const QJsonObject& o) {
    LinkPreview p;
    const QJsonValue ok = o.value(S("ok"));
    // A missing flag or the text "true" leaves the preview not ok, while its other fields are
    // still read.
    p.ok = ok.isBool() && ok.toBool();
    p.url = json::optValueText(o.value(S("url"))).value_or(QString());
    p.title = json::optValueText(o.value(S("title")));
    p.description = json::optValueText(o.value(S("description")));
    p.image = json::optValueText(o.value(S("image")));
    p.siteName = json::optValueText(json::either(o, S("siteName"), S("site_name")));
    p.favicon = json::optValueText(o.value(S("favicon")));
    return p;
}

LinkPreview LinkPreview::fromMap(const QVariantMap& m) {
    return fromJson(record::toJsonObject(m));
}

LinkPreview LinkPreview::failed(const QString& url) {
    LinkPreview p;
    p.url = url;
    return p;
}

QJsonObject LinkPreview::toJson() const {
    QJsonObject o;
    o.insert(S("ok"), ok);
    o.insert(S("url"), url);
    o.insert(S("title"), record::nullable(title));
    o.insert(S("description"), record::nullable(description));
    o.insert(S("image"), record::nullable(image));
    o.insert(S("siteName"), record::nullable(siteName));
    o.insert(S("favicon"), record::nullable(favicon));
    return o;
}

QVariantMap LinkPreview::toMap() const {
    return toJson().toVariantMap();
}

namespace DomainUtils {

std::optional<QString> bareHost(const std::optional<QString>& value) {
    QString v = value.value_or(QString()).trimmed();
    if (v.isEmpty()) return std::nullopt;
    static const QRegularExpression scheme(S("^https?://"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression www(S("^www\\."), QRegularExpression::CaseInsensitiveOption);
    v.remove(scheme);
    v.remove(www);
    const qsizetype slash = v.indexOf(QLatin1Char('/'));
    if (slash >= 0) v.truncate(slash);
    if (v.isEmpty()) return std::nullopt;
    return v;
}

std::optional<QString> toWebsiteUrl(const std::optional<QString>& value) {
    const QString v = value.value_or(QString()).trimmed();
    if (v.isEmpty()) return std::nullopt;
    if (v.startsWith(S("http://")) || v.startsWith(S("https://"))) return v;
    return S("https://") + v;
}

}  // namespace DomainUtils

}  // namespace kelvanto
