#include "core/transfer_deadline.h"

#include <QNetworkReply>

#include <algorithm>
#include <limits>

namespace vellutara {

TransferDeadline::TransferDeadline(QNetworkReply* reply, int connectTimeoutMs, int receiveTimeoutMs)
    : receiveTimeoutMs_(receiveTimeoutMs) {
    connect_.setSingleShot(true);
    receive_.setSingleShot(true);
    whole_.setSingleShot(true);
    const auto expire = [this, reply] {
        expired_ = true;
        stop();
        reply->abort();
    };
    QObject::connect(&connect_, &QTimer::timeout, reply, expire);
    QObject::connect(&receive_, &QTimer::timeout, reply, expire);
    QObject::connect(&whole_, &QTimer::timeout, reply, expire);
    QObject::connect(reply, &QNetworkReply::requestSent, &connect_, [this] {
        // Sent again after a dropped connection: the clocks run from the last sending.
        connect_.stop();
        sent_.start();
        receive_.start(receiveTimeoutMs_);
        whole_.start(receiveTimeoutMs_);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, &receive_,
                     [this](qint64 received, qint64) { arrived(received); });
    connect_.start(connectTimeoutMs);
}

void TransferDeadline::arrived(qint64 received) {
    if (!receive_.isActive())
        return;
    receive_.start(receiveTimeoutMs_);
    const qint64 earned = received * 1000 / kFloorBytesPerSecond;
    const qint64 left = receiveTimeoutMs_ + earned - sent_.elapsed();
    whole_.start(int(std::clamp<qint64>(left, 0, std::numeric_limits<int>::max())));
}

void TransferDeadline::stop() {
    connect_.stop();
    receive_.stop();
    whole_.stop();
}

int transferStatus(const QNetworkReply& reply) {
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

}  // namespace vellutara
