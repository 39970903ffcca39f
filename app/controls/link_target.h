#pragma once

// Where a link goes, told as a mail reader tells it: the address it opens, written with its
// host in ASCII so that a look-alike letter of another script cannot hide, and whether the
// link's own text names another host than the one it opens, the trick of a mail that shows a
// bank's address and opens another.
//
//   if (const auto elsewhere = linkLeadsElsewhere(text, url))
//       ask(elsewhere->shown, elsewhere->target);

#include <QString>
#include <QUrl>

#include <optional>

namespace vellutara {

// The host a link opens, lowercased and in its ASCII form ("xn--…" for a name in another
// script), without a final dot; for a mailto link, the domain of its first address whose domain
// differs from `besides` (the first address when none does). Empty when there is none.
QString linkHost(const QUrl& url, const QString& besides = {});

// The host the text of a link names when the text is itself an address: a web address, with or
// without its scheme ("https://www.banca.example/login", "www.banca.example", "banca.example"),
// or a mail address; in linkHost's form. Empty for any other text ("Accedi", "Preventivo.pdf").
// Characters that show nothing (zero-width spaces, soft hyphens) do not hide an address.
QString shownLinkHost(const QString& text);

struct LinkElsewhere {
    QString shown;
    QString target;
};

// The two hosts when the text of a link names another host than the link opens: neither the
// same, nor with "www." before either, nor the target a host under the one shown. Nothing when
// the text is no address.
std::optional<LinkElsewhere> linkLeadsElsewhere(const QString& text, const QUrl& target);

// The address a link opens as a person reads it: its host in ASCII, its password left out, and
// characters that show nothing or turn the writing direction written as their codes.
QString linkTargetText(const QUrl& url);

// A host cut in its middle to at most `characters`, keeping its end, where the name that owns it
// stands.
QString shortenedHost(const QString& host, int characters);

}  // namespace vellutara
