#pragma once

// A location of the router: a path and its query, parsed from the text the App navigates with
// and written back in one canonical form, so that equal locations compare equal as text.

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace vellutara::kit {

// Decoding follows RFC 3986 as QUrl does: "%XX" sequences decode as UTF-8, a "%" that does not
// start a valid sequence stays a literal "%", and "+" is a literal "+", never a space (the form
// encoding of HTML is not URL syntax; QUrlQuery keeps "+" too, and every location the App
// writes encodes a space as "%20" and a "+" as "%2B"). A fragment ("#…") means nothing to a
// route and is dropped.
class Location {
public:
    using QueryItem = QPair<QString, QString>;

    // The root location, "/".
    Location() = default;
    // From a path (percent-encoded, as in a location text) and decoded query items.
    explicit Location(QStringView path, QList<QueryItem> query = {});

    static Location parse(QStringView text);

    // Always begins with "/" and has no trailing "/" (except the root); each segment is
    // encoded in full, as a query value is, so "%2F" inside a segment stays part of it.
    const QString& path() const { return path_; }
    // The path's segments, decoded.
    QStringList segments() const;

    // Decoded keys and values, in the order of the text. A key given without "=" has an
    // empty value.
    const QList<QueryItem>& queryItems() const { return query_; }
    // The value of the first item with this key; none when the key is absent.
    std::optional<QString> queryValue(QStringView key) const;
    // The query as written in toString(), without the "?"; empty when there is none.
    QString queryString() const;

    // The path, then "?" and the query when there is one, every key and value encoded in full
    // (everything but letters, digits and "-._~").
    QString toString() const;

    friend bool operator==(const Location& a, const Location& b) {
        return a.path_ == b.path_ && a.query_ == b.query_;
    }

private:
    QString path_ = QStringLiteral("/");
    QList<QueryItem> query_;
};

}  // namespace vellutara::kit
