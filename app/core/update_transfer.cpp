/*
 * Two single-shot timers guard one network reply, and the reply's own signals hand over from the
 * first to the second.
 */
#include "core/update_transfer.h"

#include <QNetworkReply>

namespace vellutara {

TransferDeadline::TransferDeadline(QNetworkReply* reply, int connectTimeoutMs,
                                   int receiveTimeoutMs) {
    connect_.setSingleShot(true);
    receive_.setSingleShot(true);
    const auto expire = [this, reply] {
        // Set before the abort, which can emit finished() at once, so a handler running then
        // already sees expired().
        expired_ = true;
        reply->abort();
    };
    // With the reply as context, a timeout no longer calls expire once the reply is destroyed.
    QObject::connect(&connect_, &QTimer::timeout, reply, expire);
    QObject::connect(&receive_, &QTimer::timeout, reply, expire);
    QObject::connect(reply, &QNetworkReply::requestSent, &connect_, [this, receiveTimeoutMs] {
        connect_.stop();
        receive_.start(receiveTimeoutMs);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &receive_,
                     [this, receiveTimeoutMs](qint64, qint64) {
                         // Progress arriving after stop() must not start the clock again.
                         if (receive_.isActive())
                             receive_.start(receiveTimeoutMs);
                     });
    connect_.start(connectTimeoutMs);
}

void TransferDeadline::stop() {
    connect_.stop();
    receive_.stop();
}

int transferStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

}  // namespace vellutara
