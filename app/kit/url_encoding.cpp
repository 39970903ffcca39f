#include "kit/url_encoding.h"

#include <QUrl>

namespace vellutara::kit {

namespace {

int hexValue(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

}  // namespace

QString percentEncoded(QStringView text) {
    // With nothing excluded or included, QUrl leaves exactly the unreserved characters bare.
    return QString::fromLatin1(QUrl::toPercentEncoding(text.toString()));
}

QString percentDecoded(QStringView text) {
    if (!text.contains(u'%'))
        return text.toString();
    // QByteArray::fromPercentEncoding would turn "%zz" into a byte; a malformed sequence is
    // text here.
    QByteArray bytes;
    bytes.reserve(text.size());
    qsizetype literal = 0;  // start of the text not yet copied
    for (qsizetype i = 0; i + 2 < text.size(); ++i) {
        if (text[i] != u'%')
            continue;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0)
            continue;
        bytes.append(text.mid(literal, i - literal).toUtf8());
        bytes.append(char(high * 16 + low));
        i += 2;
        literal = i + 1;
    }
    bytes.append(text.mid(literal).toUtf8());
    return QString::fromUtf8(bytes);
}

}  // namespace vellutara::kit
