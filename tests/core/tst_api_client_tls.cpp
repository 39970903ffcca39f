/*
 * Runs the API client against servers on the loopback address to check which TLS connections it
 * accepts and what error text it raises for the others. The suite's root joins the process-wide
 * default TLS configuration before the tests, and the saved configuration is put back after them.
 * Each test starts a server on a free port, points a client with a temporary cookie folder at it
 * and runs one request to its end. The counters of requests and connections then show how far the
 * client got, which the error text alone cannot tell.
 */
#include "core/api_client.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

// The same text is expected for each bad certificate; which fault was found is checked through the
// recorded TLS errors instead.
const QString _certificateRefused =
    QStringLiteral("Il certificato del servizio non è valido: la connessione non è sicura.");

QByteArray fixture(const QString& name) {
    QFile file(QFINDTESTDATA(QStringLiteral("tls/") + name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing TLS fixture " + name.toStdString());
    return file.readAll();
}

// Content-Length has to match the body: {"ok":true} is 11 bytes, so a different body needs a
// different number.
QByteArray okAnswer() {
    return "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n"
           "Connection: close\r\n\r\n{\"ok\":true}";
}

// An HTTPS server on 127.0.0.1 showing one of the fixtures' certificates; every request it
// reads gets `answer` as it is.
class TlsServer {
public:
    TlsServer(const QString& certificate, QByteArray answer) : answer_(std::move(answer)) {
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(fixture(certificate + ".pem")));
        // The key file is read as the algorithm named here, so a new fixture needs an
        // elliptic-curve key.
        configuration.setPrivateKey(QSslKey(fixture(certificate + ".key"), QSsl::Ec));
        // The server asks the client for no certificate; the checking under test is the client's
        // own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server_.setSslConfiguration(configuration);
        QObject::connect(&server_, &QTcpServer::pendingConnectionAvailable, &server_,
                         [this] { serve(); });
        if (!server_.listen(QHostAddress::LocalHost))
            throw std::runtime_error("the TLS server cannot listen");
    }

    QUrl url() const {
        return QUrl(QStringLiteral("https://127.0.0.1:%1").arg(server_.serverPort()));
    }
    int requests() const { return requests_; }

private:
    void serve() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            auto received = std::make_shared<QByteArray>();
            // A request may arrive in several pieces, so they are gathered until the blank line
            // that ends the headers. The buffer is shared because the handler still needs it after
            // serve() has returned.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, received] {
                *received += socket->readAll();
                if (!received->contains("\r\n\r\n"))
                    return;
                ++requests_;
                socket->write(answer_);
                // The socket closes only once the answer waiting in its buffer has been written.
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QSslServer server_;
    QByteArray answer_;
    int requests_ = 0;
};

}  // namespace

// The service's certificate is checked for real, against a local TLS server whose root the
// suite trusts: a good certificate is accepted, every bad one is refused and says so.
class TestApiClientTls : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;
    QSslConfiguration systemDefault_;

    ApiClientConfig config(const QUrl& base) const {
        ApiClientConfig config;
        config.baseUrl = base;
        config.cookieFolder = folder_.filePath(QStringLiteral("cookies"));
        return config;
    }

private Q_SLOTS:
    void initTestCase() {
        if (!QSslSocket::supportsSsl())
            QSKIP("No TLS backend in this Qt");
        systemDefault_ = QSslConfiguration::defaultConfiguration();
        // The root goes into a copy of the default, next to the roots already there. Without it
        // the good certificate would be refused too, and the bad ones would fail for the wrong
        // reason.
        QSslConfiguration trusting = systemDefault_;
        trusting.addCaCertificates(QSslCertificate::fromData(fixture(QStringLiteral("root.pem"))));
        QSslConfiguration::setDefaultConfiguration(trusting);
    }
    void cleanupTestCase() { QSslConfiguration::setDefaultConfiguration(systemDefault_); }

    void certificates_data() {
        QTest::addColumn<QString>("certificate");
        // The fault each certificate shows; NoError for the one accepted.
        QTest::addColumn<QSslError::SslError>("fault");
        // The harness works: the same server, the same trust, a good certificate.
        QTest::newRow("good") << "good" << QSslError::NoError;
        QTest::newRow("expired") << "expired" << QSslError::CertificateExpired;
        QTest::newRow("for another host") << "other_host" << QSslError::HostNameMismatch;
        QTest::newRow("self-signed") << "self_signed" << QSslError::SelfSignedCertificate;
        QTest::newRow("from an unknown root")
            << "unknown_root" << QSslError::UnableToGetLocalIssuerCertificate;
    }

    void certificates() {
        QFETCH(QString, certificate);
        QFETCH(QSslError::SslError, fault);
        TlsServer server(certificate, okAnswer());
        ApiClient client(config(server.url()));
        QList<QSslError::SslError> seen;
        // The handler records the faults and does not tell the reply to ignore them, so the
        // verdict stays with the client.
        QObject::connect(&client.http(), &QNetworkAccessManager::sslErrors,
                         [&seen](QNetworkReply*, const QList<QSslError>& errors) {
                             for (const QSslError& error : errors) seen << error.error();
                         });
        QCoro::Task<Json> reading = client.get(QStringLiteral("/api/health"));
        if (fault == QSslError::NoError) {
            QVERIFY(runTask(std::move(reading)) == (Json{{"ok", true}}));
            QVERIFY(seen.isEmpty());
            QCOMPARE(server.requests(), 1);
            return;
        }
        try {
            runTask(std::move(reading));
            QFAIL("a bad certificate must be refused");
        } catch (const ApiError& error) {
            QCOMPARE(error.message(), _certificateRefused);
            // The handshake failed before any HTTP answer, so the error has no status to carry.
            QCOMPARE(error.status(), std::nullopt);
        }
        // One certificate can raise several errors at once, so the expected one need only be among
        // them. On failure the number of errors seen is printed.
        QVERIFY2(seen.contains(fault), qPrintable(QString::number(seen.size())));
        // Zero shows that the connection was given up before the request was sent over it.
        QCOMPARE(server.requests(), 0);
    }

    // A handshake that fails for another reason is not blamed on the certificate.
    void aServerThatDoesNotSpeakTls() {
        QTcpServer plain;
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        QObject::connect(&plain, &QTcpServer::pendingConnectionAvailable, &plain, [&plain] {
            while (QTcpSocket* socket = plain.nextPendingConnection()) {
                // The answer goes out in clear text without waiting for a request, so the client
                // finds plain HTTP where it expects the server's side of the handshake.
                socket->write(okAnswer());
                socket->disconnectFromHost();
            }
        });
        ApiClient client(
            config(QUrl(QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort()))));
        try {
            runTask(client.get(QStringLiteral("/api/health")));
            QFAIL("a server without TLS must be refused");
        } catch (const ApiError& error) {
            QCOMPARE(
                error.message(),
                QStringLiteral("Impossibile stabilire una connessione sicura con il servizio."));
        }
    }

    void secureNeverRedirectsToPlainHttp() {
        QTcpServer plain;  // counts whoever connects; nobody should
        QVERIFY(plain.listen(QHostAddress::LocalHost));
        int connections = 0;
        QObject::connect(&plain, &QTcpServer::pendingConnectionAvailable, &plain,
                         [&connections] { ++connections; });
        const QByteArray target =
            "http://127.0.0.1:" + QByteArray::number(plain.serverPort()) + "/api/health";
        // A 307 keeps the method and the body, so a client that followed this one would send the
        // password again, unencrypted.
        TlsServer server(QStringLiteral("good"),
                         "HTTP/1.1 307 Temporary Redirect\r\nLocation: " + target +
                             "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ApiClient client(config(server.url()));
        try {
            runTask(client.post(QStringLiteral("/api/auth/login"), Json{{"password", "x"}}));
            QFAIL("a redirect from https to http must be refused");
        } catch (const ApiError& error) {
            QCOMPARE(
                error.message(),
                QStringLiteral(
                    "Richiesta bloccata: il servizio la rimandava a un indirizzo non sicuro."));
        }
        // One request shows that the handshake succeeded and the redirect was really served, so
        // the refusal concerns its target. No connection to the plain server shows that the target
        // was not even tried.
        QCOMPARE(server.requests(), 1);
        QCOMPARE(connections, 0);
    }
};

VELLUTARA_TEST_MAIN(TestApiClientTls)
#include "tst_api_client_tls.moc"
