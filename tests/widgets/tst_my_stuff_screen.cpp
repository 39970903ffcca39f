// The page "Le mie cose" over the stand-in service: its sections as the answer fills them
// (empty and filled lists, labels falling back to the resource key, payloads that are no
// object), the lock times in seconds and milliseconds, the load failure with its retry, and
// the recovery of a draft, answered, failed or arriving after the page has closed.

#include "controls/common_blocks.h"
#include "controls/form_blocks.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "kit/provider_scope.h"
#include "layout/module_scaffold.h"
#include "pointer_window.h"
#include "screens/my_stuff/my_stuff_screen.h"
#include "service_fixture.h"
#include "stand_in_app.h"
#include "state/auth_provider.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "table_metatypes.h"
#include "test_wait.h"

#include <QDateTime>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using kit::AnimationDriver;
using test::runTask;
using test::waitUntil;

namespace {

// Used both to replace the service's answer and to count how often the page asked for its lists.
const QString kStuffPath = QStringLiteral("/api/webchat/my-stuff");

// 1 March 2025, 09:05:03 local time, in seconds since 1970.
qint64 marchFirstSeconds() {
    // A QDateTime built from a date and a time alone is in local time. The expected text
    // "09:05:03" therefore holds in whatever time zone the tests run, while the number of seconds
    // differs.
    return QDateTime(QDate(2025, 3, 1), QTime(9, 5, 3)).toSecsSinceEpoch();
}

// The stand-in app signed in as the demo user, and the page in a shown window under a theme
// and provider scope, as the shell holds it.
class MyStuffWindow : public test::StandInApp {
public:
    // Signs in, then shows the page; false when either failed.
    bool start(QSize size = QSize(1100, 800)) {
        // Signing in comes before the page is made, so the page's first request already belongs to
        // the demo user.
        makeWindow(VTokens::light());
        if (!signIn(demo::kOwnerEmail, demo::kTotpCode))
            return false;
        auto* area = new test::PointerPage;
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(24, 24, 24, 24);
        // Adding the page to the layout makes it a child of `area`, so `page` is only a borrowed
        // pointer. A test that deletes the page must stop using it afterwards.
        page = new MyStuffScreen;
        layout->addWidget(page);
        scope->setChild(area);
        scope->resize(size);
        scope->show();
        scope->activateWindow();
        return QTest::qWaitForWindowActive(scope.get());
    }

    void settle() { test::settle(1000, 1); }

    // Runs until the body shows `state`, the clock passing as it goes.
    bool until(StatusViewBase::Shown state) {
        // Waiting for the fade to end as well keeps the checks that follow from reading texts and
        // positions in the middle of a change.
        return waitUntil([&] {
            settle();
            return page->body()->shown() == state && !page->body()->isFading();
        });
    }

    // Lists the toasts now in the overlay layer, with " (errore)" after error ones, so one
    // comparison covers both text and kind. The layer is looked up from `page`, which must still
    // exist.
    QStringList toasts() {
        QStringList messages;
        kit::OverlayLayer* layer = kit::OverlayLayer::of(page);
        // Without a layer the loop runs over an empty list, and the result is simply no toasts.
        for (kit::OverlayEntry* entry : layer ? layer->entries() : QList<kit::OverlayEntry*>()) {
            if (auto* shown = qobject_cast<VToast*>(entry->content()))
                messages << shown->message() +
                                (shown->isError() ? QStringLiteral(" (errore)") : QString());
        }
        return messages;
    }

    // Returns null when the page has no such section. `describe` turns that into an empty list,
    // which is how a table row says that the section must be absent.
    VSection* section(const char* name) const {
        return page->findChild<VSection*>(QString::fromLatin1(name));
    }

    // Found by label, in the order of the widget tree. `recovery` relies on that order when it
    // takes the first button for the first draft.
    QList<VButton*> recoverButtons() const {
        QList<VButton*> buttons;
        for (VButton* button : page->findChildren<VButton*>()) {
            if (button->options().label == u"Recupera")
                buttons << button;
        }
        return buttons;
    }

    // Null until `start` has signed in, so the helpers that read the page may only be called after
    // a successful start.
    MyStuffScreen* page = nullptr;
};

// A section as read from top to bottom: its title, then every text, "[badge]", "<button>",
// and "—" for a rule between rows.
void describe(QWidget* widget, QStringList& lines) {
    // Walks the children in the order the parent holds them, not by position on screen. Layouts
    // and other objects that are no widgets are skipped, as are widgets hidden themselves.
    for (QObject* child : widget->children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (!part || part->isHidden())
            continue;
        // A widget of a known kind ends the walk there, so labels that a badge or a button may
        // hold inside are not listed a second time.
        if (auto* label = qobject_cast<QLabel*>(part)) {
            lines << label->text();
        } else if (auto* text = qobject_cast<ToneText*>(part)) {
            lines << text->text();
        } else if (auto* badge = qobject_cast<VBadge*>(part)) {
            lines << QLatin1Char('[') + badge->options().label + QLatin1Char(']');
        } else if (auto* button = qobject_cast<VButton*>(part)) {
            // A rule has no class to ask for; it is recognised as a childless widget whose height
            // is fixed at 1. Changing the thickness of the rules would make them vanish from the
            // lists.
            lines << QLatin1Char('<') + button->options().label + QLatin1Char('>');
        } else if (part->children().isEmpty() && part->minimumHeight() == 1 &&
                   part->maximumHeight() == 1) {
            lines << QStringLiteral("—");
        } else {
            // Whatever is left counts as a container: it adds no line of its own, only those of
            // its children.
            describe(part, lines);
        }
    }
}

// Starts the walk at the section's content. A null section gives an empty list instead of a crash,
// so a missing section fails as a plain difference in the comparison.
QStringList describe(VSection* section) {
    QStringList lines;
    if (section)
        describe(section->content(), lines);
    return lines;
}

Json statusRule(const char* method, const QString& path, int status, Json body = nullptr) {
    Json rule{
        {"method", method}, {"path", path.toStdString()}, {"action", "status"}, {"status", status}};
    // A null body is left out of the rule altogether, so this helper cannot ask for an answer
    // whose body is an explicit null.
    if (!body.is_null())
        rule["body"] = std::move(body);
    return rule;
}

// The page tests share no state: each builds its own `MyStuffWindow`, and a rule has to be added
// before `start`, or the first load would not meet it. Tests that add no rule for the lists see
// the demo data: four drafts, three of them still recoverable.
class TestMyStuffScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The fonts must be there before a page is laid out, since `narrowPage` depends on how wide
    // the texts come out.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // What each section shows for an answer; an absent expectation means no such section.
    void sections_data() {
        QTest::addColumn<Json>("answer");
        QTest::addColumn<QStringList>("notifications");
        QTest::addColumn<QStringList>("drafts");
        QTest::addColumn<QStringList>("locks");

        // Once one list has something to show, empty drafts and locks still get a section, with a
        // count of 0 and a message. Empty notifications get none, which the rows below write as an
        // empty list.
        const QStringList noDrafts{QStringLiteral("Bozze recuperabili (0)"),
                                   MyStuffScreen::noDrafts()};
        const QStringList noLocks{QStringLiteral("Lock attivi a tuo nome (0)"),
                                  MyStuffScreen::noLocks()};
        const qint64 march = marchFirstSeconds();

        QTest::newRow("one notification, nothing else")
            << Json{{"notificationsUnread",
                     {{{"type", "sdi_scarto"}, {"payload", {{"message", "Fattura scartata"}}}}}},
                    {"drafts", Json::array()},
                    {"activeLocks", Json::array()}}
            << QStringList{QStringLiteral("Da non perdere (1)"), QStringLiteral("[sdi_scarto]"),
                           QStringLiteral("Fattura scartata")}
            << noDrafts << noLocks;

        // Only an object payload has a message: a text, a list, null or none show nothing.
        QTest::newRow("payloads that are no object")
            << Json{{"notificationsUnread",
                     {{{"type", "a"}, {"payload", "Fattura scartata"}},
                      {{"type", "b"}, {"payload", {"message"}}},
                      {{"type", "c"}, {"payload", nullptr}},
                      {{"type", "d"}},
                      {{"type", "e"}, {"payload", {{"message", 42}}}}}}}
            << QStringList{QStringLiteral("Da non perdere (5)"),
                           QStringLiteral("[a]"),
                           QString(),
                           QStringLiteral("[b]"),
                           QString(),
                           QStringLiteral("[c]"),
                           QString(),
                           QStringLiteral("[d]"),
                           QString(),
                           QStringLiteral("[e]"),
                           QStringLiteral("42")}
            << noDrafts << noLocks;

        // Recovered drafts keep their row but lose the button; rules only between rows.
        QTest::newRow("drafts") << Json{{"drafts",
                                         {{{"id", 304},
                                           {"resource_label", "Preventivo 43/2026"},
                                           {"resource_key", "preventivo:43"},
                                           {"reason", "Sessione scaduta"},
                                           {"recovered_at", nullptr}},
                                          {{"id", 303},
                                           {"resource_label", ""},
                                           {"resource_key", "fattura:bozza:129"},
                                           {"reason", "Conflitto"}},
                                          {{"id", 301},
                                           {"resource_label", nullptr},
                                           {"resource_key", "cliente:58"},
                                           {"reason", "Connessione persa"},
                                           {"recovered_at", 1797150000}}}}}
                                << QStringList()
                                << QStringList{QStringLiteral("Bozze recuperabili (3)"),
                                               QStringLiteral("Preventivo 43/2026"),
                                               QStringLiteral("Sessione scaduta"),
                                               QStringLiteral("<Recupera>"),
                                               QStringLiteral("—"),
                                               QStringLiteral("fattura:bozza:129"),
                                               QStringLiteral("Conflitto"),
                                               QStringLiteral("<Recupera>"),
                                               QStringLiteral("—"),
                                               QStringLiteral("cliente:58"),
                                               QStringLiteral("Connessione persa")}
                                << noLocks;

        // The same moment in three forms. As seconds it is about 1.74 thousand million, far below
        // the limit of 99 999 999 999; times 1000 it is far above. The extra 250 milliseconds and
        // the 0.75 second must not alter the shown time. An empty label and an absent one both
        // fall back to the resource key.
        QTest::newRow("locks in seconds and milliseconds")
            << Json{{"activeLocks",
                     {{{"resource_label", "Cantiere Via Roma 18"},
                       {"resource_key", "cantiere:7"},
                       {"locked_at", march}},
                      {{"resource_label", ""},
                       {"resource_key", "preventivo:43"},
                       {"locked_at", march * 1000 + 250}},
                      {{"resource_key", "tariffario:OG1"}, {"locked_at", double(march) + 0.75}}}}}
            << QStringList() << noDrafts
            << QStringList{QStringLiteral("Lock attivi a tuo nome (3)"),
                           QStringLiteral("Cantiere Via Roma 18"),
                           QStringLiteral("dal 01/03/2025, 09:05:03"),
                           QStringLiteral("preventivo:43"),
                           QStringLiteral("dal 01/03/2025, 09:05:03"),
                           QStringLiteral("tariffario:OG1"),
                           QStringLiteral("dal 01/03/2025, 09:05:03")};
    }

    void sections() {
        QFETCH(Json, answer);
        QFETCH(QStringList, notifications);
        QFETCH(QStringList, drafts);
        QFETCH(QStringList, locks);
        MyStuffWindow window;
        window.service.addRule(statusRule("GET", kStuffPath, 200, answer));
        QVERIFY(window.start());
        QVERIFY(window.until(StatusViewBase::Shown::content));

        // The full lists are compared, so an extra row, a lost badge or a rule after the last row
        // fails just as a wrong text does.
        QCOMPARE(describe(window.section("my-stuff-notifications")), notifications);
        QCOMPARE(describe(window.section("my-stuff-drafts")), drafts);
        QCOMPARE(describe(window.section("my-stuff-locks")), locks);

        // The sections stand in that order, 24 apart.
        QList<VSection*> shown;
        // Absent sections are skipped, so the gap is measured between neighbours really present.
        // Without notifications, only the one between drafts and locks is checked.
        for (const char* name : {"my-stuff-notifications", "my-stuff-drafts", "my-stuff-locks"}) {
            if (VSection* section = window.section(name))
                shown << section;
        }
        for (int index = 1; index < shown.size(); ++index) {
            // QRect::bottom is the last row inside the rectangle, hence the further 1. A section
            // covering rows 0 to 99 followed by one at 124 gives 124 - 99 - 1 = 24.
            QCOMPARE(shown[index]->y() - shown[index - 1]->geometry().bottom() - 1,
                     MyStuffScreen::kSectionGap);
        }
    }

    // All three lists empty or absent: the empty state alone, none of the sections.
    void nothingPending_data() {
        // Three ways for the service to say "nothing": empty lists, no keys at all, and keys
        // holding null. None of them may count as a failed load.
        QTest::addColumn<Json>("answer");
        QTest::newRow("empty lists") << Json{{"notificationsUnread", Json::array()},
                                             {"drafts", Json::array()},
                                             {"activeLocks", Json::array()}};
        QTest::newRow("absent lists") << Json::object();
        QTest::newRow("null lists") << Json{
            {"notificationsUnread", nullptr}, {"drafts", nullptr}, {"activeLocks", nullptr}};
    }

    void nothingPending() {
        QFETCH(Json, answer);
        MyStuffWindow window;
        window.service.addRule(statusRule("GET", kStuffPath, 200, answer));
        QVERIFY(window.start());
        QVERIFY(window.until(StatusViewBase::Shown::empty));
        // Here the drafts and locks sections with their count of 0 must not appear either, unlike
        // in `sections`, where another list is filled.
        QVERIFY(window.page->findChildren<VSection*>().isEmpty());
        QStringList texts;
        for (QLabel* label : window.page->body()->findChildren<QLabel*>()) texts << label->text();
        QVERIFY2(texts.contains(MyStuffScreen::emptyTitle()), qPrintable(texts.join(u'|')));
        QVERIFY2(texts.contains(MyStuffScreen::emptyMessage()), qPrintable(texts.join(u'|')));
    }

    // The frame: its title reaches the top bar, it keeps its description, no search box.
    void frame() {
        MyStuffWindow window;
        QVERIFY(window.start());
        QVERIFY(window.until(StatusViewBase::Shown::content));
        // The title is read from the shared provider, not from the page, and polled because it
        // need not be there at the moment the content is.
        QVERIFY(waitUntil(
            [&] { return window.container().read(pageTitleProvider) == u"Le mie cose"; }));
        // Comparing with an optional tells a page without a description from one whose description
        // is empty.
        QCOMPARE(window.page->scaffold()->description(),
                 std::optional<QString>(
                     QStringLiteral("Notifiche non lette, bozze recuperabili e risorse che "
                                    "hai in lavorazione (lock attivi).")));
        QVERIFY(window.page->scaffold()->searchBox() == nullptr);
        // Opening the page asks for the lists once; a second request would mean that it loads
        // twice.
        QCOMPARE(window.sent(QStringLiteral("GET"), kStuffPath).size(), 1);
    }

    // On a phone the texts wrap, and every section grows to hold them whole.
    void narrowPage() {
        MyStuffWindow window;
        QVERIFY(window.start(QSize(402, 860)));
        QVERIFY(window.until(StatusViewBase::Shown::content));
        // Counts the texts that really broke into several lines. Without it the test would also
        // pass if every text fitted on one line and nothing was put to the test.
        int wrapped = 0;
        for (VSection* section : window.page->findChildren<VSection*>()) {
            for (ToneText* text : section->findChildren<ToneText*>()) {
                const QString what = text->text();
                // A text lower than its own height for this width would lose its last lines.
                QVERIFY2(text->height() >= text->heightForWidth(text->width()), qPrintable(what));
                // Spaces are removed from both sides because a line break swallows the one it
                // falls on. What remains must match letter for letter, so a text cut short with an
                // ellipsis fails.
                QVERIFY2(
                    text->shownLines().join(QString()).remove(u' ') == QString(what).remove(u' '),
                    qPrintable(what));
                // Moved into the section's coordinates, since a text may sit several widgets deep
                // and its own position counts from its direct parent.
                const QRect box(text->mapTo(section, QPoint()), text->size());
                QVERIFY2(section->rect().contains(box), qPrintable(what));
                if (text->shownLines().size() > 1)
                    ++wrapped;
            }
        }
        QVERIFY(wrapped >= 4);
    }

    // The date and time of a lock: milliseconds above 99 999 999 999, seconds otherwise.
    void dates_data() {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QString>("shown");
        const qint64 march = marchFirstSeconds();
        // Works out the expected text for moments whose local date and time depend on the time
        // zone, where a fixed string would hold only in some places.
        const auto local = [](qint64 ms) {
            return QDateTime::fromMSecsSinceEpoch(ms).toString(
                QStringLiteral("dd/MM/yyyy, HH:mm:ss"));
        };
        QTest::newRow("seconds") << Json(march) << QStringLiteral("01/03/2025, 09:05:03");
        QTest::newRow("milliseconds")
            << Json(march * 1000) << QStringLiteral("01/03/2025, 09:05:03");
        QTest::newRow("milliseconds within the second")
            << Json(march * 1000 + 999) << QStringLiteral("01/03/2025, 09:05:03");
        // The fraction is cut, not rounded: 3.9 seconds past the minute still shows 03.
        QTest::newRow("real seconds, whole part")
            << Json(double(march) + 0.9) << QStringLiteral("01/03/2025, 09:05:03");
        QTest::newRow("real milliseconds")
            << Json(double(march) * 1000 + 500.5) << QStringLiteral("01/03/2025, 09:05:03");
        // This row and the next stand on either side of the limit. The first number is multiplied
        // by 1000 and lands beyond the year 5000; the next, larger by one, is taken as it is and
        // lands in 1973.
        QTest::newRow("99 999 999 999 is seconds")
            << Json(99'999'999'999) << local(99'999'999'999 * 1000);
        QTest::newRow("100 000 000 000 is milliseconds")
            << Json(100'000'000'000) << local(100'000'000'000);
        QTest::newRow("absent counts as 0") << Json() << local(0);
        // The digits would make a valid time if they were parsed, so this row fails as soon as
        // texts are converted to numbers.
        QTest::newRow("a text counts as 0") << Json("1740819903") << local(0);
        // A date before 1970 gives a negative number, which is below the limit and so read as
        // seconds. The text is spelled out because "yyyy" in `local` would pad the year to 0800.
        const qint64 early = QDateTime(QDate(800, 6, 1), QTime(12, 0, 0)).toSecsSinceEpoch();
        QTest::newRow("the year as it is") << Json(early) << QStringLiteral("01/06/800, 12:00:00");
    }

    void dates() {
        QFETCH(Json, value);
        QFETCH(QString, shown);
        QCOMPARE(_dt(value), shown);
    }

    // A failed load shows the error with the service's text; "Riprova" asks again.
    void loadFailure_data() {
        QTest::addColumn<Json>("rule");
        QTest::addColumn<QString>("error");
        QTest::newRow("service error")
            << statusRule("GET", kStuffPath, 503, Json{{"error", "Servizio in manutenzione."}})
            << QStringLiteral("Servizio in manutenzione.");
        // An answer with status 200 but the wrong shape must end in the error state too. The empty
        // text means that only the state is checked, not the wording.
        QTest::newRow("drafts not a list")
            << statusRule("GET", kStuffPath, 200, Json{{"drafts", "nessuna"}}) << QString();
        QTest::newRow("draft id not a number")
            << statusRule("GET", kStuffPath, 200,
                          Json{{"drafts", {{{"id", "abc"}, {"resource_key", "x"}}}}})
            << QString();
    }

    void loadFailure() {
        QFETCH(Json, rule);
        QFETCH(QString, error);
        MyStuffWindow window;
        // The rule is never taken away, yet the retry below expects the demo lists, so the test
        // counts on it being used up by the first answer.
        window.service.addRule(rule);
        QVERIFY(window.start());
        QVERIFY(window.until(StatusViewBase::Shown::error));
        QVERIFY(window.page->findChildren<VSection*>().isEmpty());
        QStringList texts;
        for (QLabel* label : window.page->body()->findChildren<QLabel*>()) texts << label->text();
        if (!error.isEmpty())
            QVERIFY2(texts.contains(error), qPrintable(texts.join(u'|')));
        VButton* retry = window.page->body()->retryButton();
        QVERIFY(retry);
        QCOMPARE(retry->options().label, QStringLiteral("Riprova"));

        retry->activate();
        QVERIFY(window.until(StatusViewBase::Shown::content));
        // The failed request and the one from the retry button; the page must not have tried again
        // by itself.
        QCOMPARE(window.sent(QStringLiteral("GET"), kStuffPath).size(), 2);
        QCOMPARE(describe(window.section("my-stuff-drafts")).first(),
                 QStringLiteral("Bozze recuperabili (4)"));
    }

    // "Recupera" sends the recovery with no body; the toast follows, and the lists asked for
    // again show the draft recovered, without its button.
    void recovery() {
        MyStuffWindow window;
        QVERIFY(window.start());
        QVERIFY(window.until(StatusViewBase::Shown::content));
        QCOMPARE(window.recoverButtons().size(), 3);
        const QStringList before = describe(window.section("my-stuff-drafts"));
        QCOMPARE(before.mid(1, 3),
                 (QStringList{QStringLiteral("Preventivo 43/2026 — Condominio Le Betulle"),
                              QStringLiteral("Sessione scaduta durante la modifica: 6 righe "
                                             "non salvate."),
                              QStringLiteral("<Recupera>")}));
        // Forgets the first load, so that the single GET awaited below can only be the reload
        // after the recovery.
        window.service.clearReceived();

        test::clickThroughWindow(window.recoverButtons().first());
        // The request is recorded before its answer is drawn, so the count alone would end the
        // wait too early. The buttons falling from three to two show that the new lists are on the
        // page.
        QVERIFY(waitUntil([&] {
            window.settle();
            return window.sent(QStringLiteral("GET"), kStuffPath).size() == 1 &&
                   window.recoverButtons().size() == 2;
        }));
        const QString path = QStringLiteral("/api/webchat/drafts/304/recover");
        QCOMPARE(window.sent(QStringLiteral("POST"), path).size(), 1);
        // The check on the count above guarantees that this loop meets a matching request and does
        // not pass by finding none.
        for (const service::ReceivedRequest& request : window.service.received()) {
            if (request.path == path)
                QVERIFY(request.body.isEmpty());
        }
        QCOMPARE(window.toasts(), QStringList{MyStuffScreen::recovered()});
        const QStringList after = describe(window.section("my-stuff-drafts"));
        // The label and the reason stay, and the rule that parts the rows now follows at once
        // where the button stood.
        QCOMPARE(after.mid(1, 3), (QStringList{before[1], before[2], QStringLiteral("—")}));
    }

    // A failed recovery is not reported and the lists stay as drawn, not asked for again.
    void recoveryFailure_data() {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<Json>("rule");
        // The client sends a dropped request once more, so both are dropped.
        QTest::addColumn<int>("attempts");
        const QString path = QStringLiteral("/api/webchat/drafts/304/recover");
        QTest::newRow("service error")
            << qint64(304) << statusRule("POST", path, 500, Json{{"error", "Errore interno."}})
            << 1;
        QTest::newRow("dropped") << qint64(304)
                                 << Json{{"method", "POST"},
                                         {"path", path.toStdString()},
                                         {"action", "drop"},
                                         {"times", 2}}
                                 << 2;
        QTest::newRow("unknown draft") << qint64(999) << Json() << 1;
    }

    void recoveryFailure() {
        QFETCH(qint64, id);
        QFETCH(Json, rule);
        QFETCH(int, attempts);
        MyStuffWindow window;
        if (!rule.is_null())
            window.service.addRule(rule);
        QVERIFY(window.start());
        QVERIFY(window.until(StatusViewBase::Shown::content));
        const QStringList before = describe(window.section("my-stuff-drafts"));
        window.service.clearReceived();

        // Calling the task directly lets the test pass whatever id the row names and wait until
        // the recovery has run to its end.
        runTask(window.page->recover(id));
        // Gives a toast or a reload time to turn up, so that finding neither below means
        // something.
        window.settle();
        window.settle();
        QCOMPARE(window
                     .sent(QStringLiteral("POST"),
                           QStringLiteral("/api/webchat/drafts/%1/recover").arg(id))
                     .size(),
                 attempts);
        QCOMPARE(window.sent(QStringLiteral("GET"), kStuffPath).size(), 0);
        QCOMPARE(window.toasts(), QStringList());
        QCOMPARE(describe(window.section("my-stuff-drafts")), before);
        QCOMPARE(window.page->body()->shown(), StatusViewBase::Shown::content);
    }

    // An answer that arrives after the page has closed shows nothing and asks for nothing.
    void recoveryAfterClosing() {
        MyStuffWindow window;
        const QString path = QStringLiteral("/api/webchat/drafts/304/recover");
        // The delay of 200 milliseconds keeps the answer back until the page is gone.
        window.service.addRule(Json{
            {"method", "POST"}, {"path", path.toStdString()}, {"action", "delay"}, {"ms", 200}});
        QVERIFY(window.start());
        QVERIFY(window.until(StatusViewBase::Shown::content));
        window.service.clearReceived();
        // A QCoro task starts running when it is called, up to its first wait, so the recovery is
        // already under way when the next line deletes the page. Deleting first would leave
        // nothing to call.
        QCoro::Task<> recovery = window.page->recover(304);
        delete window.page;
        // Runs the recovery to its end without its page: when the late answer wakes it, it must
        // not touch the deleted widget.
        runTask(std::move(recovery));
        window.settle();
        QCOMPARE(window.sent(QStringLiteral("POST"), path).size(), 1);
        QCOMPARE(window.sent(QStringLiteral("GET"), kStuffPath).size(), 0);
        // Until here the pointer dangles, so nothing after the delete may call a helper that reads
        // the page, such as `toasts` or `until`; `settle` does not use it.
        window.page = nullptr;
        // The layer is looked up from the scope, as the page can no longer be asked. Having no
        // layer counts as having no entries.
        QCOMPARE(kit::OverlayLayer::of(window.scope.get())
                     ? kit::OverlayLayer::of(window.scope.get())->entries().size()
                     : 0,
                 0);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestMyStuffScreen)
#include "tst_my_stuff_screen.moc"
