/*
 * Answers lookups on a received request from the raw bytes it holds. Nothing decoded is kept, so
 * each query lookup parses the whole query string again. Query text goes through form decoding,
 * while the path and route parameters are only percent-decoded. Single-value lookups return the
 * first match; header names compare without case, the other names exactly.
 */
#include "http_request.h"

#include <QStringList>

namespace vellutara::service {

namespace {

bool sameName(QByteArrayView a, QByteArrayView b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

QString decodeFormComponent(QByteArrayView encoded) {
    QByteArray text = encoded.toByteArray();
    // Must come before percent-decoding, or a "+" sent as "%2B" would turn into a blank too:
    // "a+b%2Bc" becomes "a b+c".
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

QList<QPair<QString, QString>> parseFormQuery(QByteArrayView rawQuery) {
    QList<QPair<QString, QString>> items;
    if (rawQuery.isEmpty())
        return items;
    // Splits while the text is still encoded, so a "%26" or "%3D" inside a name or value is not
    // taken for a separator.
    for (const QByteArray& field : rawQuery.toByteArray().split('&')) {
        if (field.isEmpty())
            continue;
        // Only the first "=" separates: "a=b=c" gives the name "a" and the value "b=c". A field
        // without one keeps its name, with a null value.
        const qsizetype equals = field.indexOf('=');
        if (equals < 0) {
            items.append({decodeFormComponent(field), QString()});
        } else {
            items.append({decodeFormComponent(QByteArrayView(field).first(equals)),
                          decodeFormComponent(QByteArrayView(field).sliced(equals + 1))});
        }
    }
    return items;
}

std::optional<QByteArray> HttpRequest::header(QByteArrayView name) const {
    for (const auto& [headerName, value] : headers) {
        if (sameName(headerName, name))
            return value;
    }
    return std::nullopt;
}

QByteArray HttpRequest::headerValue(QByteArrayView name) const {
    QByteArray joined;
    for (const auto& [headerName, value] : headers) {
        if (!sameName(headerName, name))
            continue;
        // Tests the text gathered so far, so leading empty values add no separator: "" then "a"
        // gives "a".
        if (!joined.isEmpty())
            joined += ", ";
        joined += value;
    }
    return joined;
}

QString HttpRequest::path() const {
    // Decoding loses the difference between "/a%2Fb" and "/a/b", so the result can't be split back
    // into segments.
    return QString::fromUtf8(QByteArray::fromPercentEncoding(rawPath));
}

std::optional<QString> HttpRequest::query(const QString& name) const {
    for (const auto& [key, value] : queryItems()) {
        if (key == name)
            return value;
    }
    return std::nullopt;
}

QStringList HttpRequest::queryValues(const QString& name) const {
    QStringList values;
    for (const auto& [key, value] : queryItems()) {
        if (key == name)
            values << value;
    }
    return values;
}

std::optional<QByteArray> HttpRequest::cookie(QByteArrayView name) const {
    for (const auto& [headerName, value] : headers) {
        if (!sameName(headerName, "cookie"))
            continue;
        // Cookie names match with case and values come back undecoded, stripped of surrounding
        // blanks. A piece without "=" is skipped.
        for (const QByteArray& pair : value.split(';')) {
            const qsizetype equals = pair.indexOf('=');
            if (equals < 0)
                continue;
            if (pair.first(equals).trimmed() == name)
                return pair.sliced(equals + 1).trimmed();
        }
    }
    return std::nullopt;
}

QByteArray HttpRequest::rawParam(QByteArrayView name) const {
    for (const auto& [key, value] : params) {
        if (key == name)
            return value;
    }
    // An absent parameter reads like an empty one; hasParam() tells them apart.
    return {};
}

QString HttpRequest::param(QByteArrayView name) const {
    return QString::fromUtf8(QByteArray::fromPercentEncoding(rawParam(name)));
}

bool HttpRequest::hasParam(QByteArrayView name) const {
    for (const auto& param : params) {
        if (param.first == name)
            return true;
    }
    return false;
}

}  // namespace vellutara::service
