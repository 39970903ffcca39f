/*
 * Draws toasts over whole pages, grabs the window as an image and judges it by widget geometry and
 * pixel colours. One test stacks three toasts over a board of five status views, the other
 * compares the same toast over a bare page and over a page of text. Both first show the window,
 * then make the toasts, advance the shared animation driver by hand until the springs have
 * settled, let queued events run, and only then grab the picture of the toasts. A grab before that
 * would catch them still moving.
 */
#include "controls/reveal.h"
#include "controls/status_view.h"
#include "controls/toast.h"
#include "core/app_fonts.h"
#include "core/palettes.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "pixel_colours.h"
#include "shots.h"
#include "suite_main.h"

#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using BoardState = vellutara::StatusViewBase::Shown;
using ClientsView = vellutara::StatusView<QStringList>;

using vellutara::test::Backdrop;
using vellutara::test::colourDistance;

namespace {

// The label is returned without a parent; the layout it is added to gives it one, and with it an
// owner. The size is in pixels, not points, so the text does not grow or shrink with the screen's
// DPI.
QLabel* colouredLabel(const QString& value, const QColor& color, int pixels, QFont::Weight weight) {
    auto* label = new QLabel(value);
    label->setTextFormat(Qt::PlainText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

// A short list of clients, as a page's content.
QWidget* clientNames(const QStringList& names, const VTokens& tokens) {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(4, 4, 4, 4);
    column->setSpacing(10);
    for (const QString& name : names)
        column->addWidget(colouredLabel(name, tokens.foreground, 14, QFont::Medium));
    // The stretch takes the spare height, so the names stay together at the top of the view.
    column->addStretch(1);
    return list;
}

// Five status views, one per state, with captions, over the page; toasts come on top.
struct StatusBoard {
    VThemeScope scope;
    Backdrop* page = new Backdrop;
    // Raw pointers to widgets the page owns through its grid. The index is the order of the states
    // built below, and the test relies on it: 0 waiting, 1 placeholder, 2 content, 3 empty, 4
    // error.
    QList<ClientsView*> views;

    explicit StatusBoard(const VTokens& tokens) : scope(tokens) {
        scope.setChild(page);
        auto* grid = new QGridLayout(page);
        grid->setContentsMargins(28, 28, 28, 28);
        grid->setHorizontalSpacing(24);
        grid->setVerticalSpacing(10);
        const QStringList names{
            QStringLiteral("Edilnova S.r.l."), QStringLiteral("Rossi Costruzioni"),
            QStringLiteral("Bianchi & Figli"), QStringLiteral("Verdi Impianti")};
        // The tokens are captured by value, so the builder can still run after the constructor's
        // reference argument is gone.
        const auto builder = [tokens](const QStringList& rows) -> QWidget* {
            return clientNames(rows, tokens);
        };
        const auto retry = [] {
        };
        // The first entry has no loading flag, data or error: the test itself sets that view
        // loading, just before the picture.
        const QList<std::pair<QString, StatusViewParams<QStringList>>> states{
            {QStringLiteral("attesa (primi 180 ms)"), {.builder = builder}},
            {QStringLiteral("segnaposto"), {.loading = true, .builder = builder}},
            {QStringLiteral("contenuto"), {.data = names, .builder = builder}},
            {QStringLiteral("vuoto"),
             {.data = QStringList(),
              .builder = builder,
              .isEmpty = [](const QStringList& rows) { return rows.isEmpty(); },
              .emptyTitle = QStringLiteral("Nessun cliente ancora"),
              .emptySubtitle = QStringLiteral("Crea il primo cliente per iniziare.")}},
            {QStringLiteral("errore"),
             {.error = StatusError(QStringLiteral("Il server non risponde: riprova tra poco.")),
              .builder = builder,
              .onRetry = retry}},
        };
        // Each line of views takes two grid rows, the caption above its view, with three views to
        // a line. View 4 has its caption in row 2, column 1, and itself in row 3.
        for (int i = 0; i < states.size(); ++i) {
            const int row = (i / 3) * 2;
            const int column = i % 3;
            grid->addWidget(
                colouredLabel(states[i].first, tokens.mutedForeground, 12, QFont::Normal), row,
                column);
            auto* view = new ClientsView(states[i].second);
            view->setFixedSize(360, 300);
            grid->addWidget(view, row + 1, column);
            views << view;
        }
        // Captions and views fill rows 0 to 3; the empty row 4 takes the height left over, so they
        // are not spread apart.
        grid->setRowStretch(4, 1);
        scope.resize(1180, 760);
    }
};

class TestToastShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        // The labels ask for their font by family name, and Qt silently substitutes another when
        // the name is unknown, so the fonts must be registered before any label is drawn.
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    // Three stacked toasts (a success, an error, one with an action) over a page of status
    // views in each state, light and dark; saved for a look when VELLUTARA_SHOTS names a
    // folder. Checked: the views reached their states, the toasts lie in their slots, and
    // each drawn piece stands out from the page.
    void toastsOverStatusViews_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void toastsOverStatusViews() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        StatusBoard board(tokens);
        board.scope.show();
        board.scope.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&board.scope));
        auto& driver = AnimationDriver::instance();
        toast(board.page, QStringLiteral("Cliente salvato."));
        driver.advance(200);
        toast(board.page, QStringLiteral("Impossibile eliminare il movimento."), {.error = true});
        driver.advance(200);
        toast(board.page, QStringLiteral("Bozza del preventivo scartata."),
              {.actionLabel = QStringLiteral("Annulla"), .onAction = [] {
               }});
        // The youngest toast needs the whole spring to settle, and the older two started earlier.
        // The oldest is then 200 + 200 + 621 = 1021 ms old, far from the end of its 4 s, so all
        // three are still up.
        driver.advance(VSpring::bouncy.duration());
        // The first view starts loading only now, so its picture is of the first 180 ms.
        driver.setReduceMotion(true);
        // Had it been loading from the start, the 1021 ms already advanced would have taken it
        // past the wait and on to the placeholder, as happened to view 1. For the same reason the
        // clock must not advance between here and the grab.
        board.views[0]->setLoadState(true, std::nullopt, std::nullopt);
        // The driver is shared by the whole process, so the setting has to go back before another
        // test runs.
        driver.setReduceMotion(false);
        QCoreApplication::processEvents();

        QCOMPARE(board.views[0]->shown(), BoardState::waiting);
        QCOMPARE(board.views[1]->shown(), BoardState::placeholder);
        QCOMPARE(board.views[2]->shown(), BoardState::content);
        QCOMPARE(board.views[3]->shown(), BoardState::empty);
        QCOMPARE(board.views[4]->shown(), BoardState::error);

        // The checks below read this image at widget coordinates, which match its pixels only at a
        // device pixel ratio of 1.
        const QImage shot = board.scope.grab().toImage();
        const QString name = QStringLiteral("toasts-status-%1-indaco.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        VERIFY_SHOT(test::themeFault(shot, dark));
        // Starts at the content view; the placeholder gets its own pixel check further down.
        for (int view = 2; view < 5; ++view)
            VERIFY_SHOT(test::blankFault(shot, test::placeIn(board.views[view], &board.scope)));
        // Saved before the remaining checks, since a failing one returns at once and the picture
        // helps to explain it.
        QVERIFY(test::saveShot(shot, name));

        // Entries run from bottom to top, so the oldest toast comes first and the list index
        // equals the slot.
        QList<VToast*> toasts;
        for (kit::OverlayEntry* entry : kit::OverlayLayer::of(board.page)->entries()) {
            if (auto* each = qobject_cast<VToast*>(entry->content()))
                toasts << each;
        }
        QCOMPARE(toasts.size(), 3);
        const QColor page = tokens.background;
        for (int slot = 0; slot < 3; ++slot) {
            VToast* each = toasts[slot];
            QCOMPARE(each->slot(), slot);
            // QRect::bottom() is the last row inside the rectangle, hence the extra 1. Slot 2 in
            // the 760-pixel window: its last row is 615, and 760 - 615 - 1 = 144 = 20 + 62 * 2.
            QCOMPARE(board.scope.height() - each->geometry().bottom() - 1, 20 + 62 * slot);
            const QColor body =
                shot.pixelColor(each->geometry().right() - 6, each->geometry().center().y());
            QVERIFY2(colourDistance(body, page) > 20, qPrintable(body.name() + u' ' + page.name()));
        }
        QVERIFY(toasts[1]->isError() && toasts[2]->actionButton());

        // The placeholder's first bar and the error panel's tint stand out from the page.
        QWidget* placeholder = board.views[1]->stateWidget();
        const QColor bar = shot.pixelColor(placeholder->mapTo(&board.scope, QPoint(40, 17)));
        QVERIFY2(colourDistance(bar, page) > 12, qPrintable(bar.name() + u' ' + page.name()));
        // The centre of a 360 by 300 view is (179, 149), so this samples (179, 79). The tint may
        // be faint, so any difference from the page counts.
        const QPoint panelInside =
            board.views[4]->mapTo(&board.scope, board.views[4]->rect().center() + QPoint(0, -70));
        QVERIFY(colourDistance(shot.pixelColor(panelInside), page) > 0);
    }

    // A toast over a page full of text reads as over an empty page: nothing of what lies
    // under it shows through its body.
    void toastHidesWhatIsUnderIt_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    // Runs the same toast twice, first over the empty page and then over the written one, and
    // compares the two pictures pixel by pixel inside the body.
    void toastHidesWhatIsUnderIt() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        // Indexed by the loop's bool: 0 is the empty page, 1 the written one.
        QImage shots[2];
        QImage textOnly;
        // Set in both rounds and used after the loop for both pictures, which holds because window
        // size and message are the same each time.
        QRect body;
        for (const bool written : {false, true}) {
            VThemeScope scope(tokens);
            auto* page = new Backdrop;
            auto* lines = new QVBoxLayout(page);
            lines->setContentsMargins(8, 8, 8, 8);
            lines->setSpacing(0);
            // On the empty page the condition fails at once and no line is added.
            for (int line = 0; line < 27 && written; ++line)
                lines->addWidget(colouredLabel(
                    QStringLiteral("Conferma e crea cliente · Ingrandisci · Fattura n. 118 · "
                                   "Preventivo 2026/41 · Conferma e crea cliente"),
                    tokens.foreground, 16, QFont::Bold));
            lines->addStretch(1);
            scope.setChild(page);
            // Both pages the same size, the lines' width and height included.
            scope.setFixedSize(820, 560);
            scope.show();
            QVERIFY(QTest::qWaitForWindowExposed(&scope));
            // Taken before the toast exists, to prove later that there was text where the body
            // will lie.
            if (written)
                textOnly = scope.grab().toImage();
            toast(page, QStringLiteral("Cliente salvato."));
            AnimationDriver::instance().advance(VSpring::bouncy.duration() + 200);
            QCoreApplication::processEvents();
            VToast* shown = nullptr;
            for (kit::OverlayEntry* entry : kit::OverlayLayer::of(page)->entries()) {
                if (auto* each = qobject_cast<VToast*>(entry->content()))
                    shown = each;
            }
            QVERIFY(shown);
            QCOMPARE(shown->motion(), 1.0);
            // Clear of the rounded corners and the hairline.
            body =
                QRect(shown->mapTo(&scope, QPoint(0, 0)), shown->size()).adjusted(18, 4, -18, -4);
            // One format without alpha for both pictures, so only the visible colours are
            // compared.
            shots[written] = scope.grab().toImage().convertToFormat(QImage::Format_RGB32);
            QVERIFY(test::saveShot(
                shots[written], QStringLiteral("toast-over-%1-%2.png")
                                    .arg(written ? QStringLiteral("text") : QStringLiteral("plain"),
                                         dark ? QStringLiteral("dark") : QStringLiteral("light"))));
            shown->dismiss();
            // Lets the exit and removal finish while the window still exists; the scope is
            // destroyed at the end of each round, but the driver lives on.
            AnimationDriver::instance().advance(VToast::kRemovalDelayMs + 100);
            QCoreApplication::processEvents();
        }
        // The text runs under the body: it is there to show through.
        QVERIFY(!test::isBlank(textOnly, body));
        // The largest difference, not an average: a single pixel of text showing through is enough
        // to fail.
        int worst = 0;
        for (int y = body.top(); y <= body.bottom(); ++y) {
            for (int x = body.left(); x <= body.right(); ++x)
                worst = std::max(worst, colourDistance(shots[false].pixelColor(x, y),
                                                       shots[true].pixelColor(x, y)));
        }
        QVERIFY2(worst <= 3, qPrintable(QStringLiteral("the page shows through by %1").arg(worst)));
    }
};

}  // namespace

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here, after the definition.
VELLUTARA_TEST_MAIN(TestToastShots)
#include "tst_toast_shots.moc"
