#pragma once

// The session cookies of the service, kept in files so they survive between runs (session
// cookies included). The folder is private to the user; the session empties it at start-up
// and at sign-out. Without a folder the cookies live in memory only: a session is never
// written to, nor read from, whatever folder the process happens to run in.

#include <QNetworkCookieJar>
#include <QString>

namespace vellutara {

class CookieStore : public QNetworkCookieJar {
    Q_OBJECT
public:
    // Opens (creating when needed) the store in `folder`, reading what an earlier run saved;
    // an empty `folder` keeps the cookies in memory only.
    explicit CookieStore(QString folder, QObject* parent = nullptr);

    const QString& folder() const { return folder_; }
    // Forgets every cookie, in memory and on disk.
    void deleteAll();

    bool setCookiesFromUrl(const QList<QNetworkCookie>& cookies, const QUrl& url) override;
    bool insertCookie(const QNetworkCookie& cookie) override;
    bool updateCookie(const QNetworkCookie& cookie) override;
    bool deleteCookie(const QNetworkCookie& cookie) override;

private:
    QString filePath() const;
    void load();
    void save();
    bool saved(bool changed);

    QString folder_;
    bool batching_ = false;
};

}  // namespace vellutara
