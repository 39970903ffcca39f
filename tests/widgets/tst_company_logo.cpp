// The company logo: which references are fetched at all (inline data and https only), the
// decoding of inline images once per reference, the bounded cache, web logos through their
// own cookie-free client, and the placeholder for everything else.

#include "core/picture_decode.h"
#include "core/theme.h"
#include "pointer_window.h"
#include "suite_main.h"
#include "test_wait.h"
#include "widgets/company_logo.h"

#include <QBuffer>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QTest>

using namespace vellutara;
using test::PointerWindow;
using test::waitUntil;

namespace {

// Encodes a plain one-colour picture as PNG in memory, so the tests need no image files and can
// choose the proportions.
QByteArray argbPng(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // QImage::save writes to an open device; the bytes land in the array the buffer wraps.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QString pngDataUrl(const QByteArray& bytes) {
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// An absent logo and an empty one are different inputs here: nullopt has no reference at all,
// while an optional holding an empty string has one.
UserCompany companyWithLogo(std::optional<QString> logo) {
    return UserCompany{.slug = QStringLiteral("edil-ferri"),
                       .name = QStringLiteral("Edil Ferri S.r.l."),
                       .logoUrl = std::move(logo)};
}

// Answers every request from a table of addresses to data URLs (unknown addresses go to a
// port where nothing listens) and keeps what was asked.
class RecordingNetwork : public QNetworkAccessManager {
public:
    QList<QNetworkRequest> requests;
    QHash<QString, QString> answers;

protected:
    QNetworkReply* createRequest(Operation op, const QNetworkRequest& request,
                                 QIODevice* data) override {
        // Recorded before the address is replaced, so tests see the URL and headers that the logo
        // code itself asked for.
        requests << request;
        // The copy keeps headers and attributes; just the URL changes. Qt's network manager
        // answers data URLs itself, so a known address gets a real, successful reply without any
        // network.
        QNetworkRequest forwarded(request);
        forwarded.setUrl(QUrl(answers.value(request.url().toString(),
                                            QStringLiteral("http://127.0.0.1:9/none.png"))));
        return QNetworkAccessManager::createRequest(op, forwarded, data);
    }
};

class TestCompanyLogo : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The cache is one instance for the whole process; entries left by an earlier test would
    // otherwise be found instead of decoded or fetched.
    void init() { LogoCache::instance().clear(); }
    // Tests install networks that live on their own stack. Without this reset, the logo code would
    // hold a pointer to a destroyed one in the next test, and defaultClientKeepsNoCookies would
    // not get the default client.
    void cleanup() { setLogoNetwork(nullptr); }

    void sourcesOfReferences_data() {
        QTest::addColumn<QString>("reference");
        QTest::addColumn<int>("source");
        // The enum travels through the data table as int, and the test casts the result the same
        // way before comparing.
        const int data = int(LogoSource::inlineData);
        const int web = int(LogoSource::web);
        const int none = int(LogoSource::none);
        QTest::newRow("inline png") << "data:image/png;base64,iVBORw0KGgo=" << data;
        QTest::newRow("https") << "https://cdn.example.it/logo.png" << web;
        // The scheme has to be matched without regard to case.
        QTest::newRow("https upper case") << "HTTPS://cdn.example.it/logo.png" << web;
        QTest::newRow("http in the clear") << "http://cdn.example.it/logo.png" << none;
        QTest::newRow("local file") << "file:///etc/passwd" << none;
        QTest::newRow("ftp") << "ftp://cdn.example.it/logo.png" << none;
        // A data reference counts as inline only when it is marked base64; percent-encoded text is
        // turned down even though it is a valid data URL.
        QTest::newRow("data without base64") << "data:image/svg+xml,%3Csvg%3E" << none;
        QTest::newRow("plain text") << "logo.png" << none;
    }
    void sourcesOfReferences() {
        QFETCH(QString, reference);
        QFETCH(int, source);
        QCOMPARE(int(logoSourceOf(reference)), source);
    }

    void inlineLogoIsDecodedOncePerReference() {
        const QByteArray png = argbPng({40, 20}, Qt::red);
        const QString reference = pngDataUrl(png);
        // Decoding returns the original bytes and also stores them, with the whole reference as
        // the key, as the next two checks show.
        QCOMPARE(_decode(reference), std::optional<QByteArray>(png));
        QCOMPARE(LogoCache::instance().decodeCount(), 1);
        QVERIFY(LogoCache::instance().contains(reference));

        PointerWindow window;
        QVERIFY(window.ready());
        // The counts run on for the whole process, so the checks below use the difference from
        // this point.
        const PictureDecodeCounts before = pictureDecodeCounts();
        auto* first = window.add(new CompanyLogo(companyWithLogo(reference), 72, true));
        auto* second = window.add(new CompanyLogo(companyWithLogo(reference), 72, true));
        // The picture is decoded away from the UI thread, so the logos turn to the image some time
        // after they are added.
        QVERIFY(waitUntil([&] {
            return first->shown() == CompanyLogo::Shown::image &&
                   second->shown() == CompanyLogo::Shown::image;
        }));
        QCOMPARE(first->image().size(), QSize(40, 20));
        // Still 1 from the direct call above: both logos took their bytes from the cache and did
        // not decode the base64 again.
        QCOMPARE(LogoCache::instance().decodeCount(), 1);
        // Its picture decoded once for both, away from the UI thread, and kept: a third logo
        // shows it at once.
        QCOMPARE(pictureDecodeCounts().started - before.started, 1);
        QCOMPARE(pictureDecodeCounts().onUiThread - before.onUiThread, 0);
        auto* third = window.add(new CompanyLogo(companyWithLogo(reference), 72, true));
        // There is deliberately no wait here: the kept picture must be there as soon as the logo
        // is made and added.
        QCOMPARE(third->shown(), CompanyLogo::Shown::image);
        QCOMPARE(pictureDecodeCounts().started - before.started, 1);
        // At the logo's height, as wide as its proportions say.
        QCOMPARE(first->sizeHint(), QSize(144, 72));
    }

    void unusableReferencesShowThePlaceholder_data() {
        QTest::addColumn<std::optional<QString>>("reference");
        QTest::newRow("none") << std::optional<QString>();
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("data without base64")
            << std::optional<QString>(QStringLiteral("data:image/png,abc"));
        // The @ sign is outside the base64 alphabet, so this reference fails at the first decoding
        // step.
        QTest::newRow("not base64")
            << std::optional<QString>(QStringLiteral("data:image/png;base64,@@@@"));
        // This text passes the base64 step and fails only when its bytes are read as a picture.
        QTest::newRow("base64 of no image")
            << std::optional<QString>(QStringLiteral("data:image/png;base64,aGVsbG8="));
        QTest::newRow("ftp") << std::optional<QString>(QStringLiteral("ftp://x.it/l.png"));
        QTest::newRow("http") << std::optional<QString>(QStringLiteral("http://x.it/l.png"));
        QTest::newRow("file") << std::optional<QString>(QStringLiteral("file:///tmp/l.png"));
    }
    void unusableReferencesShowThePlaceholder() {
        QFETCH(std::optional<QString>, reference);
        // Declared before the window, so the window and its logos are destroyed first and the
        // network outlives whatever might still use it.
        RecordingNetwork network;
        setLogoNetwork(&network);
        PointerWindow window;
        QVERIFY(window.ready());
        auto* logo = window.add(new CompanyLogo(companyWithLogo(reference), 40));
        QVERIFY(waitUntil([logo] { return logo->shown() == CompanyLogo::Shown::placeholder; }));
        // With no picture to give proportions, the placeholder is a square with the side of the
        // requested height.
        QCOMPARE(logo->drawnRect(), QRectF(0, 0, 40, 40));
        // Nothing but https leaves the machine.
        QCOMPARE(network.requests.size(), 0);
        // Looked at for the undecodable row alone: a reference that fails the base64 step must
        // leave no entry behind.
        if (reference && reference->contains(QLatin1String("@@@@")))
            QVERIFY(!LogoCache::instance().contains(*reference));
    }

    void webLogoIsFetchedWithoutCookies() {
        const QString address = QStringLiteral("https://cdn.example.it/edil-ferri.png");
        RecordingNetwork network;
        // The address is answered with a PNG as a data URL, so the whole path from request to
        // shown picture runs offline.
        network.answers[address] = pngDataUrl(argbPng({30, 30}, Qt::blue));
        setLogoNetwork(&network);
        PointerWindow window;
        QVERIFY(window.ready());
        auto* logo = window.add(new CompanyLogo(companyWithLogo(address), 48));
        QVERIFY(waitUntil([&] { return logo->shown() == CompanyLogo::Shown::image; }));
        QCOMPARE(network.requests.size(), 1);
        QCOMPARE(network.requests.first().url().toString(), address);
        // Shows that the logo code adds no Cookie header of its own. The cookie jar of the default
        // client is a separate matter, checked in defaultClientKeepsNoCookies.
        QVERIFY(network.requests.first().rawHeader("Cookie").isEmpty());
        QCOMPARE(logo->drawnRect(), QRectF(0, 0, 48, 48));

        // Kept: a second logo of the same address asks nothing more.
        auto* again = window.add(new CompanyLogo(companyWithLogo(address), 48));
        // Checked without waiting: a fetched logo is kept like an inline one, and the request
        // count below must not grow.
        QCOMPARE(again->shown(), CompanyLogo::Shown::image);
        QCOMPARE(network.requests.size(), 1);
    }

    void failedWebLogoShowsThePlaceholder() {
        RecordingNetwork network;
        setLogoNetwork(&network);
        PointerWindow window;
        QVERIFY(window.ready());
        // The answers table is empty, so the request is sent on to the dead port and fails there;
        // the logo has to leave its waiting state by itself.
        auto* logo = window.add(
            new CompanyLogo(companyWithLogo(QStringLiteral("https://cdn.example.it/x.png")), 48));
        QVERIFY(waitUntil([&] { return logo->shown() == CompanyLogo::Shown::placeholder; }));
    }

    void defaultClientKeepsNoCookies() {
        QNetworkCookieJar* jar = logoNetwork()->cookieJar();
        const QUrl site(QStringLiteral("https://cdn.example.it/"));
        // setCookiesFromUrl returns true when at least one cookie was stored, so false together
        // with the empty list below means that the jar refused it.
        QVERIFY(!jar->setCookiesFromUrl({QNetworkCookie("vn_session", "segreto")}, site));
        QVERIFY(jar->cookiesForUrl(site).isEmpty());
    }

    void cacheStaysWithinItsBudget() {
        LogoCache& cache = LogoCache::instance();
        // Four entries of a quarter fill the budget exactly, so the next insert has to push one
        // out. The exact total checked below needs a budget divisible by 4.
        const qsizetype quarter = LogoCache::kBudgetBytes / 4;
        for (int n = 0; n < 4; ++n)
            cache.insert(QStringLiteral("logo-%1").arg(n), QByteArray(quarter, char('a' + n)));
        QCOMPARE(cache.totalBytes(), LogoCache::kBudgetBytes);
        // Used now: the oldest but one goes first.
        QVERIFY(cache.find(QStringLiteral("logo-0")));
        cache.insert(QStringLiteral("logo-4"), QByteArray(quarter, 'e'));
        QVERIFY(cache.totalBytes() <= LogoCache::kBudgetBytes);
        QVERIFY(cache.contains(QStringLiteral("logo-0")));
        QVERIFY(!cache.contains(QStringLiteral("logo-1")));
        QVERIFY(cache.contains(QStringLiteral("logo-4")));

        // Replacing an entry counts its bytes once.
        cache.insert(QStringLiteral("logo-4"), QByteArray(10, 'f'));
        // The entries are logo-0, logo-2, logo-3 and logo-4. Three of them still hold a quarter
        // each and the replaced one holds 10 bytes.
        QCOMPARE(cache.size(), 4);
        QCOMPARE(cache.totalBytes(), 3 * quarter + 10);

        // Too big to keep at all; the others stay.
        cache.insert(QStringLiteral("huge"), QByteArray(LogoCache::kBudgetBytes + 1, 'x'));
        // One byte over the whole budget: the cache must refuse the entry up front and not empty
        // itself in an attempt to make room.
        QVERIFY(!cache.contains(QStringLiteral("huge")));
        QCOMPARE(cache.size(), 4);
    }

    void cornerRadiusFollowsLarge() {
        CompanyLogo large(companyWithLogo(std::nullopt), 72, true);
        CompanyLogo small(companyWithLogo(std::nullopt), 32, false);
        QCOMPARE(large.cornerRadius(), 22.0);
        QCOMPARE(small.cornerRadius(), 9.0);
    }

    void placeholderIsTheMutedTile() {
        PointerWindow window(400, VTokens::darkTokens());
        QVERIFY(window.ready());
        auto* logo = window.add(new CompanyLogo(companyWithLogo(std::nullopt), 72, true));
        const QImage shot = logo->grab().toImage();
        const QColor corner = shot.pixelColor(1, 1);
        // Four pixels in from the left and half way down, where the cut of the corners does not
        // reach.
        const QColor middleEdge = shot.pixelColor(4, shot.height() / 2);
        // The corner is cut by the superellipse; the side is the muted fill.
        QVERIFY(corner != VTokens::darkTokens().muted);
        // rgb() compares the 8-bit colour channels alone, leaving out alpha and the way each
        // QColor stores its value.
        QCOMPARE(middleEdge.rgb(), VTokens::darkTokens().muted.rgb());
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestCompanyLogo)
#include "tst_company_logo.moc"
