// The quote editor opened through its route in the whole App: the page switch that shows it
// must leave every part of it drawing; and the edit lock as the signed-in user meets it, with
// the 20 s re-read run on the App's clock: the user's own lock leaves the quote editable and
// savable after a failed save, another user's lock makes it read-only until that lock goes.

#include "controls/toast.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "kit/overlay_layer.h"
#include "kit/router.h"
#include "labelled.h"
#include "screens/preventivi/preventivo_editor_page.h"
#include "state/preventivo_editor_state.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QTest>

using namespace vellutara;

namespace {

constexpr qint64 kOwnQuote = 101;   // 2026/041, nobody holds it
constexpr qint64 kHeldQuote = 103;  // 2026/043, the demo holds it for another user
const QString kHolder = QStringLiteral("luca.bassi@edilbassi.it");

QString quotePath(qint64 id, const QString& tail = {}) {
    return QStringLiteral("/api/webchat/preventivi/") + QString::number(id) + tail;
}

// The whole App signed in as the owner, with a quote opened from the quotes list.
class QuoteApp : public test::WholeApp {
public:
    bool start() { return signInPastSplash(demo::kOwnerEmail, demo::kTotpCode); }

    // Opens the quote `numero` by pressing its row in the list; the editor once its form shows.
    PreventivoEditorPage* openFromList(const QString& numero) {
        app->router()->go(QStringLiteral("/preventivi"));
        QWidget* row = nullptr;
        if (!passUntil([&] {
                return (row =
                            test::labelled<QWidget>(&view, QStringLiteral("Preventivo ") + numero));
            }))
            return nullptr;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        PreventivoEditorPage* editor = nullptr;
        if (!passUntil([&] {
                editor = page<PreventivoEditorPage>();
                return editor && editor->isVisible() && editor->state() &&
                       editor->state()->loaded() && titolo(editor);
            }))
            return nullptr;
        return editor;
    }

    // Time passes on the App's clock until the editor has read the quote again and drawn it.
    bool passPoll(qint64 id) {
        const qsizetype reads = sent(QStringLiteral("GET"), quotePath(id)).size();
        pass(int(PreventivoEditorState::kPollMs));
        if (!passUntil([&] { return sent(QStringLiteral("GET"), quotePath(id)).size() > reads; }))
            return false;
        pass(300);
        return true;
    }

    static VTextField* titolo(QWidget* editor) {
        return test::labelled<VTextField>(editor, QStringLiteral("Titolo / oggetto"));
    }
    // The read-only banner's text on show, empty when there is none.
    static QString banner(QWidget* editor) {
        for (auto* text : editor->findChildren<ToneText*>())
            if (text->isVisible() && text->text().contains(u"non modificarlo"))
                return text->text();
        return QString();
    }
    // "Salva" on show and pressable.
    static VButton* salva(QWidget* editor) {
        auto* button = test::labelled<VButton>(editor, QStringLiteral("Salva"));
        return button && button->options().onPressed ? button : nullptr;
    }
    // Whether the quote can be changed and saved from the screen.
    static QString editableFault(QWidget* editor) {
        if (!banner(editor).isEmpty())
            return QStringLiteral("the banner reads \"%1\"").arg(banner(editor));
        if (!titolo(editor) || !titolo(editor)->isEnabled())
            return QStringLiteral("the title cannot be typed in");
        if (!salva(editor))
            return QStringLiteral("\"Salva\" cannot be pressed");
        return QString();
    }

    void press(QWidget* button) {
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        pass(100);
    }

    QStringList toasts(QWidget* at) {
        QStringList messages;
        kit::OverlayLayer* layer = kit::OverlayLayer::of(at);
        for (kit::OverlayEntry* entry : layer ? layer->entries() : QList<kit::OverlayEntry*>())
            if (auto* shown = qobject_cast<VToast*>(entry->content()))
                messages << shown->message();
        return messages;
    }

    service::Json& locks() {
        return service.service().store().area(QStringLiteral("preventivi"))["locks"];
    }
    // The stand-in's lock on the quote, or null.
    service::Json lockOn(qint64 id) {
        for (const service::Json& lock : locks())
            if (lock.value("preventivo_id", qint64(0)) == id)
                return lock;
        return nullptr;
    }
    // The signed-in user's id as the App's session holds it.
    qint64 userId() {
        const AuthState session = container().read(authProvider);
        return session.user() ? session.user()->id : -1;
    }
};

// Fails the test saying why the editor cannot be changed and saved.
#define VERIFY_EDITABLE(editor)                                         \
    do {                                                                \
        const QString editableFault_ = QuoteApp::editableFault(editor); \
        QVERIFY2(editableFault_.isEmpty(), qPrintable(editableFault_)); \
    } while (false)

class TestPreventivoRoute : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void editorDrawsAfterTheSwitch_data() {
        QTest::addColumn<QSize>("size");
        QTest::newRow("two columns") << QSize(2000, 1000);
        QTest::newRow("one column") << QSize(1440, 900);
    }
    void editorDrawsAfterTheSwitch() {
        QFETCH(QSize, size);
        test::WholeApp app(size);
        QVERIFY(app.signInPastSplash(demo::kOwnerEmail, demo::kTotpCode));
        app.app->router()->go(QStringLiteral("/preventivi/nuovo"));
        PreventivoEditorPage* page = nullptr;
        QVERIFY(app.passUntil([&] {
            page = app.page<PreventivoEditorPage>();
            return page && page->isVisible();
        }));
        app.pass(800);
        QStringList frozen;
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            if (widget->isVisible() && !widget->updatesEnabled())
                frozen << QString::fromLatin1(widget->metaObject()->className());
        }
        QVERIFY2(frozen.isEmpty(), qPrintable(frozen.join(u", ")));
    }

    // The user's own lock, read back by the re-read, is not taken for someone else's: the
    // quote stays editable, and a save the service did not take can be made again from the
    // screen until it lands.
    void ownLockKeepsTheQuoteSavable_data() {
        QTest::addColumn<bool>("dropped");
        QTest::newRow("503") << false;
        QTest::newRow("dropped connection") << true;
    }
    void ownLockKeepsTheQuoteSavable() {
        QFETCH(bool, dropped);
        QuoteApp app;
        QVERIFY(app.start());
        PreventivoEditorPage* editor = app.openFromList(QStringLiteral("2026/041"));
        QVERIFY(editor);
        QVERIFY(app.passUntil([&] { return app.lockOn(kOwnQuote).is_object(); }));
        QCOMPARE(app.lockOn(kOwnQuote).value("locked_by_user_id", qint64(0)), app.userId());

        QWidget* typing = QuoteApp::titolo(editor)->editor();
        typing->setFocus();
        QTest::keyClick(typing, Qt::Key_End);
        QTest::keyClicks(typing, QStringLiteral(" rivisto"));
        QVERIFY(app.passPoll(kOwnQuote));
        VERIFY_EDITABLE(editor);

        // Until healed: the client sends a dropped request again by itself.
        app.service.addRule(
            service::ControlRule{.method = "PATCH",
                                 .path = quotePath(kOwnQuote).toUtf8(),
                                 .action = dropped ? service::ControlRule::Action::Drop
                                                   : service::ControlRule::Action::Status,
                                 .status = 503,
                                 .times = 100});
        app.press(QuoteApp::salva(editor));
        QVERIFY(app.passUntil([&] {
            return app.toasts(editor).contains(QStringLiteral("Impossibile salvare le modifiche."));
        }));
        app.service.service().control().clearRules();
        const qsizetype failed = app.sent("PATCH", quotePath(kOwnQuote)).size();
        QVERIFY(failed >= 1);
        QVERIFY(app.passPoll(kOwnQuote));
        VERIFY_EDITABLE(editor);

        app.press(QuoteApp::salva(editor));
        QVERIFY(app.passUntil(
            [&] { return app.toasts(editor).contains(QStringLiteral("Preventivo salvato.")); }));
        QCOMPARE(app.sent("PATCH", quotePath(kOwnQuote)).size(), failed + 1);
        for (const service::Json& quote :
             app.service.service().store().area(QStringLiteral("preventivi"))["preventivi"])
            if (quote.value("id", qint64(0)) == kOwnQuote)
                QVERIFY(QString::fromStdString(quote.value("titolo", std::string()))
                            .endsWith(u" rivisto"));
        QVERIFY(app.passPoll(kOwnQuote));
        VERIFY_EDITABLE(editor);
    }

    // Another user's lock keeps the quote read-only through the re-reads, naming the holder;
    // once that lock is given up, or turns out to be this user's, the next re-read makes the
    // quote editable again (a freed lock is asked for and held first).
    // Another user's lock keeps the quote read-only through the re-reads, also once that user
    // has let it go (the editor asks for the lock once, when it opens); a lock that turns out
    // to be this user's own gives the quote back.
    void anotherUsersLockLastsWhileItIsHeld_data() {
        QTest::addColumn<bool>("released");
        QTest::newRow("released") << true;
        QTest::newRow("now this user's") << false;
    }
    void anotherUsersLockLastsWhileItIsHeld() {
        QFETCH(bool, released);
        QuoteApp app;
        QVERIFY(app.start());
        PreventivoEditorPage* editor = app.openFromList(QStringLiteral("2026/043"));
        QVERIFY(editor);
        const QString held = QStringLiteral("Questo preventivo è in modifica da ") + kHolder +
                             QStringLiteral(
                                 " in questo momento: puoi consultarlo ma non "
                                 "modificarlo.");
        QVERIFY(app.passUntil([&] { return QuoteApp::banner(editor) == held; }));
        QVERIFY(!QuoteApp::titolo(editor)->isEnabled());
        QVERIFY(!QuoteApp::salva(editor));
        QVERIFY(app.passPoll(kHeldQuote));
        QCOMPARE(QuoteApp::banner(editor), held);
        QVERIFY(!QuoteApp::salva(editor));
        QCOMPARE(app.sent("POST", quotePath(kHeldQuote, "/lock")).size(), 1);

        service::Json& locks = app.locks();
        if (released) {
            locks = service::Json::array();
        } else {
            for (service::Json& lock : locks)
                if (lock.value("preventivo_id", qint64(0)) == kHeldQuote) {
                    lock["locked_by_user_id"] = app.userId();
                    lock["locked_by_email"] = demo::kOwnerEmail;
                }
        }
        QVERIFY(app.passPoll(kHeldQuote));
        if (released) {
            QCOMPARE(QuoteApp::banner(editor), held);
            QVERIFY(!QuoteApp::salva(editor));
        } else {
            QVERIFY(app.passUntil([&] { return QuoteApp::editableFault(editor).isEmpty(); }));
        }
        QCOMPARE(app.sent("POST", quotePath(kHeldQuote, "/lock")).size(), 1);
    }
};

}  // namespace

#undef VERIFY_EDITABLE

VELLUTARA_TEST_MAIN(TestPreventivoRoute)
#include "tst_preventivo_route.moc"
