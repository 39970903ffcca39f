/*
 * A cookie jar that mirrors itself to a text file. The constructor loads what is still valid, and
 * afterwards a change the base jar reports rewrites the whole file. The single-cookie overrides
 * pass through saved(), which holds back the write while setCookiesFromUrl() is handling a batch.
 * With an empty folder both loading and saving are skipped.
 */
#include "core/cookie_store.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QNetworkCookie>
#include <QSaveFile>

namespace vellutara {

namespace {

constexpr auto _privateFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr auto _privateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

}  // namespace

CookieStore::CookieStore(QString folder, QObject* parent)
    : QNetworkCookieJar(parent), folder_(std::move(folder)) {
    // An empty path would be the working directory.
    if (folder_.isEmpty())
        return;
    QDir().mkpath(folder_);
    // Applied on every start, so a folder that already existed with wider rights is narrowed too.
    QFile::setPermissions(folder_, _privateFolder);
    load();
}

QString CookieStore::filePath() const {
    return QDir(folder_).filePath(QStringLiteral("cookies.txt"));
}

void CookieStore::load() {
    QFile file(filePath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    QList<QNetworkCookie> cookies;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // One cookie per line in its Set-Cookie form, which keeps domain, path and expiry.
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty())
            continue;
        for (const QNetworkCookie& cookie : QNetworkCookie::parseCookies(line)) {
            // Session cookies are tested first because they have no expiry date, and an invalid
            // date compares as earlier than now, which would drop them.
            if (cookie.isSessionCookie() || cookie.expirationDate() > now)
                cookies << cookie;
        }
    }
    // Fills the jar in one go without passing through insertCookie(), so loading does not write
    // the file back.
    setAllCookies(cookies);
}

void CookieStore::save() {
    if (folder_.isEmpty())
        return;
    // The cookies go to a temporary file that takes the final name at commit(), so an interrupted
    // write leaves the previous file whole.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.setPermissions(_privateFile);
    for (const QNetworkCookie& cookie : allCookies()) {
        file.write(cookie.toRawForm(QNetworkCookie::Full));
        file.write("\n");
    }
    file.commit();
}

void CookieStore::deleteAll() {
    setAllCookies({});
    if (!folder_.isEmpty())
        QFile::remove(filePath());
}

bool CookieStore::setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) {
    // The base class inserts cookie by cookie; the file is written once for the whole answer.
    batching_ = true;
    const bool changed = QNetworkCookieJar::setCookiesFromUrl(cookies, url);
    batching_ = false;
    if (changed)
        save();
    return changed;
}

bool CookieStore::insertCookie(const QNetworkCookie& cookie) {
    return saved(QNetworkCookieJar::insertCookie(cookie));
}

bool CookieStore::updateCookie(const QNetworkCookie& cookie) {
    return saved(QNetworkCookieJar::updateCookie(cookie));
}

bool CookieStore::deleteCookie(const QNetworkCookie& cookie) {
    return saved(QNetworkCookieJar::deleteCookie(cookie));
}

// Hands its argument back, so each override can return the base class's result unchanged.
bool CookieStore::saved(bool changed) {
    if (changed && !batching_)
        save();
    return changed;
}

}  // namespace vellutara
