#pragma once

// How the HTML of a mail names its characters and elements, shared by the view's filter and
// by whatever must read a body as that filter does (cutting a long body into parts).

#include <QChar>
#include <QStringView>

#include <algorithm>
#include <array>

namespace vellutara::html {

inline bool isAsciiLetter(QChar c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

inline bool isHtmlSpace(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

template <size_t N>
bool isOneOf(QStringView name, const std::array<QStringView, N>& names) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Elements without content or end tag.
inline bool isVoidElement(QStringView name) {
    static constexpr std::array<QStringView, 16> names{
        u"area", u"base",  u"basefont", u"bgsound", u"br",   u"col",  u"embed", u"frame",
        u"hr",   u"image", u"img",      u"input",   u"link", u"meta", u"param", u"wbr"};
    return isOneOf(name, names);
}

// Elements whose content is text up to their end tag, never markup.
inline bool isRawTextElement(QStringView name) {
    static constexpr std::array<QStringView, 8> names{
        u"iframe", u"noembed", u"noframes", u"script", u"style", u"textarea", u"title", u"xmp"};
    return isOneOf(name, names);
}

// Elements that a start tag of their own kind ends when one is open (mails often leave the
// end tags of paragraphs and cells out).
inline bool endsOwnKind(QStringView name) {
    static constexpr std::array<QStringView, 8> names{u"dd", u"dt", u"li", u"option",
                                                      u"p",  u"td", u"th", u"tr"};
    return isOneOf(name, names);
}

}  // namespace vellutara::html
