/*
 * Turns the text of a location into a path and query items and writes it back in one form. Parsing
 * cuts the text at its marks and hands the path to the constructor, which normalises it. The path
 * is stored encoded and the query decoded, so the query is encoded only when it is written.
 */
#include "kit/location.h"

#include "kit/url_encoding.h"

namespace vellutara::kit {

namespace {

// Splits before decoding, so an encoded slash never becomes a separator. Decoding before encoding
// keeps "a%20b" from turning into "a%2520b". "//a/b/" gives "/a/b", and an empty path gives "/".
QString normalisedPath(QStringView path) {
    QStringList segments;
    for (QStringView segment : path.split(u'/', Qt::SkipEmptyParts)) {
        segments << percentEncoded(percentDecoded(segment));
    }
    return u'/' + segments.join(u'/');
}

}  // namespace

Location::Location(QStringView path, QList<QueryItem> query)
    : path_(normalisedPath(path)), query_(std::move(query)) {}

Location Location::parse(QStringView text) {
    // The fragment is cut first because a "?" after "#" belongs to it: "/a#b?c" has no query.
    const qsizetype fragment = text.indexOf(u'#');
    if (fragment >= 0) text = text.left(fragment);
    const qsizetype mark = text.indexOf(u'?');
    Location location(mark >= 0 ? text.left(mark) : text);
    if (mark < 0) return location;
    for (QStringView item : text.mid(mark + 1).split(u'&', Qt::SkipEmptyParts)) {
        // Only the first "=" divides, so "a=b=c" gives the key "a" and the value "b=c".
        const qsizetype equals = item.indexOf(u'=');
        const QStringView key = equals >= 0 ? item.left(equals) : item;
        const QStringView value = equals >= 0 ? item.mid(equals + 1) : QStringView();
        location.query_.append({percentDecoded(key), percentDecoded(value)});
    }
    return location;
}

QStringList Location::segments() const {
    QStringList decoded;
    for (QStringView segment : QStringView(path_).split(u'/', Qt::SkipEmptyParts)) {
        decoded << percentDecoded(segment);
    }
    return decoded;
}

std::optional<QString> Location::queryValue(QStringView key) const {
    for (const QueryItem& item : query_) {
        if (item.first == key) return item.second;
    }
    return std::nullopt;
}

QString Location::queryString() const {
    QStringList items;
    items.reserve(query_.size());
    for (const QueryItem& item : query_) {
        items << percentEncoded(item.first) + u'=' + percentEncoded(item.second);
    }
    return items.join(u'&');
}

QString Location::toString() const {
    return query_.isEmpty() ? path_ : path_ + u'?' + queryString();
}

}  // namespace vellutara::kit
