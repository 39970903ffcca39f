#include "controls/embedded_pictures.h"

#include "kit/background_pool.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vellutara {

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
    if (taken_ >= kBudgetBytes) {
        pictures_[job.address] = {State::refused, QPixmap(), overBudgetText()};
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
    if (image.isNull()) {
        picture = {State::refused, QPixmap(), pictureRefusalText(decoded.refusal)};
    } else if (taken_ + image.sizeInBytes() > kBudgetBytes) {
        picture = {State::refused, QPixmap(), overBudgetText()};
    } else {
        taken_ += image.sizeInBytes();
        picture.state = State::shown;
        picture.pixmap = QPixmap::fromImage(image);
        // Shown at its own size where that fits the box, else at the box's: a picture decoded
        // for a sharper screen keeps its extra pixels as its pixel ratio.
        const qreal over = std::max(
            {qreal(image.width()) / box.width(), qreal(image.height()) / box.height(), qreal(1.0)});
        picture.pixmap.setDevicePixelRatio(std::min(over, pixelRatio));
    }
    Q_EMIT arrived(address);
    startNext();
}

}  // namespace vellutara
