// The mailbox list's pieces: the text rules of a row (initials, avatar colour, sender, time,
// day groups, the inbox count), the row's look and gestures on desktop and phone, a folder of
// five thousand messages kept to a few dozen widgets, the folder pane's entries and account
// choice, the stand-in's folder counts and failing folder, and the pictures light and dark.

#include "controls/v_select.h"
#include "controls/v_tooltip.h"
#include "core/app_fonts.h"
#include "core/mail_api.h"
#include "kit/lazy_list.h"
#include "mail_window.h"
#include "screens/mail/mail_folder_pane.h"
#include "screens/mail/mail_rows.h"
#include "shots.h"
#include "suite_main.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimeZone>

#include <algorithm>

using namespace vellutara;
using test::runTask;
using test::settle;

namespace {

// A fixed "now" in local time, so the day rules do not depend on when the suite runs.
const QDateTime kNow(QDate(2026, 12, 16), QTime(10, 30));

// Days count back from the fixed day, so a negative number lies ahead: isoDaysAgo(-3) is 19
// December 2026. The local time is written as UTC, as mail dates come, so the rules under test
// must turn it back to local time before they compare days or print a clock.
QString isoDaysAgo(int days, QTime time = QTime(9, 5)) {
    return QDateTime(kNow.date().addDays(-days), time).toUTC().toString(Qt::ISODate);
}

// Null and empty mean different things here: a null name or address leaves its key out, while ""
// is written as an empty text. With both null, "from" is an empty object with no "emailAddress"
// inside.
Rec rowMessage(const QString& id, const QString& name, const QString& address, const QString& when,
               bool read = true, bool attachments = false,
               const QString& subject = QStringLiteral("Oggetto")) {
    Json from = Json::object();
    if (!name.isNull() || !address.isNull()) {
        Json email = Json::object();
        if (!name.isNull())
            email["name"] = name.toStdString();
        if (!address.isNull())
            email["address"] = address.toStdString();
        from["emailAddress"] = email;
    }
    Json row{{"id", id.toStdString()},
             {"subject", subject.toStdString()},
             {"bodyPreview", "Buongiorno, in allegato i documenti richiesti per il cantiere."},
             {"isRead", read},
             {"hasAttachments", attachments},
             {"from", from}};
    // A null date leaves the key out; a text that is no date, such as the "x" of the day groups,
    // is written as it stands.
    if (!when.isNull())
        row["receivedDateTime"] = when.toStdString();
    return Rec::of(std::move(row));
}

// Sends one event straight to the widget, with no need of the real pointer. A move names no
// changed button and carries the held ones in the mask; a press or release names the left button,
// and the mask says what is still down after it.
void sendMouse(QWidget* widget, QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent event(type, at, widget->mapToGlobal(at),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// A drag from the row's middle in six equal moves, so the row sees the distance grow as under a
// finger: 130 pixels go in steps of about 22. The last move already stands at the full distance,
// and the release comes at that same point with no button left down.
void swipe(QWidget* row, double dx) {
    const QPointF start(row->width() / 2.0, row->height() / 2.0);
    sendMouse(row, QEvent::MouseButtonPress, start, Qt::LeftButton);
    for (int step = 1; step <= 6; ++step)
        sendMouse(row, QEvent::MouseMove, start + QPointF(dx * step / 6.0, 0), Qt::LeftButton);
    sendMouse(row, QEvent::MouseButtonRelease, start + QPointF(dx, 0), Qt::NoButton);
}

// Counts the calls a row makes. The callbacks keep a pointer to this object, so it must neither
// move nor go away while the row can still call them.
struct Calls {
    int open = 0, archive = 0, remove = 0, toggle = 0;
    MailRowActions actions() {
        return {.open = [this] { ++open; },
                .archive = [this] { ++archive; },
                .remove = [this] { ++remove; },
                .toggle =
                    [this] {
                        ++toggle;
                    }};
    }
};

// The email sits inside "config", a level below the label, which is where the account naming looks
// for its second choice.
Rec account(qint64 id, const QString& label, const QString& email) {
    return Rec::of(Json{{"id", id},
                        {"label", label.toStdString()},
                        {"config", Json{{"email", email.toStdString()}}}});
}

}  // namespace

// The text rules are called directly with built messages; the widget tests each start their own
// window in window_. QtTest runs a test once for each row of its "_data" partner, so a test body
// must not count on what an earlier row left behind.
class TestMailRows : public QObject {
    Q_OBJECT

    std::unique_ptr<test::MailWindow> window_;

private Q_SLOTS:
    // Runs once before the tests; when it fails QtTest runs none of them, so no widths or pictures
    // are judged with the wrong fonts.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs after each data row, also after one that failed, so the next row starts with no window
    // and no hover or selection carried over.
    void cleanup() { window_.reset(); }

    // Up to three letters give one initial and four give two, which "abc" and "abcd" pin from both
    // sides. Several words give the first and the last, skipping the middle one. Text with nothing
    // but marks falls back to "?" like empty text, while the dash that stands for a missing sender
    // is kept as it is.
    void initials_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("spaces") << "   "
                                << "?";
        QTest::newRow("three letters") << "abc"
                                       << "A";
        QTest::newRow("four letters") << "abcd"
                                      << "AB";
        QTest::newRow("first and last word") << "studio tecnico nord"
                                             << "SN";
        QTest::newRow("no sender") << "—"
                                   << "—";
        QTest::newRow("address") << "m.rinaldi@edilferri.it"
                                 << "MI";
        QTest::newRow("marks only") << "<\"@.>"
                                    << "?";
    }
    void initials() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(mail::initials(text), expected);
    }

    void avatarColour() {
        QCOMPARE(mail::avatarColor(QStringLiteral("abc")), QColor::fromRgba(0xFFCA5010));
        // Empty text has no character to count, yet must still give a fixed colour.
        QCOMPARE(mail::avatarColor(QString()), QColor::fromRgba(0xFF0F6CBD));
        // Index 9, the last of the palette: 57 ("9") modulo 10 is 7, "c" is 99.
        QCOMPARE(mail::avatarColor(QStringLiteral("c")), QColor::fromRgba(0xFF00789A));
    }

    // The order of choice is a name that is a non-empty text, then the address, then a dash. A
    // name of the wrong type, such as 7, is passed over and not printed, and a "from" that is
    // plain text is not read as an address even when it looks like one.
    void sender_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("name")
            << R"({"from":{"emailAddress":{"name":"Ferramenta Rota","address":"o@r.it"}}})"
            << "Ferramenta Rota";
        QTest::newRow("empty name") << R"({"from":{"emailAddress":{"name":"","address":"o@r.it"}}})"
                                    << "o@r.it";
        QTest::newRow("name not text")
            << R"({"from":{"emailAddress":{"name":7,"address":"o@r.it"}}})"
            << "o@r.it";
        QTest::newRow("nothing") << R"({"from":{"emailAddress":{}}})"
                                 << "—";
        QTest::newRow("from not object") << R"({"from":"o@r.it"})"
                                         << "—";
        QTest::newRow("no from") << R"({})"
                                 << "—";
    }
    // The rows are raw JSON because rowMessage can only build well-typed fields, and half of these
    // cases turn on a wrong type or a missing key.
    void sender() {
        QFETCH(QString, json);
        QFETCH(QString, expected);
        QCOMPARE(mail::senderOf(Rec::of(Json::parse(json.toStdString()))), expected);
    }

    void shortTime_data() {
        QTest::addColumn<QString>("iso");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("unreadable") << "ieri sera"
                                    << "";
        QTest::newRow("today") << isoDaysAgo(0, QTime(7, 4)) << "07:04";
        // A date ahead of now shows its clock time like one of today, without a day, so a sender's
        // fast clock does not give an odd label.
        QTest::newRow("future") << isoDaysAgo(-3, QTime(18, 0)) << "18:00";
        // Days are told apart by the calendar and not by 24 hours: 23:59 of the day before is only
        // 10 hours and 31 minutes before the fixed now, and is still "Ieri".
        QTest::newRow("yesterday") << isoDaysAgo(1, QTime(23, 59)) << "Ieri";
        // 16 December 2026 is a Wednesday: six days back is Thursday.
        QTest::newRow("six days") << isoDaysAgo(6) << "gio";
        QTest::newRow("two days") << isoDaysAgo(2) << "lun";
        // The weekday's name stops at six days back, since seven days back would carry today's own
        // weekday; from there the full date is shown.
        QTest::newRow("seven days") << isoDaysAgo(7) << "09/12/2026";
        QTest::newRow("last year") << isoDaysAgo(400) << "11/11/2025";
    }
    void shortTime() {
        QFETCH(QString, iso);
        QFETCH(QString, expected);
        QCOMPARE(mail::shortTime(iso, kNow), expected);
    }

    // Groups by calendar, newest first whatever order the folder gives: "Questa settimana"
    // from Monday, "Questo mese" from the first; each label once.
    void dayGroups_data() {
        // Each row gives its messages as days back from "today", in the order the folder files
        // them, then the labels and group sizes expected.
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QList<int>>("days");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<int>>("sizes");
        const QDate wednesday = kNow.date();  // 16 December 2026
        // The spans the rows below expect are counted back from today. On Wednesday 16 December,
        // six days back is Thursday the 10th and still goes under "Questa settimana", and thirty
        // days back is 16 November and still goes under "Questo mese"; 31 days back is the first
        // under "Più vecchi". A date ahead, as -2, joins "Oggi".
        QTest::newRow("empty") << wednesday << QList<int>{} << QStringList{} << QList<int>{};
        // Days counted back from today: 2 to 6 this week, 7 to 30 this month.
        QTest::newRow("edges") << wednesday << QList<int>{0, -2, 1, 2, 6, 7, 30, 31}
                               << QStringList{"Oggi", "Ieri", "Questa settimana", "Questo mese",
                                              "Più vecchi"}
                               << QList<int>{2, 1, 2, 2, 1};
        // A Monday: Sunday is yesterday, the Saturday before is this week, above last Monday
        // of this month.
        QTest::newRow("monday") << QDate(2026, 12, 21) << QList<int>{7, 1, 2}
                                << QStringList{"Ieri", "Questa settimana", "Questo mese"}
                                << QList<int>{1, 1, 1};
        // A folder filed oldest first is shown newest first, each label once.
        QTest::newRow("out of order")
            << wednesday << QList<int>{40, 0, 2, 40, 1, 9}
            << QStringList{"Oggi", "Ieri", "Questa settimana", "Questo mese", "Più vecchi"}
            << QList<int>{1, 1, 1, 1, 2};
        // No readable date counts as now.
        QTest::newRow("unreadable") << wednesday << QList<int>{3, -1000}
                                    << QStringList{"Oggi", "Questa settimana"}
                                    << QList<int>{1, 1};
    }
    // Each message takes its day number as id, so the order inside the groups can be read back as
    // numbers and held against the sorted input.
    void dayGroups() {
        QFETCH(QDate, today);
        QFETCH(QList<int>, days);
        QFETCH(QStringList, labels);
        QFETCH(QList<int>, sizes);
        const QDateTime now(today, kNow.time());
        std::vector<Rec> messages;
        // The value -1000 marks a message whose date cannot be read; it is given the text "x" in
        // place of a date.
        for (const int day : days) {
            const QString when =
                day == -1000
                    ? QStringLiteral("x")
                    : QDateTime(today.addDays(-day), QTime(9, 5)).toUTC().toString(Qt::ISODate);
            messages.push_back(rowMessage(QString::number(day), "A", "a@b.it", when));
        }
        const auto groups = mail::grouped(messages, now);
        QStringList gotLabels;
        QList<int> gotSizes;
        QList<int> order;
        for (const auto& group : groups) {
            gotLabels << group.label;
            gotSizes << int(group.messages.size());
            for (const Rec& message : group.messages) order << message.s("id").toInt();
        }
        QCOMPARE(gotLabels, labels);
        QCOMPARE(gotSizes, sizes);
        // Newest first (a message without a date as now), equal days in the folder's order.
        QList<int> newest = days;
        // Fewer days back is newer, so ascending order is newest first: the "edges" row becomes
        // -2, 0, 1, 2, 6, 7, 30, 31, with the future message ahead of today's. The marker is
        // compared as 0, or it would sort as a date far ahead; the stable sort leaves equal days
        // as the folder had them.
        std::stable_sort(newest.begin(), newest.end(),
                         [](int a, int b) { return (a == -1000 ? 0 : a) < (b == -1000 ? 0 : b); });
        QCOMPARE(order, newest);
    }

    // A row's preview is the words of the message: markup a preview came as turned to text,
    // references decoded, a plain preview's own "<" and "&" kept; the body's start when the
    // preview is empty.
    void preview_data() {
        // A null body means the message has no "body" key at all; an empty preview is what sends
        // the rule to the body.
        QTest::addColumn<QString>("preview");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("shown");
        // The line break and the non-breaking spaces all end as single plain spaces, so words on
        // either side of a tag do not run together.
        QTest::newRow("html preview")
            << "<div>Buongiorno,<br>in allegato il preventivo&nbsp;n.&nbsp;12.</div>" << QString()
            << "Buongiorno, in allegato il preventivo n. 12.";
        // The word in angle brackets is no HTML tag, so the text counts as plain and keeps it. The
        // newline and the two spaces after it still shrink to one space.
        QTest::newRow("plain with its own signs")
            << "Consegna <mercoledì> alle 8 & ritiro\n  bancali." << QString()
            << "Consegna <mercoledì> alle 8 & ritiro bancali.";
        // References are decoded even where the text is not markup, and decoding them must not
        // make the bracketed word be taken for a tag and dropped.
        QTest::newRow("references only") << "Edil Ferri &amp; C. &middot; <ufficio>" << QString()
                                         << "Edil Ferri & C. · <ufficio>";
        // The content of the style element is not words of the message and must not show up in the
        // row.
        QTest::newRow("html body, no preview")
            << QString()
            << "<html><head><style>p{color:red}</style></head><p>Ecco&nbsp;le quote</p>"
            << "Ecco le quote";
    }
    void preview() {
        QFETCH(QString, preview);
        QFETCH(QString, body);
        QFETCH(QString, shown);
        // A null preview turns into an empty text here, so the "bodyPreview" key is present in
        // every row.
        Json message{{"id", "p"}, {"bodyPreview", preview.toStdString()}};
        if (!body.isNull())
            message["body"] = Json{{"contentType", "html"}, {"content", body.toStdString()}};
        QCOMPARE(mail::previewOf(Rec::of(std::move(message))), shown);
    }

    // The inbox entry counts the inbox: the mailbox's own count when known, else the loaded
    // list's unread only when that list is the inbox.
    void inboxCount() {
        // Two unread messages and one read, so a count of 2 can only come from the unread ones.
        const std::vector<Rec> loaded = {rowMessage("1", "A", "a@b.it", isoDaysAgo(0), false),
                                         rowMessage("2", "B", "b@b.it", isoDaysAgo(0), false),
                                         rowMessage("3", "C", "c@b.it", isoDaysAgo(0), true)};
        QCOMPARE(mail::inboxUnread(std::nullopt, QStringLiteral("inbox"), loaded), 2);
        // Unread messages of another folder must not be passed off as the inbox's, so with no
        // known count the answer is 0.
        QCOMPARE(mail::inboxUnread(std::nullopt, QStringLiteral("junkemail"), loaded), 0);
        QCOMPARE(mail::inboxUnread(5, QStringLiteral("junkemail"), loaded), 5);
        // A known count wins even when the inbox itself is loaded: 5 against the 2 unread in the
        // list.
        QCOMPARE(mail::inboxUnread(5, QStringLiteral("inbox"), loaded), 5);
    }

    // The background: full accent when open or checked (hover adds nothing), 40 % under the
    // pointer, none otherwise; a checked row shows its checked badge with the pointer away.
    void rowLook() {
        // The order of steps matters, because the hover state outlives each call of show: the open
        // row is checked with the pointer still on it, and the checked row only after the pointer
        // has left.
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
        auto* row = window_->add(new MailRow, 0);
        const QColor accent = VThemeX::v(row).accent;
        const Rec unread =
            rowMessage("1", "Studio Tecnico Adda", "t@a.it", isoDaysAgo(0), false, true);

        row->show({.message = unread}, {});
        QCOMPARE(row->background().alpha(), 0);
        // No value means no badge at all, which is not the same as false, the unchecked badge seen
        // further down in selection mode.
        QCOMPARE(row->avatar()->badge(), std::nullopt);
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
        QApplication::sendEvent(row, &enter);
        QCOMPARE(row->background(), withOpacity(accent, 0.4));
        // The pointer is still over the row, so the plain accent shows that hover is not laid on
        // top of the open state.
        row->show({.message = unread, .open = true}, {});
        QCOMPARE(row->background(), accent);
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(row, &leave);
        row->show({.message = unread, .selectionMode = true, .checked = true}, {});
        QCOMPARE(row->background(), accent);
        QCOMPARE(row->avatar()->badge(), std::optional<bool>(true));
        // In selection mode a row that is not checked still carries a badge, an empty one, so the
        // reader can see that rows can be ticked.
        row->show({.message = unread, .selectionMode = true}, {});
        QCOMPARE(row->avatar()->badge(), std::optional<bool>(false));
        // The unread state must also be told in words, for those who do not see how the row is
        // drawn.
        QVERIFY(row->accessibleDescription().contains(QStringLiteral("non letta")));
        QCOMPARE(row->accessibleName(), QStringLiteral("Studio Tecnico Adda, Oggetto"));
    }

    // What a tap, a tap on the avatar, a long press and a swipe do, by layout and mode.
    void rowGestures_data() {
        // Each row expects exactly one call or none, so a gesture that fires two actions fails as
        // well as one that fires the wrong one.
        QTest::addColumn<bool>("phone");
        QTest::addColumn<bool>("selectionMode");
        QTest::addColumn<bool>("canArchive");
        QTest::addColumn<QString>("gesture");
        QTest::addColumn<QList<int>>("calls");  // open, archive, remove, toggle
        // On a desktop a tap opens the message even in selection mode; ticking is left to the
        // avatar. On a phone the same mode turns the tap into a tick.
        QTest::newRow("desktop tap") << false << true << true << "tap" << QList<int>{1, 0, 0, 0};
        QTest::newRow("desktop avatar")
            << false << false << true << "avatar" << QList<int>{0, 0, 0, 1};
        // Holding means nothing special on a desktop: the release counts as an ordinary click and
        // opens the message.
        QTest::newRow("desktop long press")
            << false << false << true << "hold" << QList<int>{1, 0, 0, 0};
        // The drag must do nothing at all, so its release may not count as a click that opens the
        // message.
        QTest::newRow("desktop swipe")
            << false << false << true << "right" << QList<int>{0, 0, 0, 0};
        QTest::newRow("phone tap") << true << false << true << "tap" << QList<int>{1, 0, 0, 0};
        QTest::newRow("phone tap selecting")
            << true << true << true << "tap" << QList<int>{0, 0, 0, 1};
        QTest::newRow("phone long press")
            << true << false << true << "hold" << QList<int>{0, 0, 0, 1};
        QTest::newRow("phone swipe right")
            << true << false << true << "right" << QList<int>{0, 1, 0, 0};
        QTest::newRow("phone swipe left")
            << true << false << true << "left" << QList<int>{0, 0, 1, 0};
        // A nudge is 40 pixels and the full swipes are 130, so the distance that triggers an
        // action must lie between the two.
        QTest::newRow("phone short swipe")
            << true << false << true << "nudge" << QList<int>{0, 0, 0, 0};
        // With canArchive off only the right swipe goes dead; the left one still removes.
        QTest::newRow("archive folder right")
            << true << false << false << "right" << QList<int>{0, 0, 0, 0};
        QTest::newRow("archive folder left")
            << true << false << false << "left" << QList<int>{0, 0, 1, 0};
        // While rows are being ticked a swipe must not remove one.
        QTest::newRow("phone swipe selecting")
            << true << true << true << "left" << QList<int>{0, 0, 0, 0};
    }
    void rowGestures() {
        QFETCH(bool, phone);
        QFETCH(bool, selectionMode);
        QFETCH(bool, canArchive);
        QFETCH(QString, gesture);
        QFETCH(QList<int>, calls);
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
        auto* row = window_->add(new MailRow, 0);
        // The layout is set on the row itself, so the window's size plays no part and stays the
        // same in all rows.
        row->setPhone(phone);
        Calls got;
        row->show({.message = rowMessage("1", "Ferramenta Rota", "o@r.it", isoDaysAgo(1)),
                   .canArchive = canArchive,
                   .selectionMode = selectionMode},
                  got.actions());
        const QPoint middle(row->width() / 2, row->height() / 2);
        if (gesture == QStringLiteral("tap")) {
            QTest::mouseClick(row, Qt::LeftButton, {}, middle);
        } else if (gesture == QStringLiteral("avatar")) {
            QTest::mouseClick(row->avatar(), Qt::LeftButton, {}, row->avatar()->rect().center());
        } else if (gesture == QStringLiteral("hold")) {
            QTest::mousePress(row, Qt::LeftButton, {}, middle);
            // The wait passes the long-press time by 50 ms with the button still down, so the hold
            // is recognised before the release. On a phone the release must then not count as a
            // tap too: one toggle and no open.
            settle(MailRow::kLongPressMs + 50);
            QTest::mouseRelease(row, Qt::LeftButton, {}, middle);
        } else {
            const double dx = gesture == QStringLiteral("right")  ? 130
                              : gesture == QStringLiteral("left") ? -130
                                                                  : 40;
            swipe(row, dx);
        }
        // Time for the row to slide back after the release; the offset checked below is 0 only
        // once it has come to rest.
        settle(400);
        QCOMPARE((QList<int>{got.open, got.archive, got.remove, got.toggle}), calls);
        // A swipe never takes the row away by itself: it is back in its place.
        QCOMPARE(row->swipeOffset(), 0.0);
    }

    // Five thousand messages keep fewer than a hundred row widgets, at the top and after a
    // jump to the middle, and the rows in view show the messages at their places.
    void bigFolder() {
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
        QString opened;
        auto* list = window_->add(new MailList({.open = [&](const Rec& m) {
            opened = m.s("id");
        }}));
        std::vector<Rec> messages;
        // A hundred messages a day spread over days 0 to 49, so each of the five groups is filled:
        // 100 today, 100 yesterday, 500 for days 2 to 6, 2400 for days 7 to 30 and 1900 older.
        for (int i = 0; i < 5000; ++i) {
            messages.push_back(rowMessage(
                QStringLiteral("m%1").arg(i), QStringLiteral("Mittente %1").arg(i), "x@y.it",
                isoDaysAgo(i / 100), i % 3 == 0, i % 5 == 0, QStringLiteral("Oggetto %1").arg(i)));
        }
        // The dates were counted from kNow, so the list must be given the same now, or the groups
        // would shift with the day the suite runs.
        list->setMessages(messages, kNow);
        settle();
        QCOMPARE(list->groups().size(), size_t(5));
        QCOMPARE(list->groups().back().label, QStringLiteral("Più vecchi"));
        // The lower bound keeps the upper one honest: a list that built no rows would pass "fewer
        // than 100" too.
        QVERIFY(list->findChildren<MailRow*>().size() > 3);
        QVERIFY(list->findChildren<MailRow*>().size() < 100);

        kit::LazyList* lazy = list->lazyList();
        lazy->setScrollPosition(lazy->maximumScrollPosition() / 2);
        settle();
        QVERIFY(list->findChildren<MailRow*>().size() < 100);
        const int first = lazy->firstVisibleRow() + 1;
        // If that place holds anything but a message row the cast gives null, and the check after
        // it stops the test before the pointer is used.
        auto* row = qobject_cast<MailRow*>(lazy->rowWidget(first));
        QVERIFY(row);
        const QString id = row->inputs().message.s("id");
        // The number is taken from the row's own id, so "m2500" must read "Mittente 2500, Oggetto
        // 2500". A row that kept the text of another message after the jump would fail here.
        QCOMPARE(row->accessibleName(), QStringLiteral("Mittente %1, Oggetto %1").arg(id.mid(1)));
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() / 2, row->height() / 2));
        QCOMPARE(opened, id);

        // Selection reaches the rows in view without a rebuild of the list.
        list->setSelection({id});
        // One selected id is enough to put the rows into selection mode; there is no separate
        // switch to set.
        QVERIFY(row->inputs().checked);
        QVERIFY(row->inputs().selectionMode);
        // The same widget as before the selection: the row was updated in place and not replaced.
        QCOMPARE(list->rowFor(id), row);
    }

    // The account choice needs both an expanded pane and more than one account; each of the other
    // rows lacks one of the two.
    void folderPane_data() {
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<int>("accounts");
        QTest::addColumn<bool>("select");
        QTest::newRow("one account") << true << 1 << false;
        QTest::newRow("two accounts") << true << 2 << true;
        QTest::newRow("two collapsed") << false << 2 << false;
    }
    void folderPane() {
        QFETCH(bool, expanded);
        QFETCH(int, accounts);
        QFETCH(bool, select);
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
        std::vector<Rec> list = {
            account(3, "Ufficio tecnico", "g@e.it"),
            Rec::of(Json{{"id", 4}, {"label", ""}, {"config", Json{{"email", "archivio@e.it"}}}})};
        // Cuts the list to the first account for the row with one; the active account, 3, is the
        // first and so is there in every row.
        list.resize(size_t(accounts));
        QString folder;
        qint64 chosen = 0;
        auto* pane =
            window_->add(new FolderPane({.expanded = expanded,
                                         .folder = QStringLiteral("archive"),
                                         .unreadCount = 4,
                                         .accounts = list,
                                         .activeAccountId = 3,
                                         .onFolder = [&](const QString& id) { folder = id; },
                                         .onAccount =
                                             [&](qint64 id) {
                                                 chosen = id;
                                             }}),
                         0);
        QCOMPARE(pane->accountSelect() != nullptr, select);
        if (select) {
            QCOMPARE(pane->accountSelect()->selectedLabel(), QStringLiteral("Ufficio tecnico"));
            // The account is chosen by its id written as text, not by the name shown, and must
            // come back to the callback as the number 4.
            pane->accountSelect()->chooseByText(QStringLiteral("4"));
            QCOMPARE(chosen, qint64(4));
        }
        QStringList labels;
        for (FolderEntry* entry : pane->entries()) labels << entry->label();
        QCOMPARE(labels, (QStringList{"Arrivata", "Inviata", "Bozze", "Archiviate",
                                      "Posta indesiderata", "Cestino"}));
        // The unread count belongs to the inbox entry, although the open folder here is another
        // one.
        QCOMPARE(pane->entry("Arrivata")->count(), 4);
        QCOMPARE(pane->entry("Cestino")->count(), 0);
        QVERIFY(pane->entry("Archiviate")->isSelected());
        QVERIFY(!pane->entry("Arrivata")->isSelected());
        QCOMPARE(pane->entry("Bozze")->isExpanded(), expanded);
        // Collapsed, the label is only in the tooltip.
        VTooltip* tip = pane->entry("Bozze")->findChild<VTooltip*>();
        QCOMPARE(tip != nullptr, !expanded);
        if (tip)
            QCOMPARE(tip->message(), QStringLiteral("Bozze"));
        // The callback gets the folder's id as the mail service knows it and not the Italian label
        // on the entry.
        QTest::mouseClick(pane->entry("Cestino"), Qt::LeftButton);
        QCOMPARE(folder, QStringLiteral("deleteditems"));
    }

    // "Non importanti" follows the inbox only while its count is above 0, and while shown
    // and on, it is the selected entry rather than the inbox.
    void nonImportantEntry() {
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
        int flips = 0;
        // The view is switched on but its count is 0, so the entry must be missing altogether;
        // being on is not enough to show it.
        auto* pane = window_->add(new FolderPane({.nonImportantView = true,
                                                  .nonImportantCount = 0,
                                                  .onNonImportant =
                                                      [&] {
                                                          ++flips;
                                                      }}),
                                  0);
        QCOMPARE(pane->entry("Non importanti"), nullptr);
        // Changing a copy of the current inputs keeps the rest as it was, the callback too, and
        // the click below relies on that callback.
        FolderPaneInputs inputs = pane->inputs();
        inputs.nonImportantCount = 3;
        pane->setInputs(inputs);
        settle();
        QCOMPARE(pane->entries()[1]->label(), QStringLiteral("Non importanti"));
        QVERIFY(pane->entry("Non importanti")->isSelected());
        QCOMPARE(pane->entry("Non importanti")->count(), 3);
        QVERIFY(!pane->entry("Arrivata")->isSelected());
        QTest::mouseClick(pane->entry("Non importanti"), Qt::LeftButton);
        QCOMPARE(flips, 1);
    }

    // The label comes first and the email takes over when the label is empty. The last two cases
    // differ: with a label that is no text and no "config" the account goes by its number, "#9",
    // while an empty "config" and no label give an empty name.
    void accountNames() {
        QCOMPARE(FolderPane::accountName(account(3, "Ufficio", "g@e.it")),
                 QStringLiteral("Ufficio"));
        QCOMPARE(FolderPane::accountName(account(3, "", "g@e.it")), QStringLiteral("g@e.it"));
        QCOMPARE(FolderPane::accountName(Rec::of(Json{{"id", 9}, {"label", 5}})),
                 QStringLiteral("#9"));
        QCOMPARE(FolderPane::accountName(Rec::of(Json{{"id", 9}, {"config", Json::object()}})),
                 QString());
    }

    // The stand-in keeps each folder's counts; the inbox's unread count drops when a message
    // is marked read, and the failing folder of the demo data answers with an error.
    void standInFolders() {
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start());
        const auto api = window_->container().read(mailApiProvider);
        const auto inboxOf = [&] {
            for (const MailFolderCount& folder : runTask(api->cartelle(3))) {
                if (folder.id == QStringLiteral("inbox"))
                    return folder;
            }
            return MailFolderCount{};
        };
        const MailFolderCount before = inboxOf();
        // With no unread message at the start there would be nothing to mark, and the drop by one
        // could not be seen.
        QVERIFY(before.unread > 0);
        QCOMPARE(runTask(api->cartelle(3)).size(), size_t(6));
        const Json inbox = runTask(
            window_->client->get(QStringLiteral("/api/webchat/connectors/microsoft365/3/mail"),
                                 {{QStringLiteral("folder"), QStringLiteral("inbox")}}));
        QString unreadId;
        // The loop runs to the end, so it keeps the last unread message of the list. A message
        // without "isRead" counts as unread.
        for (const Json& m : inbox["value"]) {
            if (!m.value("isRead", false))
                unreadId = QString::fromStdString(m.value("id", std::string()));
        }
        QVERIFY(!unreadId.isEmpty());
        // The id is percent-encoded because ids of this kind can hold "/", "+" and "=", and a bare
        // slash would split the path.
        runTask(window_->client->post(
            QStringLiteral("/api/webchat/connectors/microsoft365/3/mail/") +
                QString::fromUtf8(QUrl::toPercentEncoding(unreadId)) + QStringLiteral("/read"),
            Json{{"isRead", true}}));
        QCOMPARE(inboxOf().unread, before.unread - 1);

        // Only an ApiError with status 502 sets the flag, so both an answer without error and an
        // error of another status fail the test.
        bool failed = false;
        try {
            runTask(
                window_->client->get(QStringLiteral("/api/webchat/connectors/microsoft365/4/mail"),
                                     {{QStringLiteral("folder"), QStringLiteral("junkemail")}}));
        } catch (const ApiError& error) {
            failed = error.status() == std::optional<int>(502);
        }
        QVERIFY(failed);
    }

    void shots_data() { test::addThemeRows(); }
    // Day groups, unread and read rows, one open and one selected, beside the folder pane on
    // desktop and the icon rail's look left to the pane test.
    void shots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start(phone ? QSize(390, 760) : QSize(1000, 640),
                               dark ? VTokens::darkTokens() : VTokens::light()));
        // The list below is given no now of its own, so the dates are counted from the real clock
        // and not from kNow. Shortly after midnight the messages of a few hours ago fall on the
        // day before; the checks do not depend on the groups.
        const QDateTime now = QDateTime::currentDateTime();
        const auto ago = [&](int days, int hours) {
            return now.addDays(-days).addSecs(-hours * 3600).toUTC().toString(Qt::ISODate);
        };
        // The second message has a sender and subject too long for the row, to show how they are
        // cut, and it is also the open one. The third has a null name and an empty subject, so its
        // address stands as the sender.
        std::vector<Rec> messages = {
            rowMessage("1", "Studio Tecnico Adda", "t@a.it", ago(0, 1), false, true,
                       "Varianti lotto B"),
            rowMessage(
                "2", "Amministrazione Condominio Residenza dei Tigli e dei Castagni, scala B",
                "a@b.it", ago(0, 3), true, false,
                "Preventivo noleggio ponteggio per il rifacimento completo della facciata nord"),
            rowMessage("3", QString(), "preventivi@noleggiorobici.it", ago(1, 0), false, false, ""),
            rowMessage("4", "Cassa Edile Bergamo", "d@c.it", ago(3, 0), true, true,
                       "Richiesta DURC"),
            rowMessage("5", "Geom. Anna Sala", "s@s.it", ago(12, 0), true, false,
                       "Verbale di sopralluogo"),
            rowMessage("6", "Ferramenta Rota", "o@r.it", ago(60, 0), true, false,
                       "Conferma ordine")};
        auto* list = new MailList({});
        list->setMessages(messages);
        list->setOpenId(QStringLiteral("2"));
        // Only the phone picture shows selection mode, so there the open row and a ticked row
        // appear together.
        if (phone)
            list->setSelection({QStringLiteral("4")});
        QWidget* content = list;
        if (!phone) {
            // Once the layout sits on the holder, the widgets added to it become its children, so
            // the two panes and the list live and go with it.
            auto* holder = new QWidget;
            auto* row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 0, 0, 0);
            row->addWidget(new FolderPane({.folder = QStringLiteral("inbox"),
                                           .unreadCount = 2,
                                           .nonImportantCount = 3,
                                           .accounts = {account(3, "Ufficio tecnico", "g@e.it"),
                                                        account(4, "", "archivio@e.it")},
                                           .activeAccountId = 3}),
                           0);
            auto* rail = new FolderPane({.expanded = false, .folder = QStringLiteral("archive")});
            row->addWidget(rail, 0);
            // The list alone has a stretch, so it takes the width the two panes leave.
            row->addWidget(list, 1);
            content = holder;
        }
        window_->add(content);
        settle(400);
        const QImage image = window_->scope->grab().toImage();
        test::saveShot(image, test::shotName(QStringLiteral("mail"), "rows", phone, dark));
        QCOMPARE(test::themeFault(image, dark), QString());
        // The row must exist as a widget to be measured; one that was not built gives null.
        MailRow* open = list->rowFor(QStringLiteral("2"));
        QVERIFY(open);
        // The full accent is expected on the phone too, where selection mode is on and this row is
        // not the ticked one.
        QCOMPARE(open->background(), VThemeX::v(open).accent);
        const QRect area = test::placeIn(open, window_->scope.get());
        QCOMPARE(test::blankFault(image, area), QString());
        QVERIFY(test::insideParent(open));
    }
};

// The class is declared in a .cpp file, so the code moc makes for it has to be included here,
// after the class is complete.
VELLUTARA_TEST_MAIN(TestMailRows)
#include "tst_mail_rows.moc"
