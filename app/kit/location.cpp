#include "kit/location.h"

#include <QUrl>

namespace vellutara::kit {

namespace {

// What a path segment may hold unencoded besides the unreserved characters (RFC 3986 pchar).
const QByteArray kSegmentSafe = QByteArrayLiteral("!$&'()*+,;=:@");

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return -1;
}

QString normalisedPath(QStringView path) {
    QStringList segments;
    for (QStringView segment : path.split(u'/', Qt::SkipEmptyParts)) {
        const QString decoded = Location::decodeComponent(segment);
        segments << QString::fromLatin1(QUrl::toPercentEncoding(decoded, kSegmentSafe));
    }
    return u'/' + segments.join(u'/');
}

}  // namespace

Location::Location(QStringView path, QList<QueryItem> query)
    : path_(normalisedPath(path)), query_(std::move(query)) {}

Location Location::parse(QStringView text) {
    const qsizetype fragment = text.indexOf(u'#');
    if (fragment >= 0) text = text.left(fragment);
    const qsizetype mark = text.indexOf(u'?');
    Location location(mark >= 0 ? text.left(mark) : text);
    if (mark < 0) return location;
    for (QStringView item : text.mid(mark + 1).split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = item.indexOf(u'=');
        const QStringView key = equals >= 0 ? item.left(equals) : item;
        const QStringView value = equals >= 0 ? item.mid(equals + 1) : QStringView();
        location.query_.append({decodeComponent(key), decodeComponent(value)});
    }
    return location;
}

QStringList Location::segments() const {
    QStringList decoded;
    for (QStringView segment : QStringView(path_).split(u'/', Qt::SkipEmptyParts)) {
        decoded << decodeComponent(segment);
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
        items << encodeComponent(item.first) + u'=' + encodeComponent(item.second);
    }
    return items.join(u'&');
}

QString Location::toString() const {
    return query_.isEmpty() ? path_ : path_ + u'?' + queryString();
}

QString Location::encodeComponent(QStringView text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text.toString()));
}

QString Location::decodeComponent(QStringView text) {
    if (!text.contains(u'%')) return text.toString();
    // QByteArray::fromPercentEncoding would turn "%zz" into a byte; a malformed sequence is
    // text here, as in QUrl's tolerant mode.
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype literal = 0;  // start of the text not yet copied
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != u'%') continue;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) continue;
        bytes.append(text.mid(literal, i - literal).toUtf8());
        bytes.append(char(high * 16 + low));
        i += 2;
        literal = i + 1;
    }
    bytes.append(text.mid(literal).toUtf8());
    return QString::fromUtf8(bytes);
}

}  // namespace vellutara::kit
