#include "controls/embedded_pictures.h"

#include "kit/background_pool.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vellutara {

namespace {

// The pixel ratio that draws `pixmap` within `box`, never above its own size.
qreal fittingRatio(const QPixmap& pixmap, QSize box) {
    return std::max(
        {qreal(pixmap.width()) / box.width(), qreal(pixmap.height()) / box.height(), qreal(1.0)});
}

}  // namespace

EmbeddedPictures::EmbeddedPictures() = default;

EmbeddedPictures::~EmbeddedPictures() {
    cancel_->store(true);
}

QString EmbeddedPictures::overBudgetText() {
    return QStringLiteral("Immagine non mostrata: il messaggio contiene troppe immagini grandi.");
}

const EmbeddedPictures::Picture& EmbeddedPictures::ask(const QUrl& address, Bytes bytes, QSize box,
                                                       qreal pixelRatio) {
    if (const auto known = pictures_.constFind(address); known != pictures_.cend())
        return *known;
    const auto added = pictures_.insert(address, Picture());
    sources_.insert(address, bytes);
    waiting_.push_back(
        {address, std::move(bytes), box.expandedTo(QSize(1, 1)), std::max<qreal>(pixelRatio, 1.0)});
    startNext();
    return *added;
}

void EmbeddedPictures::startNext() {
    // One at a time: a picture is decoded at its own size before it is fitted, so only one of
    // a content's pictures is ever held whole.
    if (running_ || waiting_.empty())
        return;
    Job job = std::move(waiting_.front());
    waiting_.pop_front();
    Picture& picture = pictures_[job.address];
    if (picture.state == State::shown && taken_ >= kBudgetBytes) {
        // No room for a sharper copy: the one shown stays.
        picture.redecoding = false;
        startNext();
        return;
    }
    if (taken_ >= kBudgetBytes) {
        picture = {State::refused, QPixmap(), overBudgetText()};
        Q_EMIT arrived(job.address);
        startNext();
        return;
    }
    running_ = true;
    const QSize fit(int(std::ceil(job.box.width() * job.pixelRatio)),
                    int(std::ceil(job.box.height() * job.pixelRatio)));
    // A watcher of this set: once the set is gone, what its decode gives goes nowhere.
    auto* watcher = new QFutureWatcher<DecodedPicture>(this);
    connect(watcher, &QFutureWatcherBase::finished, this,
            [this, watcher, address = job.address, box = job.box, ratio = job.pixelRatio] {
                watcher->deleteLater();
                finish(address, watcher->result(), box, ratio);
            });
    watcher->setFuture(QtConcurrent::run(
        &kit::backgroundPool(),
        [bytes = std::move(job.bytes), fit, cancel = cancel_]() -> DecodedPicture {
            if (cancel->load(std::memory_order_relaxed))
                return {QImage(), PictureRefusal::cancelled};
            auto read = bytes();
            if (const auto* refusal = std::get_if<PictureRefusal>(&read))
                return {QImage(), *refusal};
            return decodePicture(
                std::get<QByteArray>(read),
                {.maxBytes = kMaxPictureBytes, .fitWithin = fit, .timeoutMs = kDecodeTimeoutMs},
                cancel.get());
        }));
}

void EmbeddedPictures::finish(const QUrl& address, const DecodedPicture& decoded, QSize box,
                              qreal pixelRatio) {
    running_ = false;
    Picture& picture = pictures_[address];
    const QImage& image = decoded.image;
    if (picture.state == State::shown) {
        // A decode for a wider box: it replaces the one shown only when it came and fits.
        picture.redecoding = false;
        if (!image.isNull() && taken_ - picture.bytes + image.sizeInBytes() <= kBudgetBytes) {
            taken_ -= picture.bytes;
            replace(picture, image, box, pixelRatio);
        }
    } else if (image.isNull()) {
        picture = {State::refused, QPixmap(), pictureRefusalText(decoded.refusal)};
    } else if (taken_ + image.sizeInBytes() > kBudgetBytes) {
        picture = {State::refused, QPixmap(), overBudgetText()};
    } else {
        picture.box = box;
        replace(picture, image, box, pixelRatio);
    }
    Q_EMIT arrived(address);
    startNext();
}

void EmbeddedPictures::replace(Picture& picture, const QImage& image, QSize box, qreal pixelRatio) {
    picture.bytes = image.sizeInBytes();
    taken_ += picture.bytes;
    picture.state = State::shown;
    picture.decodedFor = box;
    const QSize fit(int(std::ceil(box.width() * pixelRatio)),
                    int(std::ceil(box.height() * pixelRatio)));
    picture.reduced = image.width() >= fit.width() - 1 || image.height() >= fit.height() - 1;
    picture.pixmap = QPixmap::fromImage(image);
    // Shown at its own size where that fits the box, else at the box's: a picture decoded for a
    // sharper screen keeps its extra pixels as its pixel ratio. The box may have changed since
    // the decode began.
    picture.pixmap.setDevicePixelRatio(fittingRatio(picture.pixmap, picture.box));
}

void EmbeddedPictures::refit(const QUrl& address, QSize box, qreal pixelRatio) {
    const auto found = pictures_.find(address);
    box = box.expandedTo(QSize(1, 1));
    if (found == pictures_.end() || found->state != State::shown || found->box == box)
        return;
    Picture& picture = *found;
    picture.box = box;
    const qreal ratio = fittingRatio(picture.pixmap, box);
    if (!qFuzzyCompare(ratio, picture.pixmap.devicePixelRatio())) {
        picture.pixmap.setDevicePixelRatio(ratio);
        Q_EMIT arrived(address);
    }
    const bool muchWider = box.width() >= picture.decodedFor.width() * kRedecodeGrowth ||
                           box.height() >= picture.decodedFor.height() * kRedecodeGrowth;
    if (!picture.reduced || picture.redecoding || !muchWider)
        return;
    picture.redecoding = true;
    waiting_.push_back({address, sources_.value(address), box, std::max<qreal>(pixelRatio, 1.0)});
    startNext();
}

}  // namespace vellutara
