/*
 * Draws a company's logo from inline base64 data or an https address, and a building icon when
 * there is none to show. load() takes the encoded bytes from the shared cache, the reference
 * itself or the network; showBytes then asks LogoPictures for the picture, which is decoded on a
 * background pool and announced by a signal. Both caches are keyed by the reference and shared
 * between widgets; they have no lock, and only the decoding leaves the calling thread. Each widget
 * remembers the reply and the reference it waits for, so results for an earlier company are
 * ignored.
 */
#include "widgets/company_logo.h"

#include "controls/accessible_role.h"
#include "controls/lucide_icon.h"
#include "core/picture_decode.h"
#include "core/squircle.h"
#include "core/theme.h"
#include "kit/background_pool.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>

namespace vellutara {
namespace {

// Qt aborts a transfer on which no data moves for these 20 seconds; the reply then finishes with
// an error and the placeholder appears.
constexpr int kFetchTimeoutMs = 20000;

// Keeps no cookie and offers none.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// The guarded pointer turns null when the chosen manager is destroyed, and logoNetwork() then
// falls back to the default one.
QPointer<QNetworkAccessManager>& chosenNetwork() {
    static QPointer<QNetworkAccessManager> chosen;
    return chosen;
}

QNetworkAccessManager* defaultNetwork() {
    static QPointer<QNetworkAccessManager> network;
    if (!network) {
        network = new QNetworkAccessManager(QCoreApplication::instance());
        // The manager takes ownership of the jar.
        network->setCookieJar(new NoCookies(network));
        network->setTransferTimeout(kFetchTimeoutMs);
    }
    return network;
}

}  // namespace

// ---- LogoCache ----

LogoCache& LogoCache::instance() {
    static LogoCache cache;
    return cache;
}

std::optional<QByteArray> LogoCache::find(const QString& reference) {
    const auto found = index_.find(reference);
    if (found == index_.end())
        return std::nullopt;
    // Moves the entry to the front without invalidating its iterator, so the index stays right.
    // With A, B, C in order, finding C gives C, A, B, and B is the next to go.
    entries_.splice(entries_.begin(), entries_, found->second);
    return found->second->bytes;
}

void LogoCache::insert(const QString& reference, QByteArray bytes) {
    if (const auto found = index_.find(reference); found != index_.end()) {
        // The old size is subtracted while the entry still exists; a replacement would otherwise
        // be counted twice.
        total_ -= found->second->bytes.size();
        entries_.erase(found->second);
        index_.erase(found);
    }
    // An entry above the whole budget is not kept, as making room for it would empty the cache.
    // Any earlier bytes for the reference are already gone.
    if (bytes.size() > kBudgetBytes)
        return;
    total_ += bytes.size();
    entries_.push_front({reference, std::move(bytes)});
    index_[reference] = entries_.begin();
    // Drops from the least recently used end. The new entry is at the front and fits by itself, so
    // the loop stops before reaching it.
    while (total_ > kBudgetBytes) {
        const Entry& oldest = entries_.back();
        total_ -= oldest.bytes.size();
        // The index goes first, because its key is read from the entry that pop_back destroys.
        index_.erase(oldest.reference);
        entries_.pop_back();
    }
}

void LogoCache::clear() {
    entries_.clear();
    index_.clear();
    total_ = 0;
    decodes_ = 0;
    LogoPictures::instance().clear();
}

// ---- LogoPictures ----

LogoPictures& LogoPictures::instance() {
    static LogoPictures* pictures = [] {
        auto* made = new LogoPictures;
        // The application owns the object, so it is destroyed with it and must not be asked for
        // afterwards.
        made->setParent(QCoreApplication::instance());
        return made;
    }();
    return *pictures;
}

// Returns a known picture at once, otherwise starts a decode and answers later through decoded().
// Widgets asking for the same reference meanwhile share that one decode. A null image is a known
// answer too: the bytes were no picture.
std::optional<QImage> LogoPictures::ask(const QString& reference, const QByteArray& bytes) {
    if (std::optional<QImage> known = find(reference))
        return known;
    if (running_.contains(reference))
        return std::nullopt;
    running_.insert(reference);
    auto* watcher = new QFutureWatcher<QImage>(this);
    // Connected before setFuture, so a decode that ends immediately is still noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, reference] {
        watcher->deleteLater();
        // Cleared meanwhile: what was asked for then is no longer wanted.
        if (!running_.remove(reference))
            return;
        const QImage image = watcher->result();
        // The cache owns the copy. A null image has zero bytes, so it is given a cost of 1 to
        // count towards the limit. It is stored before the signal, whose receivers look it up.
        done_.insert(reference, new QImage(image), std::max<qsizetype>(image.sizeInBytes(), 1));
        Q_EMIT decoded(reference);
    });
    watcher->setFuture(
        QtConcurrent::run(&kit::backgroundPool(), [bytes] { return decodedLogo(bytes); }));
    return std::nullopt;
}

std::optional<QImage> LogoPictures::find(const QString& reference) const {
    if (const QImage* known = done_.object(reference))
        return *known;
    return std::nullopt;
}

void LogoPictures::clear() {
    done_.clear();
    // Forgetting the running references makes their decodes end without storing or announcing
    // anything.
    running_.clear();
}

// ---- Sources ----

LogoSource logoSourceOf(const QString& reference) {
    if (reference.startsWith(QLatin1String("data:")) &&
        reference.contains(QLatin1String("base64,")))
        return LogoSource::inlineData;
    if (reference.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return LogoSource::web;
    return LogoSource::none;
}

// Gives what can be had without the network. Downloaded bytes are cached under their address, so a
// web logo fetched earlier is found here too.
std::optional<QByteArray> _decode(const QString& reference) {
    LogoCache& cache = LogoCache::instance();
    if (std::optional<QByteArray> cached = cache.find(reference))
        return cached;
    if (logoSourceOf(reference) != LogoSource::inlineData)
        return std::nullopt;
    // Skips the 7 characters of the marker: in "data:image/png;base64,AAAA" it begins at 15, so
    // the data starts at 22. The source check above guarantees that the marker is there.
    const qsizetype start = reference.indexOf(QLatin1String("base64,")) + 7;
    cache.countDecode();
    // Stops at an invalid character, where Qt's default would skip it and return damaged bytes.
    const auto decoded = QByteArray::fromBase64Encoding(reference.mid(start).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    cache.insert(reference, *decoded);
    return *decoded;
}

QNetworkAccessManager* logoNetwork() {
    if (QNetworkAccessManager* chosen = chosenNetwork())
        return chosen;
    return defaultNetwork();
}

// Null brings the default manager back. The caller keeps ownership.
void setLogoNetwork(QNetworkAccessManager* network) {
    chosenNetwork() = network;
}

// ---- CompanyLogo ----

CompanyLogo::CompanyLogo(UserCompany company, int size, bool large, QWidget* parent)
    : QWidget(parent), size_(size), large_(large) {
    setAccessibleRole(this, QAccessible::Graphic);
    connect(&LogoPictures::instance(), &LogoPictures::decoded, this,
            [this](const QString& reference) {
                // The signal reaches every logo, so each picks out the reference it is waiting
                // for.
                if (decoding_.isEmpty() || reference != decoding_)
                    return;
                // Cleared before showing, because a receiver of shownChanged may set another
                // company and start a new wait.
                decoding_.clear();
                // If the cache does not hold the picture, the null image leads to the placeholder.
                showDecoded(LogoPictures::instance().find(reference).value_or(QImage()));
            });
    setCompany(std::move(company));
}

CompanyLogo::~CompanyLogo() {
    // The reply belongs to the network manager and would otherwise go on loading without the
    // widget.
    if (reply_)
        reply_->abort();
}

void CompanyLogo::setCompany(UserCompany company) {
    company_ = std::move(company);
    setAccessibleName(company_.name);
    load();
}

CompanyLogo::Shown CompanyLogo::shown() const {
    if (!image_.isNull())
        return Shown::image;
    return placeholder_ ? Shown::placeholder : Shown::nothing;
}

void CompanyLogo::load() {
    if (reply_) {
        // abort() emits finished, so the handler is disconnected first; it would otherwise show
        // the placeholder for a company that is being replaced.
        reply_->disconnect(this);
        reply_->abort();
        reply_ = nullptr;
    }
    waiting_ = false;
    // A decode still running for the previous reference goes on and is kept in the cache, but no
    // longer changes this widget.
    decoding_.clear();
    const QString reference = company_.logoUrl.value_or(QString());
    if (reference.isEmpty()) {
        showPlaceholder();
        return;
    }
    if (const std::optional<QByteArray> bytes = _decode(reference)) {
        showBytes(reference, *bytes);
        return;
    }
    if (logoSourceOf(reference) == LogoSource::web) {
        fetch(reference);
        return;
    }
    showPlaceholder();
}

void CompanyLogo::fetch(const QString& address) {
    waiting_ = true;
    QNetworkRequest request{QUrl(address)};
    // Set on the request itself, so a manager chosen by the caller neither sends nor stores
    // cookies here, whatever its jar does.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    reply_ = logoNetwork()->get(request);
    QNetworkReply* reply = reply_;
    connect(reply, &QNetworkReply::finished, this, [this, reply, address] {
        reply->deleteLater();
        // A reply that has since been replaced must not touch the current state.
        if (reply != reply_)
            return;
        reply_ = nullptr;
        waiting_ = false;
        const QByteArray bytes = reply->readAll();
        // A failure is not cached, so the next load asks again.
        if (reply->error() != QNetworkReply::NoError) {
            showPlaceholder();
            return;
        }
        // Kept whether or not it turns out to be a picture: the decoded cache remembers which,
        // and the address is not asked again.
        LogoCache::instance().insert(address, bytes);
        showBytes(address, bytes);
    });
    update();
}

// Runs on a pool thread, so it works from the bytes alone and touches no widget or cache.
QImage decodedLogo(const QByteArray& bytes) {
    // Small limits keep it short whatever the bytes are: a logo is drawn small.
    constexpr int kLogoSide = 160;
    // The byte limit is 32 times 1,048,576, or 33,554,432, and the box is 640 by 160, so a logo
    // four times as wide as high can use its full height.
    return decodePicture(bytes, {.maxBytes = qint64(32) << 20,
                                 .fitWithin = QSize(kLogoSide * 4, kLogoSide),
                                 .allowVector = true,
                                 .maxVectorElements = 2000,
                                 .maxVectorSide = kLogoSide * 4,
                                 .timeoutMs = 500})
        .image;
}

void CompanyLogo::showBytes(const QString& reference, const QByteArray& bytes) {
    // A decode started here reports through the event loop, so setting decoding_ afterwards is
    // early enough.
    if (const std::optional<QImage> known = LogoPictures::instance().ask(reference, bytes)) {
        showDecoded(*known);
        return;
    }
    // Nothing is drawn until it is decoded: a placeholder would flash before the logo.
    decoding_ = reference;
    image_ = QImage();
    placeholder_ = false;
    update();
}

void CompanyLogo::showDecoded(const QImage& decoded) {
    if (decoded.isNull()) {
        showPlaceholder();
        return;
    }
    image_ = decoded;
    placeholder_ = false;
    // The size hint follows the picture's proportions, so the layout has to ask for it again.
    updateGeometry();
    update();
    Q_EMIT shownChanged();
}

void CompanyLogo::showPlaceholder() {
    image_ = QImage();
    placeholder_ = true;
    updateGeometry();
    update();
    Q_EMIT shownChanged();
}

QSize CompanyLogo::sizeHint() const {
    if (image_.isNull() || image_.height() == 0)
        return {size_, size_};
    // A 300 by 100 picture at size 40 asks for 120 by 40. A very narrow one could round to zero,
    // hence the minimum of 1.
    const double width = double(image_.width()) * size_ / image_.height();
    return {std::max(1, int(std::lround(width))), size_};
}

QRectF CompanyLogo::drawnRect() const {
    const QRectF box(rect());
    if (image_.isNull()) {
        const double side = std::min({box.width(), box.height(), double(size_)});
        QRectF square(0, 0, side, side);
        square.moveCenter(box.center());
        return square;
    }
    // At the logo's height, its width following its proportions, shrunk to fit the box.
    QSizeF drawn(double(image_.width()) * size_ / std::max(1, image_.height()), size_);
    // Bounding the box by the wanted size prevents enlarging: 120 by 40 stays so in a larger box,
    // and in one of 60 by 40 it becomes 60 by 20, centred.
    drawn.scale(box.size().boundedTo(drawn), Qt::KeepAspectRatio);
    QRectF target(QPointF(), drawn);
    target.moveCenter(box.center());
    return target;
}

void CompanyLogo::paintEvent(QPaintEvent*) {
    const Shown now = shown();
    if (now == Shown::nothing)
        return;
    const VTokens& tokens = VThemeScope::of(this);
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    const QRectF target = drawnRect();
    // One outline serves both cases, so the picture and the placeholder have the same corners.
    const QPainterPath clip = squircle(target, cornerRadius());
    if (now == Shown::image) {
        painter.setClipPath(clip);
        painter.drawImage(target, image_);
        return;
    }
    painter.fillPath(clip, tokens.muted);
    // The icon takes half the square's width, 20 in a square of 40.
    paintLucide(painter, target, kBuildingIcon, target.width() / 2.0, tokens.mutedForeground);
}

}  // namespace vellutara
