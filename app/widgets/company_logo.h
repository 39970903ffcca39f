#pragma once

// A company's logo from the reference the service sends: an inline base64 image, an https
// address, or nothing, in which case a building on a muted tile stands in. Logos are decoded on
// the background pool and kept in one small process-wide cache, so rebuilding the sidebar or
// the picker decodes nothing again.
//
//   auto* logo = new CompanyLogo(company, 72, /*large=*/true);

#include "core/lucide_icons.h"
#include "models/session.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <list>
#include <optional>
#include <unordered_map>

class QNetworkAccessManager;
class QNetworkReply;

namespace vellutara {

// Image bytes by logo reference, least recently used dropped first once the total passes the
// budget. An entry larger than the whole budget is not kept.
class LogoCache {
public:
    static constexpr qsizetype kBudgetBytes = 4 * 1024 * 1024;

    static LogoCache& instance();

    std::optional<QByteArray> find(const QString& reference);
    void insert(const QString& reference, QByteArray bytes);

    qsizetype totalBytes() const { return total_; }
    int size() const { return int(entries_.size()); }
    bool contains(const QString& reference) const { return index_.count(reference) > 0; }
    // How many inline references have been decoded from base64 so far.
    int decodeCount() const { return decodes_; }
    void countDecode() { ++decodes_; }
    void clear();

private:
    struct Entry {
        QString reference;
        QByteArray bytes;
    };
    std::list<Entry> entries_;  // most recently used first
    std::unordered_map<QString, std::list<Entry>::iterator> index_;
    qsizetype total_ = 0;
    int decodes_ = 0;
};

// Where a logo comes from: only inline data and https addresses are fetched at all, so that a
// reference from the service can neither read local files nor travel in the clear.
enum class LogoSource { inlineData, web, none };
LogoSource logoSourceOf(const QString& reference);

// The bytes of an inline reference ("data:...base64,<text>"), from the cache when it is
// there; none for any other form or text that is not base64.
std::optional<QByteArray> _decode(const QString& reference);

// A logo's bytes as a picture to show: a photo or an SVG drawing, told by the content and
// bounded (a logo is drawn small, so it is decoded small); null when it cannot be shown. Takes
// up to half a second: called on the pool, through LogoPictures.
QImage decodedLogo(const QByteArray& bytes);

// Logos decoded on the background pool, once per reference, and kept: the sidebar, the company
// picker and the settings ask for the same few.
class LogoPictures : public QObject {
    Q_OBJECT
public:
    // The decoded logos kept, by the memory they take.
    static constexpr qsizetype kBudgetBytes = 8 * 1024 * 1024;

    static LogoPictures& instance();

    // The logo of `reference`, decoded from `bytes` the first time it is asked for: null when
    // it cannot be shown, nothing while it is being decoded (`decoded` then tells).
    std::optional<QImage> ask(const QString& reference, const QByteArray& bytes);
    // The logo of `reference` if it has been decoded.
    std::optional<QImage> find(const QString& reference) const;
    void clear();

Q_SIGNALS:
    void decoded(const QString& reference);

private:
    QCache<QString, QImage> done_{kBudgetBytes};
    QSet<QString> running_;
};

// The client logos are fetched with: its own, with a cookie jar that keeps nothing, so the
// service's session never goes to a logo's host. Tests put theirs in place (null: back to the
// default).
QNetworkAccessManager* logoNetwork();
void setLogoNetwork(QNetworkAccessManager* network);

class CompanyLogo : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 9.0;
    static constexpr double kLargeRadius = 22.0;
    static constexpr char32_t kBuildingIcon = lucide::kBuilding2;

    enum class Shown { nothing, image, placeholder };

    CompanyLogo(UserCompany company, int size, bool large = false, QWidget* parent = nullptr);
    ~CompanyLogo() override;

    void setCompany(UserCompany company);
    const UserCompany& company() const { return company_; }
    int logoSize() const { return size_; }
    bool isLarge() const { return large_; }
    double cornerRadius() const { return large_ ? kLargeRadius : kRadius; }

    // What is drawn now: nothing only while a web logo is on its way or a logo is decoded.
    Shown shown() const;
    const QImage& image() const { return image_; }
    // The rectangle the image or placeholder is drawn in, clipped to the superellipse.
    QRectF drawnRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void shownChanged();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void load();
    void fetch(const QString& address);
    void showBytes(const QString& reference, const QByteArray& bytes);
    void showDecoded(const QImage& decoded);
    void showPlaceholder();

    UserCompany company_;
    int size_;
    bool large_;
    QImage image_;
    bool placeholder_ = false;
    bool waiting_ = false;
    // The reference whose decode is awaited; empty when none is.
    QString decoding_;
    QPointer<QNetworkReply> reply_;
};

}  // namespace vellutara
