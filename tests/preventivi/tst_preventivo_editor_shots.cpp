// The quote editor page in the whole App, at desktop and phone width, light and dark: a new
// quote, a sent quote with many lines, a payment plan, extra fields and a draft on offer (at
// its top and scrolled to its end), and a quote another user holds. Each picture is kept when
// VELLUTARA_SHOTS names a folder; each is checked for its theme, for the page's texts standing
// out from their ground, for header and totals drawn whole and side by side, for columns that
// reach the page's end, for long field texts shown from their start, for amounts kept off the
// rows' edge and for the last card clear of the assistant's button; and the sent quote edited
// under the user's own lock after the re-read, with no read-only banner.

#include "chat/chat_overlay.h"
#include "controls/tone_text.h"
#include "controls/v_spinner.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "fit_faults.h"
#include "kit/animation_driver.h"
#include "kit/router.h"
#include "labelled.h"
#include "screens/preventivi/preventivo_editor_page.h"
#include "screens/preventivi/preventivo_righe.h"
#include "shots.h"
#include "state/preventivo_editor_state.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "whole_app.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

constexpr qint64 kSent = 101;
constexpr qint64 kQuoteShownLocked = 103;
constexpr int kLines = 14;
// The guidelines' least contrast of large text (the total is 20 pixels, extra bold) and of
// secondary text.
constexpr double kLargeText = 3.0;

// The sent quote's four lines and ten more, so the line table runs past the window.
void addLines(service::Json& quotes) {
    for (service::Json& quote : quotes) {
        if (quote.value("id", 0) != kSent)
            continue;
        service::Json lines = service::Json::parse(quote["righe_json"].get<std::string>());
        const char* const kinds[] = {"Rasatura armata su pannelli isolanti",
                                     "Davanzali in pietra di Luserna, fornitura e posa",
                                     "Lattoneria in rame: scossaline e pluviali",
                                     "Ripristino frontalini dei balconi con malta tixotropica"};
        for (int i = int(lines.size()); i < kLines; ++i)
            lines.push_back({{"descrizione", kinds[i % 4]},
                             {"quantita", 12 + i * 7},
                             {"prezzoUnitario", 18.5 + i},
                             {"unita", i % 3 == 0 ? "ml" : "mq"}});
        quote["righe_json"] = lines.dump();
    }
}

class EditorShotsApp : public test::WholeApp {
public:
    explicit EditorShotsApp(QSize size) : WholeApp(size) {
        addLines(service.service().store().area(QStringLiteral("preventivi"))["preventivi"]);
    }

    bool start() { return signInPastSplash(demo::kOwnerEmail, demo::kTotpCode); }

    // The editor at `location` with its form drawn and no spinner left.
    PreventivoEditorPage* opened(const QString& location) {
        app->router()->go(location);
        PreventivoEditorPage* editor = nullptr;
        const bool ready = passUntil([&] {
            editor = page<PreventivoEditorPage>();
            if (!editor || !editor->isVisible() || !editor->state() || !editor->state()->loaded() ||
                !editor->righe())
                return false;
            for (auto* spinner : editor->findChildren<VSpinner*>())
                if (spinner->isVisible())
                    return false;
            return true;
        });
        pass(1200);
        return ready ? editor : nullptr;
    }

    // Every scrolling column of the editor brought to its end.
    void scrollToEnd(PreventivoEditorPage* editor) {
        for (auto* scroll : editor->findChildren<QScrollArea*>())
            if (scroll->isVisible())
                scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        pass(400);
    }
};

// The shown text under `editor` whose object name is `name`.
ToneText* shownText(QWidget* editor, const QString& name) {
    for (auto* text : editor->findChildren<ToneText*>())
        if (text->objectName() == name && text->isVisible())
            return text;
    return nullptr;
}

// The shown text under `editor` that reads `words`.
ToneText* showing(QWidget* editor, const QString& words) {
    for (auto* text : editor->findChildren<ToneText*>())
        if (text->text() == words && text->isVisible())
            return text;
    return nullptr;
}

// Why the visible children of `row` are not drawn side by side, each whole inside the row.
QString overlapFault(const QWidget* row) {
    QList<QRect> boxes;
    for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (!child->isVisible() || child->width() == 0)
            continue;
        if (!test::insideParent(child))
            return QStringLiteral("%1 runs out of its row").arg(child->accessibleName());
        for (const QRect& box : boxes)
            if (box.intersects(child->geometry()))
                return QStringLiteral("%1 lies over its neighbour").arg(child->accessibleName());
        boxes << child->geometry();
    }
    return QString();
}

// Why the editor's scrolling columns do not reach down to the end of its page.
QString fillFault(PreventivoEditorPage* editor) {
    for (auto* scroll : editor->findChildren<QScrollArea*>()) {
        if (!scroll->isVisible())
            continue;
        const int bottom = scroll->mapTo(editor, QPoint(0, scroll->height())).y();
        if (bottom < editor->height() - 40)
            return QStringLiteral("a column ends at %1 of a page %2 high")
                .arg(bottom)
                .arg(editor->height());
    }
    return QString();
}

// Why a text field of the editor that is not being typed in, and too narrow for its text,
// does not show that text from its start.
QString tailFault(PreventivoEditorPage* editor) {
    for (auto* line : editor->findChildren<QLineEdit*>())
        if (line->isVisible() && !line->hasFocus() && line->cursorPosition() != 0 &&
            line->fontMetrics().horizontalAdvance(line->text()) > line->contentsRect().width() - 16)
            return QStringLiteral("\"%1\" is shown from its end").arg(line->text());
    return QString();
}

// Why an amount of the line table runs out to its row's edge.
QString amountFault(PreventivoEditorPage* editor) {
    for (int index = 0; index < editor->righe()->rowCount(); ++index) {
        QWidget* row = editor->righe()->row(index);
        for (auto* amount : row->findChildren<ToneText*>())
            if (amount->objectName() == u"Importo" && amount->isVisible() &&
                amount->mapTo(row, QPoint(amount->width(), 0)).x() > row->width() - 12)
                return QStringLiteral("the amount of line %1 reaches the row's edge (%2 of %3)")
                    .arg(index + 1)
                    .arg(amount->mapTo(row, QPoint(amount->width(), 0)).x())
                    .arg(row->width());
    }
    return QString();
}

// Why a text of the editor is not drawn whole: wrapped onto more lines than one, or cut.
QString wholeFault(const ToneText* text) {
    const QStringList lines = text ? text->shownLines() : QStringList();
    if (!text || lines != QStringList{text->text()})
        return QStringLiteral("\"%1\" is drawn as \"%2\"")
            .arg(text ? text->text() : QString(), lines.join(u'|'));
    return QString();
}

// The visible part of `widget` in the window's picture.
QRect shownPart(const QWidget* widget, const QWidget* window) {
    const QRect seen = widget->visibleRegion().boundingRect();
    return QRect(widget->mapTo(window, seen.topLeft()), seen.size());
}

class TestPreventivoEditorShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void editor_data() { test::addThemeRows(); }
    void editor() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        const QString tag =
            QStringLiteral("%1-%2").arg(phone ? u"phone" : u"desktop", dark ? u"dark" : u"light");
        EditorShotsApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        QVERIFY(app.start());
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);

        // The window's picture, kept as `name`: why it does not read as its theme, shows
        // nothing of the editor or could not be kept; empty when all is well.
        QImage shot;
        const auto take = [&](PreventivoEditorPage* editor, const QString& name) {
            shot = app.view.grab().toImage();
            QString fault = test::themeFault(shot, dark);
            if (fault.isEmpty())
                fault = test::blankFault(shot, test::placeIn(editor, &app.view));
            if (fault.isEmpty() &&
                !test::saveShot(shot, QStringLiteral("preventivo-editor-%1-%2.png").arg(name, tag)))
                fault = QStringLiteral("the picture was not kept");
            return fault;
        };

        // A new quote: the number the service proposes is in, the title says what it is.
        PreventivoEditorPage* editor = app.opened(QStringLiteral("/preventivi/nuovo"));
        QVERIFY(editor);
        QVERIFY(app.passUntil([&] { return editor->state()->prossimo().has_value(); }));
        QCOMPARE(editor->titolo(), QStringLiteral("Nuovo preventivo"));
        QCOMPARE(editor->dueColonne(), !phone);
        {
            VERIFY_SHOT(take(editor, QStringLiteral("nuovo")));
            VERIFY_SHOT(fillFault(editor));
            ToneText* title = showing(editor, QStringLiteral("Nuovo preventivo"));
            QVERIFY(title);
            VERIFY_SHOT(overlapFault(title->parentWidget()));
            QVERIFY2(title->width() >= title->sizeHint().width(), "the title is cut short");
            VERIFY_SHOT(test::contrastFault(shot, test::placeIn(title, &app.view)));
        }

        // The sent quote: its many lines, its plan and its extra fields, and the draft on offer.
        editor = app.opened(QStringLiteral("/preventivi/%1").arg(kSent));
        QVERIFY(editor);
        QCOMPARE(editor->righe()->rowCount(), kLines);
        QVERIFY(editor->state()->draftForm().has_value());
        {
            VERIFY_SHOT(take(editor, QStringLiteral("inviato")));
            VERIFY_SHOT(fillFault(editor));
            VERIFY_SHOT(tailFault(editor));
            ToneText* title = showing(editor, QStringLiteral("Preventivo 2026/041"));
            QVERIFY(title);
            VERIFY_SHOT(overlapFault(title->parentWidget()));
            QVERIFY2(title->width() >= title->sizeHint().width(), "the title is cut short");
            // Side by side with the lines, the total is in sight at once.
            if (!phone) {
                ToneText* total = shownText(editor, QStringLiteral("Totale"));
                QVERIFY(total && !total->visibleRegion().isEmpty());
                VERIFY_SHOT(overlapFault(total->parentWidget()));
                VERIFY_SHOT(test::contrastFault(shot, shownPart(total, &app.view), kLargeText));
            }
        }
        app.scrollToEnd(editor);
        {
            VERIFY_SHOT(take(editor, QStringLiteral("inviato-fine")));
            // At the end the last extra field is in sight, clear of the assistant's button.
            ToneText* extra = showing(editor, QStringLiteral("Studio Gallo"));
            QVERIFY(extra && !extra->visibleRegion().isEmpty());
            VERIFY_SHOT(test::contrastFault(shot, shownPart(extra, &app.view), kLargeText));
            for (ChatFab* fab : app.view.findChildren<ChatFab*>())
                if (fab->isVisible())
                    QVERIFY2(
                        !test::placeIn(fab, &app.view).intersects(test::placeIn(extra, &app.view)),
                        "the assistant's button lies over the last extra field");
        }

        // A quote another user holds: the banner says who, over the form.
        editor = app.opened(QStringLiteral("/preventivi/%1").arg(kQuoteShownLocked));
        QVERIFY(editor);
        QVERIFY(app.passUntil([&] { return editor->state()->readOnly(); }));
        app.pass(600);
        {
            VERIFY_SHOT(take(editor, QStringLiteral("bloccato")));
            VERIFY_SHOT(amountFault(editor));
            ToneText* banner = nullptr;
            for (auto* text : editor->findChildren<ToneText*>())
                if (text->isVisible() && text->text().contains(u"luca.bassi@edilbassi.it"))
                    banner = text;
            QVERIFY(banner);
            VERIFY_SHOT(test::contrastFault(shot, test::placeIn(banner, &app.view), kLargeText));
        }

        // The sent quote again, its title edited and not saved yet: the amber "Non salvato" in
        // the header reads on the glass.
        editor = app.opened(QStringLiteral("/preventivi/%1").arg(kSent));
        QVERIFY(editor);
        auto* titolo = test::labelled<VTextField>(editor, QStringLiteral("Titolo / oggetto"));
        QVERIFY(titolo);
        titolo->editor()->setFocus();
        QTest::keyClicks(titolo->editor(), QStringLiteral(" (variante)"));
        QWidget* nonSalvato = nullptr;
        QVERIFY(app.passUntil([&] {
            nonSalvato = test::labelled<QWidget>(editor, QStringLiteral("Non salvato"));
            return nonSalvato && nonSalvato->isVisible();
        }));
        app.pass(300);
        {
            VERIFY_SHOT(take(editor, QStringLiteral("non-salvato")));
            // Its label against its own pill, clear of the pill's rounded ends.
            const QRect pill = test::placeIn(nonSalvato, &app.view);
            VERIFY_SHOT(test::contrastFault(
                shot, pill.adjusted(pill.height() / 2, 4, -pill.height() / 2, -4)));
        }
    }

    // The sent quote, its title typed in, once the 20 s re-read has read back the lock this
    // user holds: no read-only banner, and the header still says the work is not saved.
    void ownLockAfterTheReRead_data() { test::addThemeRows(); }
    void ownLockAfterTheReRead() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        EditorShotsApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        QVERIFY(app.start());
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        PreventivoEditorPage* editor = app.opened(QStringLiteral("/preventivi/%1").arg(kSent));
        QVERIFY(editor);
        auto* titolo = test::labelled<VTextField>(editor, QStringLiteral("Titolo / oggetto"));
        QVERIFY(titolo);
        titolo->editor()->setFocus();
        QTest::keyClicks(titolo->editor(), QStringLiteral(" (variante)"));
        const QString path = QStringLiteral("/api/webchat/preventivi/%1").arg(kSent);
        const qsizetype reads = app.sent(QStringLiteral("GET"), path).size();
        app.pass(int(PreventivoEditorState::kPollMs));
        QVERIFY(
            app.passUntil([&] { return app.sent(QStringLiteral("GET"), path).size() > reads; }));
        app.pass(600);
        const QImage shot = app.view.grab().toImage();
        QVERIFY(test::saveShot(shot,
                               QStringLiteral("preventivo-editor-proprio-blocco-%1-%2.png")
                                   .arg(phone ? u"phone" : u"desktop", dark ? u"dark" : u"light")));
        VERIFY_SHOT(test::themeFault(shot, dark));
        for (auto* text : editor->findChildren<ToneText*>())
            QVERIFY2(!text->isVisible() || !text->text().contains(u"non modificarlo"),
                     qPrintable(text->text()));
        QVERIFY(titolo->isEnabled());
        QWidget* nonSalvato = test::labelled<QWidget>(editor, QStringLiteral("Non salvato"));
        QVERIFY(nonSalvato && !nonSalvato->visibleRegion().isEmpty());
    }

    // A line of ten million euros and more, typed in as a person does: the labels of the totals
    // stay on one line, no amount is cut, and the lines' amounts stand under their heading.
    void largeAmounts_data() { editor_data(); }
    void largeAmounts() {
        QFETCH(bool, dark);
        QFETCH(bool, phone);
        EditorShotsApp app(phone ? QSize(402, 860) : QSize(1440, 900));
        QVERIFY(app.start());
        app.container().notifier(themeModeProvider).set(dark ? ThemeMode::Dark : ThemeMode::Light);
        PreventivoEditorPage* editor = app.opened(QStringLiteral("/preventivi/%1").arg(kSent));
        QVERIFY(editor);
        // The draft on offer would take the form back: it is turned down first.
        if (QWidget* scarta = test::labelled<VButton>(editor, QStringLiteral("Scarta"))) {
            QTest::mouseClick(scarta, Qt::LeftButton, {}, scarta->rect().center());
            app.pass(400);
        }
        QWidget* row = editor->righe()->row(0);
        const auto type = [&](const QString& field, const QString& text) {
            for (auto* line : row->findChildren<QLineEdit*>()) {
                if (line->accessibleName() != field)
                    continue;
                QTest::mouseClick(line, Qt::LeftButton, {}, line->rect().center());
                line->selectAll();
                QTest::keyClicks(line, text);
                return true;
            }
            return false;
        };
        QVERIFY(type(QStringLiteral("Quantità"), QStringLiteral("1000")));
        QVERIFY(type(QStringLiteral("Prezzo"), QStringLiteral("12345,67")));
        app.pass(800);
        QCOMPARE(editor->righe()->row(0)->amount()->text(), QStringLiteral("12.345.670,00 €"));
        QVERIFY(test::saveShot(app.view.grab().toImage(),
                               QStringLiteral("preventivo-editor-milioni-%1-%2.png")
                                   .arg(phone ? u"phone" : u"desktop", dark ? u"dark" : u"light")));

        for (const char* label : {"Subtotale", "Totale"}) {
            const QString words = QString::fromLatin1(label);
            ToneText* caption = nullptr;
            for (auto* text : editor->findChildren<ToneText*>())
                if (text->text() == words && text->objectName().isEmpty() && text->isVisible())
                    caption = text;
            VERIFY_SHOT(wholeFault(caption));
            VERIFY_SHOT(wholeFault(shownText(editor, words)));
        }
        ToneText* heading = showing(editor, QStringLiteral("IMPORTO"));
        QCOMPARE(heading != nullptr, !phone);
        for (int index = 0; index < editor->righe()->rowCount(); ++index) {
            ToneText* amount = editor->righe()->row(index)->amount();
            VERIFY_SHOT(wholeFault(amount));
            if (phone)
                continue;
            // One column: every amount as wide as its heading, their edges in line.
            QCOMPARE(amount->width(), heading->width());
            QCOMPARE(amount->mapTo(editor, QPoint(amount->width(), 0)).x(),
                     heading->mapTo(editor, QPoint(heading->width(), 0)).x());
        }
        VERIFY_SHOT(amountFault(editor));
        // With the form changed, the header also carries "Non salvato": on a phone its badges
        // go under the title rather than all three being cut.
        VERIFY_SHOT(test::fitFault(editor));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestPreventivoEditorShots)
#include "tst_preventivo_editor_shots.moc"
