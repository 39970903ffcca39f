// The "nav" performance tour on the manual clock: its stops, its timing lines and their
// arithmetic, and the frames measured on a real window.

#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/frame_timings.h"
#include "kit/providers.h"
#include "router.h"
#include "state/auth_provider.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>

using namespace vellutara;
using kit::AnimationDriver;
using test::waitUntil;

namespace {

// A fixed signed-in session keeps the sign-in redirect out of the way; signed out, the tour's
// stops would all end on "/sign-in".
class SignedIn : public AuthController {
protected:
    AuthState build() override {
        return AuthState::authenticated(Me{1, QStringLiteral("a@b.it"), QStringLiteral("A")}, {},
                                        std::nullopt);
    }
};

// A file that cannot be opened gives an empty list, just as an empty file does, so the tests ask
// QFile::exists where absence matters. Skipping empty parts drops the piece after a final newline,
// which would otherwise count as a line.
QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

QString line(const QString& stop, const QString& stats) {
    return QStringLiteral("route ") + stop + QStringLiteral(": ") + stats;
}

// With no frames there is nothing to divide by, yet the averages must read 0.00 rather than nan.
const QString kNoFrames =
    QStringLiteral("frames=0 slow=0 avgBuild=0.00ms avgRaster=0.00ms maxBuild=0.0 maxRaster=0.0");

// The router as the window holds it: under the tokens its pages paint from.
struct Routed {
    // Declared first because the router's initialiser reads from it. Members are destroyed in
    // reverse order, so the scope goes while the container still exists.
    kit::ProviderContainer container{
        {authProvider.overrideWith([] { return std::make_unique<SignedIn>(); })}};
    VThemeScope scope{VTokens::light()};
    kit::Router* router = container.read(routerProvider)->createRouter();

    Routed() { scope.setChild(router); }
};

class CountingPaints : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        ++paints;
        QPainter(this).fillRect(rect(), palette().window());
    }
};

class TestPerfTour : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The driver is one shared instance. Under the manual clock its time passes only through
    // advance(), so whole periods need no real waiting; cleanup hands the clock back even after a
    // failed test.
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void stats_data() {
        QTest::addColumn<QList<QPointF>>("frames");  // x: build, y: raster
        QTest::addColumn<QString>("summary");

        QTest::newRow("none") << QList<QPointF>() << kNoFrames;
        QTest::newRow("one slow raster")
            << QList<QPointF>{{5.0, 20.0}, {3.0, 4.0}}
            << "frames=2 slow=1 avgBuild=4.00ms avgRaster=12.00ms maxBuild=5.0 maxRaster=20.0";
        QTest::newRow("at the limit is not slow")
            << QList<QPointF>{{16.7, 16.7}}
            << "frames=1 slow=0 avgBuild=16.70ms avgRaster=16.70ms maxBuild=16.7 maxRaster=16.7";
        // A slow build is enough: 16.76 is over the limit that 16.7 only meets. The builds average
        // 16.764 / 3 = 5.588, printed 5.59, the rasters 1 / 3, printed 0.33, and the maximum 16.76
        // rounds to 16.8.
        QTest::newRow("slow build")
            << QList<QPointF>{{16.76, 1.0}, {0.004, 0.0}, {0.0, 0.0}}
            << "frames=3 slow=1 avgBuild=5.59ms avgRaster=0.33ms maxBuild=16.8 maxRaster=1.0";
    }

    void stats() {
        QFETCH(QList<QPointF>, frames);
        QFETCH(QString, summary);
        FrameStats stats;
        for (const QPointF& frame : frames) stats.add(frame.x(), frame.y());
        QCOMPARE(stats.summary(), summary);
    }

    // Every 2 s one line for the stretch just ended, then the next stop; after ten stops the
    // tour starts over.
    void tourWritesALinePerStopAndMovesOn() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("perf.txt"));
        Routed routed;
        kit::Router* router = routed.router;
        auto* tour = new RoutePerfTour(router, file);

        tour->recordFrame(5.0, 20.0);
        tour->recordFrame(3.0, 4.0);
        // Stops 16 ms short of the period, when neither the file nor the location may have
        // changed. The next 16 ms land exactly on the period, which must be enough to end the
        // stretch.
        AnimationDriver::instance().advance(RoutePerfTour::kPeriodMs - 16);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(router->location(), QStringLiteral("/"));

        AnimationDriver::instance().advance(16);
        QCOMPARE(linesOf(file),
                 QStringList{line("/",
                                  "frames=2 slow=1 avgBuild=4.00ms avgRaster=12.00ms "
                                  "maxBuild=5.0 maxRaster=20.0")});
        QCOMPARE(router->location(), QStringLiteral("/clienti"));

        // The counters start again for every stretch.
        AnimationDriver::instance().advance(RoutePerfTour::kPeriodMs);
        QCOMPARE(linesOf(file).value(1), line("/clienti", kNoFrames));
        QCOMPARE(router->location(), QStringLiteral("/fatture"));

        AnimationDriver::instance().advance(8 * RoutePerfTour::kPeriodMs);
        const QStringList lines = linesOf(file);
        QCOMPARE(lines.size(), 10);
        const QStringList stops{"/", "/clienti", "/fatture", "/preventivi", "/registro-lavori"};
        for (int i = 0; i < 10; ++i)
            QCOMPARE(lines[i].section(u':', 0, 0), "route " + stops[i % 5]);
        QCOMPARE(router->location(), QStringLiteral("/"));
        QCOMPARE(tour->position(), 0);

        // Appended, never rewritten.
        AnimationDriver::instance().advance(RoutePerfTour::kPeriodMs);
        QCOMPARE(linesOf(file).size(), 11);
    }

    // A file that cannot be written leaves the tour going.
    void unwritableFileIsNotFatal() {
        QTemporaryDir folder;
        // The folder "missing" is never created, so the file cannot be opened for writing. Two
        // periods must still move the router from "/" past "/clienti" to "/fatture".
        const QString file = folder.filePath(QStringLiteral("missing/perf.txt"));
        Routed routed;
        kit::Router* router = routed.router;
        new RoutePerfTour(router, file);
        AnimationDriver::instance().advance(2 * RoutePerfTour::kPeriodMs);
        QVERIFY(!QFile::exists(file));
        QCOMPARE(router->location(), QStringLiteral("/fatture"));
    }

    // Measured frames: the window still paints, and each repaint is one frame.
    void framesOfARealWindow() {
        CountingPaints window;
        window.resize(200, 120);
        QList<QPointF> frames;
        // Declared after the window and the list its callback writes to, so it is destroyed before
        // both.
        FrameTimings timings(&window, [&](double build, double raster) {
            frames.append({build, raster});
        });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Waits for both the first paint and its measurement before taking the baselines; a late
        // first frame could otherwise pass for the one that update() causes.
        QVERIFY(waitUntil([&] { return window.paints > 0 && !frames.isEmpty(); }));

        const int paints = window.paints;
        const qsizetype counted = frames.size();
        window.update();
        QVERIFY(waitUntil([&] { return window.paints > paints; }));
        // Checked without a further wait, so the frame must be reported by the time its paint has
        // been seen.
        QVERIFY(frames.size() > counted);
        for (const QPointF& frame : frames) {
            QVERIFY(frame.x() >= 0.0);
            QVERIFY(frame.y() >= 0.0);
        }
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestPerfTour)
#include "tst_perf_tour.moc"
