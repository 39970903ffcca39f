// The user's navigation list from the sidebar preferences, and the icons of the notification
// types.

#include "core/lucide_icons.h"
#include "kit/async_value.h"
#include "layout/nav_items.h"
#include "models/shared_records.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;

namespace {

using Prefs = std::vector<SidebarNavPref>;

// The third and fourth fields drive the list; the second stays empty, so the labels the rows
// expect cannot come from the preference itself.
SidebarNavPref pref(const char* key, bool visible, qint64 order) {
    return SidebarNavPref{QString::fromLatin1(key), QString(), visible, order};
}

QStringList labels(const QList<NavItem>& items) {
    QStringList result;
    for (const NavItem& item : items) result << item.label;
    return result;
}

// Read from navItems at run time, so the fallback cases follow any edit to that list, while the
// other rows spell out their labels and must be updated by hand.
QStringList defaultLabels() {
    return labels(navItems);
}

}  // namespace

Q_DECLARE_METATYPE(std::optional<Prefs>)

class TestNavigationList : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void followsThePreferences_data() {
        QTest::addColumn<std::optional<Prefs>>("prefs");
        QTest::addColumn<QStringList>("expected");

        // An absent list and an empty one differ: without preferences the full default list shows,
        // with an empty list nothing does.
        QTest::newRow("no preferences") << std::optional<Prefs>() << defaultLabels();
        QTest::newRow("empty preferences") << std::optional<Prefs>(Prefs{}) << QStringList();
        // "/clienti" has the lowest order, 0, but is hidden, and "/altro" matches no navigation
        // item. That leaves "/mail" (1) before "/" (2), the reverse of their order values only if
        // sorting were skipped or inverted.
        QTest::newRow("hidden, unknown and reordered")
            << std::optional<Prefs>(Prefs{pref("/mail", true, 1), pref("/", true, 2),
                                          pref("/clienti", false, 0), pref("/altro", true, 3)})
            << QStringList{QStringLiteral("Mail"), QStringLiteral("Dashboard")};
        // Order -1 moves the last entry to the front. The two entries with order 5 must stay as
        // given, "/fatture" before "/clienti", so the sort has to be stable.
        QTest::newRow("equal orders keep the service's order")
            << std::optional<Prefs>(Prefs{pref("/fatture", true, 5), pref("/clienti", true, 5),
                                          pref("/cantieri", true, -1)})
            << QStringList{QStringLiteral("Commesse"), QStringLiteral("Fatture di Vendita"),
                           QStringLiteral("Clienti")};
        // A capital letter or a trailing slash is enough to miss the route, so only "/documents"
        // yields an item.
        QTest::newRow("routes compared exactly")
            << std::optional<Prefs>(Prefs{pref("/Mail", true, 0), pref("/mail/", true, 1),
                                          pref("/documents", true, 2)})
            << QStringList{QStringLiteral("Documenti")};
    }

    void followsThePreferences() {
        QFETCH(std::optional<Prefs>, prefs);
        QFETCH(QStringList, expected);
        QCOMPARE(labels(userNavItems(prefs)), expected);
    }

    // The provider's value: only data counts, also the data kept on show while it reloads.
    void fromTheProvidersValue() {
        using Value = kit::AsyncValue<Prefs>;
        const Prefs mailOnly{pref("/mail", true, 0)};
        QCOMPARE(labels(userNavItems(Value())), defaultLabels());
        QCOMPARE(labels(userNavItems(
                     Value::failure(std::make_exception_ptr(std::runtime_error("offline"))))),
                 defaultLabels());
        // toLoading() keeps the earlier data, so the list stays at Mail during a reload instead of
        // jumping back to the defaults.
        QCOMPARE(labels(userNavItems(Value::data(mailOnly).toLoading())),
                 QStringList{QStringLiteral("Mail")});
        QCOMPARE(labels(userNavItems(Value::data(Prefs{}))), QStringList());
    }

    void notificationIcons_data() {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<uint>("icon");
        // The name serves both as the row's tag and as the input.
        const auto row = [](const char* name, uint icon) {
            QTest::newRow(name) << std::optional<QString>(QString::fromLatin1(name)) << icon;
        };
        row("Lock", lucide::kLock);
        row("ShieldAlert", lucide::kShieldAlert);
        row("Receipt", lucide::kReceipt);
        row("ReceiptText", lucide::kReceiptText);
        row("Building2", lucide::kBuilding2);
        row("CalendarClock", lucide::kCalendarClock);
        row("Unlock", lucide::kLockOpen);
        row("Mail", lucide::kMail);
        row("FolderOpen", lucide::kFolderOpen);
        row("Landmark", lucide::kLandmark);
        // Matching is case-sensitive: "lock" gets the same fallback icon as an unknown or empty
        // name.
        row("lock", lucide::kReceiptText);
        row("Bell", lucide::kReceiptText);
        row("", lucide::kReceiptText);
        // Added without the lambda, which always wraps a string. The u suffix is needed because Qt
        // Test checks the value's type against the uint column.
        QTest::newRow("none") << std::optional<QString>() << 58796u;
    }

    void notificationIcons() {
        QFETCH(std::optional<QString>, name);
        QFETCH(uint, icon);
        QCOMPARE(uint(notificationIcon(name)), icon);
    }
};

VELLUTARA_TEST_GUILESS_MAIN(TestNavigationList)
#include "tst_navigation_list.moc"
