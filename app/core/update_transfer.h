#pragma once

// The time-outs of one transfer of the update client (the feed or the archive): the connect
// time runs until the request has gone out, then the receive time restarts with every chunk
// that arrives. An expired time aborts the reply.

#include <QTimer>

class QNetworkReply;

namespace vellutara {

class TransferDeadline {
public:
    TransferDeadline(QNetworkReply* reply, int connectTimeoutMs, int receiveTimeoutMs);
    TransferDeadline(const TransferDeadline&) = delete;
    TransferDeadline& operator=(const TransferDeadline&) = delete;

    bool expired() const { return expired_; }
    // Stops both clocks once the reply has finished.
    void stop();

private:
    QTimer connect_;
    QTimer receive_;
    bool expired_ = false;
};

// The HTTP status of a finished reply, 0 without an answer.
int transferStatus(const QNetworkReply& reply);

}  // namespace vellutara
