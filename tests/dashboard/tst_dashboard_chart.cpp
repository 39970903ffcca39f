// The dashboard cards' charts and numbers: which chart a card record draws, the number format,
// and the geometry the painted chart computes (sectors, bars, points, axes), checked as shapes
// rather than pixels.

#include "controls/tone_text.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "models/rec.h"
#include "screens/dashboard/dashboard_chart.h"
#include "screens/dashboard/dashboard_widgets.h"
#include "suite_main.h"

#include <QTest>

#include <cmath>
#include <memory>

using namespace vellutara;
using Kind = DashboardChart::Kind;
using vellutara::kit::AnimationDriver;

namespace {

// The text is read only during this call, so a temporary byte buffer such as the one in kinds() is
// enough.
Rec card(const char* json) {
    return Rec::of(Json::parse(json));
}

// Labels count from 0, so the second entry is "voce 1"; axes() relies on that.
std::vector<DashboardChart::Entry> entries(std::initializer_list<double> values) {
    std::vector<DashboardChart::Entry> made;
    int index = 0;
    for (const double value : values)
        made.push_back({QStringLiteral("voce %1").arg(index++), value});
    return made;
}

// A chart laid out in a themed window, as a card holds it.
struct Shown {
    // The theme scope is made first and takes the chart as its child before any size is set. Tests
    // read geometry computed from the chart's size, so pass another width where the entries need
    // more room.
    explicit Shown(Kind kind, std::vector<DashboardChart::Entry> data, int width = 320) {
        scope = std::make_unique<VThemeScope>(VTokens::light());
        chart = new DashboardChart(kind, std::move(data));
        scope->setChild(chart);
        scope->resize(width, DashboardChart::kHeight);
        // The chart is sized directly as well, because the window is never shown here and the
        // geometry must not depend on a layout pass having run.
        chart->resize(width, DashboardChart::kHeight);
    }
    std::unique_ptr<VThemeScope> scope;
    // This struct never deletes the chart, so use the pointer only while scope is alive.
    DashboardChart* chart;
};

}  // namespace

// Qt Test runs the private slots as cases, and a slot ending in _data supplies the rows for the
// slot it is named after. init() and cleanup() run around every row, not just once per function.
class TestDashboardChart : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A failure here makes Qt Test skip every case.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // With the manual clock on, animations move only when a test calls advance(), so values read
    // in between do not depend on how fast the machine is.
    void init() { AnimationDriver::instance().setManualClock(true); }
    // The driver is one shared instance, so the setting must be undone. Qt Test calls cleanup()
    // even when a check in the case has failed.
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    // The rows pin a dot between thousands, a comma before decimals, and either two decimals or
    // none.
    void format_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole") << 1234.0 << QStringLiteral("1.234");
        QTest::newRow("half") << 0.5 << QStringLiteral("0,50");
        QTest::newRow("fraction") << 1234.5 << QStringLiteral("1.234,50");
        QTest::newRow("negative") << -3.0 << QStringLiteral("-3");
        QTest::newRow("millions") << 2500000.0 << QStringLiteral("2.500.000");
        QTest::newRow("zero") << 0.0 << QStringLiteral("0");
        // Whether decimals appear is decided after rounding: 7.001 becomes 7.00 at two places, so
        // it prints as a whole number.
        QTest::newRow("rounds to whole") << 7.001 << QStringLiteral("7");
        // A value that rounds to zero must lose its sign too, or the card would read "-0".
        QTest::newRow("tiny negative") << -0.001 << QStringLiteral("0");
    }
    void format() {
        QFETCH(double, value);
        QFETCH(QString, shown);
        QCOMPARE(dashboardFmt(value), shown);
    }

    // Which chart a record draws, in the order the cases are tried.
    void kinds_data() {
        QTest::addColumn<QString>("record");
        // The expected result is coded as a prefix and a rest: "none" for no widget, "text:" with
        // a sentence or number, "chart:" with a kind, "metrics:" with the texts joined by bars.
        // kinds() cuts the prefix off by its length.
        QTest::addColumn<QString>("drawn");
        QTest::newRow("error wins over data")
            << R"({"chart_type":"bar","error":"Banca non collegata","data":{"series":[{"label":"a","value":1}]}})"
            << "text:Banca non collegata";
        QTest::newRow("empty error is no error")
            << R"({"chart_type":"number","error":"","data":{"value":12}})"
            << "text:12";
        QTest::newRow("no data") << R"({"chart_type":"number"})"
                                 << "none";
        // An array counts as no data at all, the same as a missing key: no widget is built.
        QTest::newRow("data not an object") << R"({"chart_type":"number","data":[1]})"
                                            << "none";
        QTest::newRow("number") << R"({"chart_type":"number","data":{"value":1234.0}})"
                                << "text:1.234";
        // The text is read with a decimal point and shown with a comma, so a number sent as a
        // string looks like any other.
        QTest::newRow("number as text") << R"({"chart_type":"number","data":{"value":"0.5"}})"
                                        << "text:0,50";
        // Empty data still gives a widget with a sentence, unlike missing data, which gives none.
        QTest::newRow("metrics empty") << R"({"chart_type":"multi_number","data":{"metrics":[]}})"
                                       << "text:Nessun dato ancora disponibile.";
        // The second metric has no label, yet an empty text still stands in its place. That is the
        // gap between the two bars after 3: label, value, empty label, value.
        QTest::newRow("metrics")
            << R"({"chart_type":"multi_number","data":{"metrics":[{"label":"Aperte","value":3},{"value":"1500.5"}]}})"
            << "metrics:Aperte|3||1.500,50";
        QTest::newRow("pie")
            << R"({"chart_type":"pie","data":{"series":[{"label":"a","value":1}]}})"
            << "chart:pie";
        QTest::newRow("line")
            << R"({"chart_type":"line","data":{"series":[{"label":"a","value":1}]}})"
            << "chart:line";
        QTest::newRow("bar")
            << R"({"chart_type":"bar","data":{"series":[{"label":"a","value":1}]}})"
            << "chart:bar";
        QTest::newRow("unknown type draws bars")
            << R"({"chart_type":"radar","data":{"series":[{"label":"a","value":1}]}})"
            << "chart:bar";
        QTest::newRow("series empty") << R"({"chart_type":"pie","data":{"series":[]}})"
                                      << "text:Nessun dato ancora disponibile.";
        // An object without a series is treated like one with an empty series, not like a record
        // without data.
        QTest::newRow("series absent") << R"({"chart_type":"line","data":{}})"
                                       << "text:Nessun dato ancora disponibile.";
    }
    void kinds() {
        QFETCH(QString, record);
        QFETCH(QString, drawn);
        VThemeScope scope(VTokens::light());
        // The returned widget has no other owner here, so the unique_ptr deletes it. The UTF-8
        // temporary lives until the end of this statement, which covers the parsing.
        std::unique_ptr<QWidget> chart(
            buildDashboardWidgetChart(card(record.toUtf8().constData())));
        if (drawn == u"none") {
            QVERIFY(!chart);
            return;
        }
        QVERIFY(chart);
        if (drawn.startsWith(u"text:")) {
            // The cast gives null for any other class, so the next check also proves which kind of
            // widget was built.
            auto* text = qobject_cast<ToneText*>(chart.get());
            QVERIFY(text);
            QCOMPARE(text->text(), drawn.mid(5));
        } else if (drawn.startsWith(u"chart:")) {
            auto* painted = qobject_cast<DashboardChart*>(chart.get());
            QVERIFY(painted);
            const QString kind = drawn.mid(6);
            // Any name other than pie or line expects bars, which matches the fallback for unknown
            // types.
            QCOMPARE(painted->kind(), kind == u"pie"    ? Kind::pie
                                      : kind == u"line" ? Kind::line
                                                        : Kind::bar);
            // Nothing in this test sizes the chart, so the height must come from the builder.
            QCOMPARE(painted->height(), DashboardChart::kHeight);
        } else {
            // The texts are compared in child order, so each label must be created before its
            // value and the metrics in record order.
            QStringList texts;
            for (ToneText* text : chart->findChildren<ToneText*>()) texts << text->text();
            QCOMPARE(texts.join(u'|'), drawn.mid(8));
            for (ToneText* text : chart->findChildren<ToneText*>())
                QCOMPARE(text->parentWidget()->width(), 130);
        }
    }

    // Seven sectors over five chart colours start again from the first; the sectors share the
    // circle by value and leave a gap along each boundary.
    void pieSectors() {
        // The values add up to 100, so 30 takes 108 degrees, 20 takes 72 and each 10 takes 36.
        Shown shown(Kind::pie, entries({30, 20, 10, 10, 10, 10, 10}));
        const std::vector<DashboardChart::Sector> sectors = shown.chart->sectors();
        QCOMPARE(sectors.size(), size_t(7));
        const VTokens& tokens = VThemeScope::of(shown.chart);
        // The modulo 5 below holds only for a palette of this size; changing the theme's chart
        // colours means changing these checks.
        QCOMPARE(tokens.charts.size(), 5);
        for (size_t index = 0; index < sectors.size(); ++index)
            QCOMPARE(sectors[index].colour, tokens.charts.at(int(index % 5)));
        QCOMPARE(sectors[5].colour, sectors[0].colour);
        QCOMPARE(sectors[6].colour, sectors[1].colour);

        double total = 0.0;
        for (const auto& sector : sectors) total += sector.spanAngle;
        // The sign of the sum is dropped, so the sectors may run either way round.
        QVERIFY(std::abs(std::abs(total) - 360.0) < 1e-6);
        QVERIFY(std::abs(sectors[0].spanAngle / sectors[1].spanAngle - 1.5) < 1e-9);
        // Each starts where the one before ended.
        for (size_t index = 1; index < sectors.size(); ++index)
            QVERIFY(std::abs(sectors[index].startAngle - (sectors[index - 1].startAngle +
                                                          sectors[index - 1].spanAngle)) < 1e-6);

        // On a boundary ray nothing is filled; beside it, the sector is.
        const QPointF centre = QRectF(shown.chart->rect()).center();
        // Angles are in degrees, counter-clockwise, while widget y grows downwards, hence the
        // minus before each sine.
        const double boundary = qDegreesToRadians(sectors[1].startAngle);
        const QPointF onRay = centre + QPointF(50 * std::cos(boundary), -50 * std::sin(boundary));
        for (const auto& sector : sectors) QVERIFY(!sector.path.contains(onRay));
        // Half the span is added with its own sign, so this finds the middle whichever way the
        // sectors run.
        const double inside = qDegreesToRadians(sectors[1].startAngle + sectors[1].spanAngle / 2.0);
        QVERIFY(sectors[1].path.contains(centre +
                                         QPointF(50 * std::cos(inside), -50 * std::sin(inside))));
        // Radius 80: a point at 79 along the middle is in, at 81 out.
        QVERIFY(sectors[1].path.contains(centre +
                                         QPointF(79 * std::cos(inside), -79 * std::sin(inside))));
        QVERIFY(!sectors[1].path.contains(centre +
                                          QPointF(81 * std::cos(inside), -81 * std::sin(inside))));
    }

    // Zero and negative values have no share of the circle, and with no positive total there is
    // nothing to divide by, so the list must be empty.
    void pieWithoutPositiveValuesDrawsNothing() {
        Shown shown(Kind::pie, entries({0, -4}));
        QVERIFY(shown.chart->sectors().empty());
    }

    // One bar per entry, 18 wide, from 0 to its value, coloured in turn.
    void bars() {
        // The -5 puts the base line inside the plot, and the sixth entry makes the colours start
        // over.
        Shown shown(Kind::bar, entries({10, 20, -5, 5, 5, 5}), 420);
        const std::vector<DashboardChart::Bar> bars = shown.chart->bars();
        QCOMPARE(bars.size(), size_t(6));
        const VTokens& tokens = VThemeScope::of(shown.chart);
        for (size_t index = 0; index < bars.size(); ++index) {
            QCOMPARE(bars[index].rect.width(), DashboardChart::kBarWidth);
            QCOMPARE(bars[index].colour, tokens.charts.at(int(index % 5)));
        }
        // The value 20 stands twice as high as 10 only if the scale is linear and bars are
        // measured from zero.
        QVERIFY(std::abs(bars[1].rect.height() - 2 * bars[0].rect.height()) < 1e-6);
        // All bars stand on the same base line: positive ones above, the negative one below.
        QVERIFY(std::abs(bars[0].rect.bottom() - bars[1].rect.bottom()) < 1e-6);
        QVERIFY(std::abs(bars[2].rect.top() - bars[0].rect.bottom()) < 1e-6);
        // Left to right, in the plot, clear of the value band.
        for (size_t index = 1; index < bars.size(); ++index)
            QVERIFY(bars[index].rect.left() > bars[index - 1].rect.right());
        const QRectF plot = shown.chart->plotRect();
        QCOMPARE(plot.left(), double(DashboardChart::kValueBand));
        QCOMPARE(plot.bottom(), double(DashboardChart::kHeight - DashboardChart::kLabelBand));
        // The hundredth of a pixel allows for rounding where a bar touches the plot's edge.
        for (const auto& bar : bars)
            QVERIFY(plot.adjusted(-0.01, -0.01, 0.01, 0.01).contains(bar.rect));
    }

    // The axis labels: each value line is named by the number format; each entry by its label,
    // 6 below the plot.
    void axes() {
        Shown shown(Kind::bar, entries({1200, 3400.5, 800}));
        const std::vector<double> ticks = shown.chart->valueTicks();
        QVERIFY(ticks.size() >= 3);
        // The smallest entry is 800, yet the axis must start at 0. A fuzzy comparison against zero
        // accepts only an exact zero.
        QCOMPARE(ticks.front(), 0.0);
        // The top line must reach the largest value, or its bar would leave the plot.
        QVERIFY(ticks.back() >= 3400.5);
        const auto values = shown.chart->valueLabels();
        QCOMPARE(values.size(), ticks.size());
        for (size_t index = 0; index < ticks.size(); ++index)
            QCOMPARE(values[index].text, dashboardFmt(ticks[index]));
        const auto labels = shown.chart->entryLabels();
        QCOMPARE(labels.size(), size_t(3));
        QCOMPARE(labels[1].text, QStringLiteral("voce 1"));
        QCOMPARE(labels[1].at.y(), shown.chart->plotRect().bottom() + DashboardChart::kLabelGap);
        // The label's anchor is centred under its own bar, so both must use the same horizontal
        // positions.
        QCOMPARE(labels[1].at.x(), shown.chart->bars()[1].rect.center().x());
    }

    // The line runs through its points, left to right, higher values higher up; it bends
    // between them rather than going straight.
    void line() {
        Shown shown(Kind::line, entries({10, 30, 20, 40}));
        const std::vector<QPointF> points = shown.chart->linePoints();
        QCOMPARE(points.size(), size_t(4));
        // The first and last points sit right on the plot's edges, so the line uses the full
        // width.
        QCOMPARE(points.front().x(), shown.chart->plotRect().left());
        QCOMPARE(points.back().x(), shown.chart->plotRect().right());
        // Smaller y is higher on screen: 30 lies above 10, then 20 lies below 30.
        QVERIFY(points[1].y() < points[0].y());
        QVERIFY(points[2].y() > points[1].y());
        const QPainterPath path = shown.chart->linePath();
        QCOMPARE(path.pointAtPercent(0.0), points.front());
        QVERIFY((path.pointAtPercent(1.0) - points.back()).manhattanLength() < 1e-6);
        // A painter path stores one element for the start and three for each cubic curve, two
        // handles and an end. Four points make three curves, so 10 elements.
        QCOMPARE(path.elementCount(), 1 + 3 * 3);
        // Elements 3, 6 and 9 are the curve ends, which must hit the data points exactly rather
        // than pass near them.
        for (int index = 1; index < 4; ++index)
            QCOMPARE(QPointF(path.elementAt(index * 3)), points[size_t(index)]);
        // Smoothness 0.35: the handle leaving the second point follows the direction from the
        // first point to the third, 0.35 / 2 of that span long.
        const QPointF lead = path.elementAt(4);  // first handle of the second segment
        // Element 0 is the start and 1 to 3 are the first curve, so 4 is the handle leaving
        // points[1]. It lies 0.175 of the way along the vector from points[0] to points[2].
        const QPointF expected =
            points[1] + (points[2] - points[0]) * (DashboardChart::kSmoothness / 2.0);
        QVERIFY((lead - expected).manhattanLength() < 1e-6);
        QVERIFY(shown.chart->bars().empty() && shown.chart->sectors().empty());
    }

    // New data moves there over 150 ms, linearly; an entry that is new grows from 0.
    void animatesChanges() {
        Shown shown(Kind::bar, entries({10, 20}));
        shown.chart->setEntries(entries({30, 20, 8}));
        std::vector<double> values = shown.chart->shownValues();
        // Before the clock moves, the old values are still shown, but the list already has its new
        // length, with the added entry at 0.
        QCOMPARE(values, (std::vector<double>{10, 20, 0}));
        // At 75 of 150 ms the change is half done: 10 to 30 stands at 20, and 0 to 8 at 4.
        AnimationDriver::instance().advance(75);
        values = shown.chart->shownValues();
        QVERIFY(std::abs(values[0] - 20.0) < 1.0);
        QVERIFY(std::abs(values[2] - 4.0) < 0.5);
        // The total is now 155 ms, past the end. The vectors are compared exactly, so the
        // animation must finish on the target values themselves.
        AnimationDriver::instance().advance(80);
        QCOMPARE(shown.chart->shownValues(), (std::vector<double>{30, 20, 8}));
    }
};

// A Q_OBJECT class defined in a .cpp file needs its generated moc code included after it, so keep
// that include at the end.
VELLUTARA_TEST_MAIN(TestDashboardChart)
#include "tst_dashboard_chart.moc"
