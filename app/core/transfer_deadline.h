#pragma once

// The time limits of one HTTP transfer, the service's requests and the update client's alike.
// The connect time runs until the request has gone out. After that an answer fails when no
// byte has come for the receive time, and in any case when it is not whole by its deadline:
// the receive time from the moment the request went out, plus a second for every
// kFloorBytesPerSecond that have come. A large download on a slow line still gets its time,
// while a service that sends a byte now and then (which would restart the receive time
// forever) is given up like one that sends nothing. An expired limit aborts the reply.

#include <QElapsedTimer>
#include <QTimer>

class QNetworkReply;

namespace vellutara {

class TransferDeadline {
public:
    // The slowest pace an answer is waited for beyond its receive time: far below any line
    // the App is used on, far above a trickle.
    static constexpr qint64 kFloorBytesPerSecond = 16 * 1024;

    TransferDeadline(QNetworkReply* reply, int connectTimeoutMs, int receiveTimeoutMs);
    TransferDeadline(const TransferDeadline&) = delete;
    TransferDeadline& operator=(const TransferDeadline&) = delete;

    bool expired() const { return expired_; }
    // Stops every clock once the reply has finished.
    void stop();

private:
    void arrived(qint64 received);

    QTimer connect_;
    QTimer receive_;
    QTimer whole_;
    QElapsedTimer sent_;
    int receiveTimeoutMs_;
    bool expired_ = false;
};

// The HTTP status of a finished reply, 0 without an answer.
int transferStatus(const QNetworkReply& reply);

}  // namespace vellutara
