#pragma once

// The pictures one content embeds (a mail's inline and data: pictures), each decoded once, one
// at a time, on the background pool, fitted to the width it is shown at, and all of them within
// one budget of memory. The views showing the content ask for a picture by its address and
// show the answer; while it is decoded the answer is "pending", and `arrived` tells them when
// to lay it out again. One set is shared by the views of one mail, so that a view rebuilt when
// another picture arrives decodes nothing again. A column that narrows gets a smaller copy made
// from the pixels decoded; one that widens well past what a reduced picture was decoded for
// has it decoded again; both on the pool, within the same budget.
//
//   auto pictures = std::make_shared<EmbeddedPictures>();
//   const EmbeddedPictures::Picture& picture =
//       pictures->ask(url, [bytes] { return bytes; }, QSize(640, 4096), 2.0);
//   connect(pictures.get(), &EmbeddedPictures::arrived, view, [](const QUrl& url) { ... });

#include "core/picture_decode.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QString>
#include <QUrl>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <variant>

namespace vellutara {

class EmbeddedPictures : public QObject {
    Q_OBJECT
public:
    // The memory the decoded pictures of one content take together, as shown.
    static constexpr qint64 kBudgetBytes = qint64(64) << 20;
    // The memory one picture may take decoded at its own size, before it is fitted.
    static constexpr qint64 kMaxPictureBytes = qint64(64) << 20;
    // Away from the UI thread a large photo may take its time; its view's close stops it.
    static constexpr int kDecodeTimeoutMs = 3000;
    // How much wider than what it was decoded for a reduced picture's box grows before it is
    // decoded again: a window dragged wider pixel by pixel decodes it a few times, not each time.
    static constexpr qreal kRedecodeGrowth = 1.25;

    enum class State { pending, shown, refused };
    struct Picture {
        State state = State::pending;
        // At the pixel ratio it was asked for: its logical size is what it is shown at.
        QPixmap pixmap;
        // Why it is not shown, in the user's words.
        QString refusal;
        // The box it is shown within now, and the one it was decoded for.
        QSize box;
        QSize decodedFor;
        // Decoded smaller than its own size, to fit.
        bool reduced = false;
        // A copy for another box is under way or waiting.
        bool redecoding = false;
        // What it takes of the budget.
        qint64 bytes = 0;
    };
    // The bytes of a picture, read on the pool, or why there are none.
    using Bytes = std::function<std::variant<QByteArray, PictureRefusal>()>;

    EmbeddedPictures();
    // Decodes under way stop at their next read; those waiting never start.
    ~EmbeddedPictures() override;

    // The picture at `address`. Asked for the first time, its decode is queued with the bytes
    // `bytes` gives, to be shown within `box` logical pixels (never above its own size) on a
    // screen of `pixelRatio`; asked again, the same answer. The answer is valid until the
    // next ask.
    const Picture& ask(const QUrl& address, Bytes bytes, QSize box, qreal pixelRatio);
    // The picture at `address`, shown, now to be shown within `box`: narrower, a smaller copy
    // is made on the pool from its pixels; wider by kRedecodeGrowth or more than it was
    // decoded for, when it was reduced, it is decoded again. Either replaces the one shown,
    // unless that would take the set past its budget; `arrived` tells when it has.
    void refit(const QUrl& address, QSize box, qreal pixelRatio);
    // The picture at `address` if it has been asked for.
    const Picture* find(const QUrl& address) const {
        const auto found = pictures_.constFind(address);
        return found == pictures_.cend() ? nullptr : &*found;
    }
    // The memory the pictures shown take.
    qint64 bytesTaken() const { return taken_; }
    // Whether every picture asked for is shown or refused.
    bool settled() const { return waiting_.empty() && !running_; }

    // "Immagine non mostrata: …", in the place of a picture past the budget.
    static QString overBudgetText();

Q_SIGNALS:
    // The picture at `address` is now shown or refused.
    void arrived(const QUrl& address);

private:
    struct Job {
        QUrl address;
        Bytes bytes;
        QSize box;
        qreal pixelRatio = 1.0;
        // Set to fit a picture already shown into a narrower box: scaled, not decoded.
        QImage scaleFrom;
    };
    void startNext();
    void finish(const QUrl& address, DecodedPicture decoded, QSize box, qreal pixelRatio);
    void replace(Picture& picture, QImage image, QSize box, qreal pixelRatio);
    // Queues what the picture needs for its box now, if anything.
    void fitToBox(const QUrl& address, qreal pixelRatio);

    QHash<QUrl, Picture> pictures_;
    // Where each picture's bytes come from, for a decode for a wider box.
    QHash<QUrl, Bytes> sources_;
    std::deque<Job> waiting_;
    bool running_ = false;
    qint64 taken_ = 0;
    std::shared_ptr<std::atomic_bool> cancel_ = std::make_shared<std::atomic_bool>(false);
};

}  // namespace vellutara
