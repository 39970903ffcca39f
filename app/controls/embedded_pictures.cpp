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
    if (picture.state == State::shown && job.scaleFrom.isNull() && taken_ >= kBudgetBytes) {
        // No room for a sharper copy: the one shown stays, and is not asked for again until
        // its column grows further.
        picture.redecoding = false;
        picture.decodedFor = job.box;
        startNext();
        return;
    }
    if (picture.state != State::shown && taken_ >= kBudgetBytes) {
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
                finish(address, watcher->future().takeResult(), box, ratio);
            });
    watcher->setFuture(QtConcurrent::run(
        &kit::backgroundPool(),
        [bytes = std::move(job.bytes), from = std::move(job.scaleFrom), fit,
         cancel = cancel_]() -> DecodedPicture {
            if (cancel->load(std::memory_order_relaxed))
                return {QImage(), PictureRefusal::cancelled};
            if (!from.isNull())
                return {from.scaled(fit, Qt::KeepAspectRatio, Qt::SmoothTransformation)};
            auto read = bytes();
            if (const auto* refusal = std::get_if<PictureRefusal>(&read))
                return {QImage(), *refusal};
            return decodePicture(
                std::get<QByteArray>(read),
                {.maxBytes = kMaxPictureBytes, .fitWithin = fit, .timeoutMs = kDecodeTimeoutMs},
                cancel.get());
        }));
}

void EmbeddedPictures::finish(const QUrl& address, DecodedPicture decoded, QSize box,
                              qreal pixelRatio) {
    running_ = false;
    Picture& picture = pictures_[address];
    QImage& image = decoded.image;
    if (picture.state == State::shown) {
        // Fitted again: it replaces the one shown only when it came and fits the budget.
        picture.redecoding = false;
        if (!image.isNull() && taken_ - picture.bytes + image.sizeInBytes() <= kBudgetBytes) {
            taken_ -= picture.bytes;
            replace(picture, std::move(image), box, pixelRatio);
        } else {
            picture.decodedFor = box;
        }
    } else if (image.isNull()) {
        picture = {State::refused, QPixmap(), pictureRefusalText(decoded.refusal)};
    } else if (taken_ + image.sizeInBytes() > kBudgetBytes) {
        picture = {State::refused, QPixmap(), overBudgetText()};
    } else {
        picture.box = box;
        replace(picture, std::move(image), box, pixelRatio);
    }
    Q_EMIT arrived(address);
    // The column may have moved on while it was fitted.
    fitToBox(address, pixelRatio);
    startNext();
}

void EmbeddedPictures::replace(Picture& picture, QImage image, QSize box, qreal pixelRatio) {
    picture.bytes = image.sizeInBytes();
    taken_ += picture.bytes;
    picture.state = State::shown;
    picture.decodedFor = box;
    const QSize fit(int(std::ceil(box.width() * pixelRatio)),
                    int(std::ceil(box.height() * pixelRatio)));
    picture.reduced = image.width() >= fit.width() - 1 || image.height() >= fit.height() - 1;
    // Converted in place: a copy of a large picture would hold the UI thread.
    picture.pixmap = QPixmap::fromImage(std::move(image));
    // Shown at its own size where that fits the box, else at the box's: a picture decoded for a
    // sharper screen keeps its extra pixels as its pixel ratio. The pixmap is not shared yet,
    // so this copies nothing.
    picture.pixmap.setDevicePixelRatio(fittingRatio(picture.pixmap, picture.box));
}

void EmbeddedPictures::refit(const QUrl& address, QSize box, qreal pixelRatio) {
    const auto found = pictures_.find(address);
    box = box.expandedTo(QSize(1, 1));
    if (found == pictures_.end() || found->state != State::shown || found->box == box)
        return;
    found->box = box;
    fitToBox(address, pixelRatio);
}

void EmbeddedPictures::fitToBox(const QUrl& address, qreal pixelRatio) {
    const auto found = pictures_.find(address);
    if (found == pictures_.end() || found->state != State::shown || found->redecoding)
        return;
    Picture& picture = *found;
    // Changing the pixel ratio of a pixmap the view also holds would copy it on this thread:
    // a narrower copy is made on the pool instead, from the pixels already decoded.
    const QSizeF shown = picture.pixmap.deviceIndependentSize();
    const bool overflows =
        shown.width() > picture.box.width() + 0.5 || shown.height() > picture.box.height() + 0.5;
    const bool muchWider = picture.box.width() >= picture.decodedFor.width() * kRedecodeGrowth ||
                           picture.box.height() >= picture.decodedFor.height() * kRedecodeGrowth;
    if (!overflows && !(picture.reduced && muchWider))
        return;
    picture.redecoding = true;
    Job job{address, sources_.value(address), picture.box, std::max<qreal>(pixelRatio, 1.0)};
    if (overflows)
        job.scaleFrom = picture.pixmap.toImage();
    waiting_.push_back(std::move(job));
    startNext();
}

}  // namespace vellutara
