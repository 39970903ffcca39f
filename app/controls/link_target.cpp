#include "controls/link_target.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <array>

namespace vellutara {
namespace {

// Endings of file names a link's text often is ("Preventivo.pdf" opening the file on a drive):
// they are not hosts, whatever the registry of names allows.
bool isFileEnding(const QString& label) {
    static constexpr std::array<QStringView, 41> endings{
        u"7z",  u"avi",  u"bmp",  u"csv", u"doc",  u"docx", u"dwg",  u"dxf",  u"eml",
        u"exe", u"gif",  u"heic", u"htm", u"html", u"jpeg", u"jpg",  u"json", u"mov",
        u"mp3", u"mp4",  u"msg",  u"odp", u"ods",  u"odt",  u"p7m",  u"pdf",  u"png",
        u"ppt", u"pptx", u"rar",  u"rtf", u"svg",  u"tif",  u"tiff", u"txt",  u"webp",
        u"xls", u"xlsm", u"xlsx", u"xml", u"zip"};
    return std::find(endings.begin(), endings.end(), QStringView(label)) != endings.end();
}

// The host as linkHost gives it: lowercased, ASCII, no final dot.
QString normalHost(QString host) {
    host = host.toLower();
    while (host.endsWith(u'.')) host.chop(1);
    const QByteArray ascii = QUrl::toAce(host);
    return ascii.isEmpty() ? host : QString::fromLatin1(ascii).toLower();
}

// Whether `host` is written as a name: two labels or more of letters (of any script), digits
// and dashes, the last of letters alone.
bool isHostName(const QString& host) {
    const QStringList labels = host.split(u'.');
    if (labels.size() < 2)
        return false;
    for (const QString& label : labels) {
        if (label.isEmpty() || label.size() > 63)
            return false;
        if (!std::all_of(label.begin(), label.end(),
                         [](QChar c) { return c.isLetterOrNumber() || c == u'-'; }))
            return false;
    }
    const QString& last = labels.last();
    return last.size() >= 2 &&
           std::all_of(last.begin(), last.end(), [](QChar c) { return c.isLetter(); });
}

// The domain of a mail address ("ufficio@banca.example"), or empty when `text` is none.
QString mailDomain(QStringView text) {
    const qsizetype at = text.lastIndexOf(u'@');
    if (at <= 0 || text.first(at).contains(u'/') || text.first(at).contains(u'@'))
        return {};
    QStringView domain = text.sliced(at + 1);
    if (const qsizetype query = domain.indexOf(u'?'); query >= 0)
        domain = domain.first(query);
    return isHostName(domain.toString()) ? normalHost(domain.toString()) : QString();
}

// The host one word names, or empty. `bare`: a name with neither scheme nor "www." counts.
QString hostOfWord(const QString& word, bool bare) {
    if (word.startsWith(u"mailto:", Qt::CaseInsensitive))
        return mailDomain(QStringView(word).sliced(7));
    if (word.contains(u"://")) {
        const QUrl url(word, QUrl::TolerantMode);
        return url.isValid() && !url.host().isEmpty() ? normalHost(url.host()) : QString();
    }
    if (word.contains(u'@'))
        return mailDomain(word);
    static const QRegularExpression hostEnd(QStringLiteral("[/?#]"));
    const qsizetype end = word.indexOf(hostEnd);
    QString host = end < 0 ? word : word.first(end);
    static const QRegularExpression port(QStringLiteral(":\\d*$"));
    host.remove(port);
    if (!isHostName(host))
        return {};
    if (!bare && !host.startsWith(u"www.", Qt::CaseInsensitive))
        return {};
    if (!host.startsWith(u"www.", Qt::CaseInsensitive) &&
        isFileEnding(host.sliced(host.lastIndexOf(u'.') + 1).toLower()))
        return {};
    return normalHost(host);
}

// The word less the brackets, quotes and closing punctuation written around an address.
QString withoutWrapping(QString word) {
    static const QString opening = QStringLiteral("<([{\"'\u00AB\u201C\u2018");
    static const QString closing = QStringLiteral(">)]}\"'\u00BB\u201D\u2019.,;:!?");
    while (!word.isEmpty() && opening.contains(word.front())) word.remove(0, 1);
    while (!word.isEmpty() && closing.contains(word.back())) word.chop(1);
    return word;
}

QString withoutHost(const QString& host) {
    return host.startsWith(u"www.") ? host.sliced(4) : host;
}

// Whether a link that shows `shown` and opens `target` stays with the one who owns the name
// shown: the same host, with or without "www.", or a host under it.
bool staysWithShownHost(const QString& shown, const QString& target) {
    const QString owner = withoutHost(shown);
    const QString opened = withoutHost(target);
    return opened == owner || opened.endsWith(u'.' + owner);
}

bool showsNothing(QChar c) {
    switch (c.category()) {
        case QChar::Other_Format:
        case QChar::Other_Control:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return true;
        default:
            return false;
    }
}

}  // namespace

QString linkHost(const QUrl& url, const QString& besides) {
    if (url.scheme() != u"mailto")
        return url.host().isEmpty() ? QString() : normalHost(url.host());
    QString first;
    for (const QString& address : url.path().split(u',', Qt::SkipEmptyParts)) {
        const QString domain = mailDomain(address.trimmed());
        if (first.isEmpty())
            first = domain;
        if (!domain.isEmpty() && !besides.isEmpty() && !staysWithShownHost(besides, domain))
            return domain;
    }
    return first;
}

QString shownLinkHost(const QString& text) {
    QString plain;
    plain.reserve(text.size());
    for (const QChar c : text) {
        if (c.category() != QChar::Other_Format)
            plain += c;
    }
    const QStringList words = plain.simplified().split(u' ', Qt::SkipEmptyParts);
    if (words.size() == 1)
        return hostOfWord(withoutWrapping(words.front()), true);
    // In a sentence, only a word that is plainly an address names one ("Accedi su
    // www.banca.example"), not every word with a dot in it.
    for (const QString& word : words) {
        const QString host = hostOfWord(withoutWrapping(word), false);
        if (!host.isEmpty())
            return host;
    }
    return {};
}

std::optional<LinkElsewhere> linkLeadsElsewhere(const QString& text, const QUrl& target) {
    const QString shown = shownLinkHost(text);
    if (shown.isEmpty())
        return std::nullopt;
    const QString opened = linkHost(target, shown);
    if (!opened.isEmpty() && staysWithShownHost(shown, opened))
        return std::nullopt;
    return LinkElsewhere{shown, opened.isEmpty() ? linkTargetText(target) : opened};
}

QString linkTargetText(const QUrl& url) {
    QString text = url.toDisplayString(QUrl::RemovePassword);
    if (url.scheme() == u"mailto") {
        for (const QString& address : url.path().split(u',', Qt::SkipEmptyParts)) {
            const qsizetype at = address.lastIndexOf(u'@');
            const QString domain = at < 0 ? QString() : address.sliced(at + 1).trimmed();
            const QString ascii = domain.isEmpty() ? domain : normalHost(domain);
            if (!domain.isEmpty() && ascii != domain)
                text.replace(domain, ascii);
        }
    } else if (!url.host().isEmpty()) {
        const QString host = url.host();
        const QString ascii = QString::fromLatin1(QUrl::toAce(host));
        const qsizetype at = text.indexOf(host, url.scheme().size());
        if (!ascii.isEmpty() && ascii != host && at >= 0)
            text.replace(at, host.size(), ascii);
    }
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (showsNothing(c))
            shown += QString::fromLatin1(QString(c).toUtf8().toPercentEncoding());
        else
            shown += c;
    }
    return shown;
}

QString shortenedHost(const QString& host, int characters) {
    if (host.size() <= characters || characters < 3)
        return host;
    const int tail = (characters - 1) * 2 / 3;
    const int head = characters - 1 - tail;
    return host.first(head) + QChar(0x2026) + host.last(tail);
}

}  // namespace vellutara
