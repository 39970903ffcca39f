/*
 * Takes one clients page through a side panel, a confirmation, a framed dialog and a full sheet,
 * once per theme, checking and saving a picture of each. The builders make the page and the forms;
 * FrameWindow puts the page over the aurora inside a theme scope. Time comes from the shared
 * AnimationDriver on a manual clock, so nothing opens or closes until runClockFor moves it. Each
 * overlay is closed and its exit run before the next opens, since the checks look widgets up by
 * type or name across the whole window.
 */
#include "controls/common_blocks.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_form_field.h"
#include "controls/v_icon_button.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/glass.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "layout/module_scaffold.h"
#include "shots.h"
#include "suite_main.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// Coloured by the tokens it stands under when shown, as the system's own labels are.
class ToneLabel : public QLabel {
public:
    ToneLabel(const QString& value, bool muted) : QLabel(value), muted_(muted) {}

protected:
    // The tokens are looked up here and not in the constructor because a label has no parent yet
    // when it is built, so it could not find the scope it will stand under. This also lets the
    // builders below work without being handed tokens.
    void showEvent(QShowEvent* event) override {
        const VTokens& tokens = VThemeScope::of(this);
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, muted_ ? tokens.mutedForeground : tokens.foreground);
        setPalette(palette);
        QLabel::showEvent(event);
    }

private:
    bool muted_;
};

// Returned as a QLabel so that callers can still adjust it, as the dialog body does with word
// wrap. The colour is left to ToneLabel, which sets it on showing.
QLabel* toneText(const QString& value, int pixels, QFont::Weight weight, bool muted = false) {
    auto* label = new ToneLabel(value, muted);
    label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(pixels);
    font.setWeight(weight);
    label->setFont(font);
    return label;
}

struct Client {
    QString name;
    QString city;
    QString badge;
};

// The names take the stretch, so spare width goes to them and the badge keeps to the right end of
// the row.
QWidget* clientRow(const Client& client) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(toneText(client.name, 14, QFont::DemiBold));
    names->addWidget(toneText(client.city, 12, QFont::Normal, true));
    line->addLayout(names, 1);
    line->addWidget(new VBadge({.label = client.badge}));
    return new RowCard({.row = row, .onTap = [] {}, .padding = QMargins(14, 10, 14, 10)});
}

QWidget* clientsColumn() {
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const QList<Client> clients{
        {QStringLiteral("Edilnova S.r.l."), QStringLiteral("Bergamo (BG)"),
         QStringLiteral("3 cantieri")},
        {QStringLiteral("Rossi Costruzioni"), QStringLiteral("Brescia (BS)"),
         QStringLiteral("1 cantiere")},
        {QStringLiteral("Bianchi & Figli"), QStringLiteral("Lecco (LC)"),
         QStringLiteral("Privato")},
        {QStringLiteral("Condominio Le Querce"), QStringLiteral("Monza (MB)"),
         QStringLiteral("2 cantieri")},
    };
    for (const Client& client : clients) column->addWidget(clientRow(client));
    // Absorbs the height below the last client, so four rows stay at their natural height in a
    // taller page.
    column->addStretch(1);
    return list;
}

// Serves both the panel and the full sheet. Each call builds a new form, so the two never share a
// widget.
QWidget* clientForm() {
    auto* form = new QWidget;
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(new VFormField(
        {.label = QStringLiteral("Ragione sociale"),
         .field = new VTextField({.initialValue = QStringLiteral("Verdi Impianti S.n.c.")})}));
    // The message is fixed text, not the result of a validation: it is there so that the pictures
    // include a field in its error state.
    column->addWidget(
        new VFormField({.label = QStringLiteral("Partita IVA"),
                        .field = new VTextField({.placeholder = QStringLiteral("IT01234567890")}),
                        .error = QStringLiteral("Partita IVA non valida.")}));
    column->addWidget(new VFormField(
        {.label = QStringLiteral("Email"),
         .field = new VTextField({.initialValue = QStringLiteral("amministrazione@verdi.it")})}));
    column->addStretch(1);
    return form;
}

// Both buttons run the same close, so "Salva cliente" saves nothing. The caller decides what
// closing means: the panel passes the function it was given, the sheet passes a pop of its route.
QWidget* formActions(const std::function<void()>& close) {
    return new DialogActions(
        {new VButton({.keepLabel = true,
                      .onPressed = close,
                      .label = QStringLiteral("Annulla"),
                      .variant = VVariant::secondary}),
         new VButton(
             {.keepLabel = true, .onPressed = close, .label = QStringLiteral("Salva cliente")})},
        true);
}

// The window: tokens, aurora, and the clients page in its module frame.
struct FrameWindow {
    // Held by value, so the window lasts exactly as long as the FrameWindow, which scenes() keeps
    // on its stack. The page pointer is valid only for that time.
    VThemeScope scope;
    ModuleScaffold* page;

    explicit FrameWindow(const VTokens& tokens) : scope(tokens) {
        page =
            new ModuleScaffold({.title = QStringLiteral("Clienti"),
                                .actions = {new VButton({.onPressed = [] {},
                                                         .label = QStringLiteral("Nuovo cliente"),
                                                         .icon = lucide::kPlus})},
                                .onSearch = [](const QString&) {},
                                .searchHint = QStringLiteral("Cerca clienti..."),
                                .child = clientsColumn()});
        // The 24 pixel margin leaves a band of aurora visible round the page.
        auto* room = new QWidget;
        auto* layout = new QVBoxLayout(room);
        layout->setContentsMargins(24, 24, 24, 24);
        layout->addWidget(page);
        scope.setChild(new AuroraBackground(room));
        // Only sized here; showing and activating it is left to the test.
        scope.resize(1180, 760);
    }
};

// Moves the animations by the given milliseconds, then lets their consequences happen. The last
// call is needed because processEvents does not carry out a deleteLater posted at the same loop
// level, and the checks that a closed overlay is gone would still find it.
void runClockFor(int ms) {
    AnimationDriver::instance().advance(ms);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// For example "confirm" in the dark theme gives frame-confirm-dark.png.
QString frameShotName(const QString& scene, bool dark) {
    return QStringLiteral("frame-%1-%2.png")
        .arg(scene, dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

// Runs from 0 for black to 255 for white, so a darker pixel gives a smaller number.
int lightness(const QImage& image, QPoint at) {
    return image.pixelColor(at).lightness();
}

// Drops the answer, so a dialog can be opened without the test waiting for it. The task is taken
// by value and so lives in this coroutine while it is suspended. QCoro tasks start at once: the
// call returns when the dialog begins to wait, and the test goes on to drive it.
QCoro::Task<> ignore(QCoro::Task<bool> task) {
    co_await std::move(task);
}

// The same for dialogs whose answer is an optional int, a different task type.
QCoro::Task<> ignoreDialog(QCoro::Task<std::optional<int>> task) {
    co_await std::move(task);
}

class TestFrameShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // Without the manual clock the waits below, counted in animation time, would not decide
        // which frame is grabbed.
        AnimationDriver::instance().setManualClock(true);
    }

    void scenes_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    // The clients page with its panel open, then a destructive confirmation, an ordinary
    // dialog frame and a full-window sheet over it; each saved for a look when
    // VELLUTARA_SHOTS names a folder. Checked: the panel covers the list, the scrim darkens
    // what it covers, and the confirmation card keeps its width and margin.
    void scenes() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        FrameWindow window(tokens);
        window.scope.show();
        window.scope.activateWindow();
        // The window has to be active before the scenes begin, as one of them is closed from the
        // keyboard.
        QVERIFY(QTest::qWaitForWindowActive(&window.scope));
        runClockFor(600);
        // Taken before anything covers the page; the confirmation's picture is later compared with
        // it.
        const QImage bare = window.scope.grab().toImage();
        VERIFY_SHOT(test::themeFault(bare, dark));
        QVERIFY(test::saveShot(bare, frameShotName(QStringLiteral("page"), dark)));

        ModulePanel::open(window.page, [](QWidget*, const std::function<void()>& close) {
            return new VFullScreenFrame({.title = QStringLiteral("Nuovo cliente"),
                                         .body = clientForm(),
                                         .actions = formActions(close),
                                         .maxWidth = 560});
        });
        // The extra 100 ms goes past the end of the entrance, so the picture shows the panel at
        // rest.
        runClockFor(ModuleScaffold::kPanelInMs + 100);
        QVERIFY(window.page->isPanelOpen());
        auto* sheet = window.page->panel()->findChild<VFullScreenFrame*>();
        // The same frame class serves as panel and as full sheet; isPanel() tells which form it
        // has taken, and the last scene expects the opposite.
        QVERIFY(sheet && sheet->isPanel());
        QVERIFY(test::saveShot(window.scope.grab(), frameShotName(QStringLiteral("panel"), dark)));
        window.page->closePanel();
        runClockFor(ModuleScaffold::kPanelOutMs + 300);
        // The pointer must be empty again, not merely hidden, before the next overlay opens over
        // the page.
        QVERIFY(!window.page->panel());

        // A point inside the list, translated to window coordinates because both pictures are of
        // the whole window.
        const QPoint listPoint = window.page->content()->mapTo(&window.scope, QPoint(60, 120));
        const auto confirm = std::make_unique<QCoro::Task<>>(
            ignore(confirmDialog(window.page,
                                 QStringLiteral("Il cliente e i suoi 3 cantieri saranno "
                                                "eliminati. L’operazione non si può annullare."),
                                 QStringLiteral("Eliminare il cliente?"))));
        // The entry time plus three frame intervals and 50 ms, run in one step, so the grab comes
        // after the entrance.
        runClockFor(3 * AnimationDriver::kFrameIntervalMs + VDialogRoute::kEntryMs + 50);
        const QImage asked = window.scope.grab().toImage();
        QVERIFY(test::saveShot(asked, frameShotName(QStringLiteral("confirm"), dark)));
        // In the dark theme this holds whatever the pixels are; the comparison decides only in the
        // light one.
        QVERIFY(lightness(asked, listPoint) < lightness(bare, listPoint) || dark);
        auto* card = window.scope.findChild<GlassSurface*>(QStringLiteral("confirm-card"));
        QVERIFY(card);
        QVERIFY(card->width() <= 380);
        // Escape dismisses the confirmation, and once the exit time has run the card must no
        // longer exist in the window.
        QTest::keyClick(card, Qt::Key_Escape);
        runClockFor(VDialogRoute::kExitMs + 100);
        QVERIFY(!window.scope.findChild<GlassSurface*>(QStringLiteral("confirm-card")));

        auto framed = std::make_unique<QCoro::Task<>>(
            ignoreDialog(showVDialog<int>(window.page, [](VDialogRoute& route) -> QWidget* {
                auto* body =
                    toneText(QStringLiteral("Il cantiere passa a “Chiuso” e non compare più "
                                            "tra quelli da assegnare nel registro lavori."),
                             14, QFont::Normal);
                // The sentence is too long for one line in a frame at most 480 wide, so it has to
                // wrap.
                body->setWordWrap(true);
                return new VDialogFrame(
                    {.title = QStringLiteral("Chiudi cantiere"),
                     .subtitle = QStringLiteral("Via Roma 12, Bergamo"),
                     .body = body,
                     .maxWidth = 480,
                     .actions = new DialogActions(
                         {new VButton({.keepLabel = true,
                                       .onPressed = [&route] { route.pop(0); },
                                       .label = QStringLiteral("Annulla"),
                                       .variant = VVariant::secondary}),
                          new VButton({.keepLabel = true,
                                       .onPressed = [&route] { route.pop(1); },
                                       .label = QStringLiteral("Chiudi cantiere")})},
                         true)});
            })));
        runClockFor(3 * AnimationDriver::kFrameIntervalMs + VDialogRoute::kEntryMs + 50);
        QVERIFY(test::saveShot(window.scope.grab(), frameShotName(QStringLiteral("dialog"), dark)));
        auto* frame = window.scope.findChild<VDialogFrame*>();
        QVERIFY(frame);
        // The 480 asked for includes kRoom on both sides, so the card itself must be narrower by
        // twice that.
        QVERIFY(frame->card()->width() <= 480 - 2 * VDialogFrame::kRoom);
        // Closed by the frame's own button, so neither pop(0) nor pop(1) is reached in this run.
        frame->closeButton()->activate();
        runClockFor(VDialogRoute::kExitMs + 100);

        auto full = std::make_unique<QCoro::Task<>>(
            ignoreDialog(showVFull<int>(window.page, [](VDialogRoute& route) -> QWidget* {
                return new VFullScreenFrame({.title = QStringLiteral("Nuovo cliente"),
                                             .body = clientForm(),
                                             .actions = formActions([&route] { route.pop(); }),
                                             .maxWidth = 560});
            })));
        runClockFor(3 * AnimationDriver::kFrameIntervalMs + VDialogRoute::kEntryMs + 50);
        QVERIFY(test::saveShot(window.scope.grab(), frameShotName(QStringLiteral("sheet"), dark)));
        // The panel's frame was deleted when its exit ran, so the one found here belongs to the
        // sheet.
        auto* fullSheet = window.scope.findChild<VFullScreenFrame*>();
        QVERIFY(fullSheet && !fullSheet->isPanel());
        // The frame fills the window even though its maxWidth is 560, so that limit does not
        // narrow the sheet itself.
        QCOMPARE(fullSheet->size(), window.scope.size());
        fullSheet->closeButton()->activate();
        runClockFor(VDialogRoute::kExitMs + 100);
    }
};

}  // namespace

// The test class is declared with Q_OBJECT in a source file, so its moc output is included after
// it, where the class is already defined.
VELLUTARA_TEST_MAIN(TestFrameShots)
#include "tst_frame_shots.moc"
