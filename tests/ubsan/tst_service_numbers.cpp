// Built with the undefined-behaviour sanitizer and no recovery: an overflow anywhere on these
// paths aborts the suite with the sanitizer's report, before any comparison could pass.

#include "core/formatting.h"
#include "models/rec.h"
#include "models/shared_records.h"
#include "screens/connettori/motori.h"

#include <QTest>

#include <limits>

using namespace vellutara;

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();
constexpr qint64 kMin = std::numeric_limits<qint64>::min();

Rec record(const char* text) {
    return Rec::of(Json::parse(text));
}

}  // namespace

class TestServiceNumbers : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every accessor that reads a whole number, on values far beyond qint64.
    void recordAccessors_data() {
        QTest::addColumn<QByteArray>("object");
        QTest::addColumn<qint64>("whole");
        QTest::addColumn<QString>("text");
        QTest::newRow("1e300") << QByteArray(R"({"id":1e300})") << kMax << "1e+300";
        QTest::newRow("-1e300") << QByteArray(R"({"id":-1e300})") << kMin << "-1e+300";
        QTest::newRow("2^63") << QByteArray(R"({"id":9223372036854775808.0})") << kMax
                              << "9223372036854776000.0";
        QTest::newRow("-2^63 fits")
            << QByteArray(R"({"id":-9223372036854775808.0})") << kMin << "-9223372036854776000.0";
        QTest::newRow("the largest unsigned")
            << QByteArray(R"({"id":18446744073709551615})") << kMax << "18446744073709551615";
        QTest::newRow("a real id") << QByteArray(R"({"id":42.9})") << qint64(42) << "42.9";
    }

    void recordAccessors() {
        QFETCH(QByteArray, object);
        QFETCH(qint64, whole);
        QFETCH(QString, text);
        const Rec rec = record(object.constData());
        QCOMPARE(rec.id(), whole);
        QCOMPARE(rec.i("id"), whole);
        QCOMPARE(rec.iN("id"), std::optional<qint64>(whole));
        QCOMPARE(jsonWhole(rec.raw("id")), std::optional<qint64>(whole));
        QCOMPARE(rec.s("id"), text);
        QCOMPARE(jsonText(rec.json()), QStringLiteral("{id: ") + text + QLatin1Char('}'));
    }

    // The passkey list reads its dates as epochTime(jsonWhole(created_at)), as notifications do:
    // seconds so far in the past that their milliseconds leave qint64 stop at its lowest.
    void datesBeyondTheRange() {
        for (const char* created : {"-9e18", "-9000000000000000000", "-1e300"}) {
            const Json value = Json::parse(created);
            const QDateTime day = epochTime(jsonWhole(value).value_or(0));
            QCOMPARE(day.toMSecsSinceEpoch(), kMin);
            // How long ago it was is counted without overflowing either.
            QVERIFY(agoIt(day, QDateTime::fromMSecsSinceEpoch(1700000000000))
                        .endsWith(QStringLiteral(" mesi fa")));
        }
        QCOMPARE(epochTime(kMax).toMSecsSinceEpoch(), kMax);
    }

    void sharedRecords() {
        const AppNotification notification = AppNotification::fromJson(
            Json::parse(R"({"id":1e300,"created_at":-9e18,"read_at":-1e300})"));
        QCOMPARE(notification.id, kMax);
        QCOMPARE(notification.createdAt.toMSecsSinceEpoch(), kMin);
        QVERIFY(notification.readAt);
        QCOMPARE(notification.readAt->toMSecsSinceEpoch(), kMin);

        const CustomModuleInstance module =
            CustomModuleInstance::fromJson(Json::parse(R"({"id":-1e300,"label":"Rapportini"})"));
        QCOMPARE(module.id, kMin);

        const SidebarNavPref preference =
            SidebarNavPref::fromJson(Json::parse(R"({"key":"clienti","order":1e300})"));
        QCOMPARE(preference.order, kMax);
    }

    // An engine sign-in's end, however far out, and the time left until it, from any moment.
    void signInExpiry() {
        const qint64 now = 1'700'000'000'000;
        QCOMPARE(motori::remainingMs(record(R"({"expiresAt":1e300})"), now), kMax - now);
        QCOMPARE(motori::remainingMs(record(R"({"expiresAt":-1e300})"), now), qint64(0));
        QCOMPARE(motori::remainingMs(record(R"({"expiresAt":"1e300"})"), kMin), kMax);
        QCOMPARE(motori::remainingMs(kMin, kMax), qint64(0));
        QCOMPARE(motori::remainingMs(kMax, kMin), kMax);
    }
};

QTEST_GUILESS_MAIN(TestServiceNumbers)
#include "tst_service_numbers.moc"
