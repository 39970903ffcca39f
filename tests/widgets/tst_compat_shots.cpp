// Pictures of the compatibility controls in use (a form, an alert dialog, picker rows at rest,
// selected, hovered and disabled) and of the logo picker (its field with a logo, and the
// OneDrive browser in a folder), light and dark, when VELLUTARA_SHOTS names a folder. Each
// picture also checks what it shows.

#include "controls/v_compat.h"
#include "core/api_client_provider.h"
#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "manual_clock.h"
#include "pointer_window.h"
#include "service_session.h"
#include "shots.h"
#include "suite_main.h"
#include "test_wait.h"
#include "widgets/logo_picker.h"

#include <QFile>
#include <QLabel>
#include <QTest>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::kDialogInPlaceMs;
using vellutara::test::kFrameMs;

namespace {

// Plain text keeps QLabel from reading a caption as rich text. The pixel size keeps the pictures
// independent of the screen's DPI, and the font has to be registered first, which initTestCase
// does.
QLabel* sectionCaption(const QString& text) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    label->setFont(font);
    return label;
}

// A window with the aurora under a column of content, like a module page.
struct AuroraStage {
    // Held by value, so it ends with the stage and takes the widgets in its tree along.
    VThemeScope scope;
    // Made without a parent; the constructor passes it on through the background into the scope.
    QWidget* area = new QWidget;
    QVBoxLayout* column;

    AuroraStage(const VTokens& tokens, QSize size) : scope(tokens) {
        column = new QVBoxLayout(area);
        column->setContentsMargins(32, 28, 32, 28);
        column->setSpacing(12);
        scope.setChild(new AuroraBackground(area));
        scope.resize(size);
    }

    // Settles after showing, so layout and painting have had their turn before a picture is taken.
    void show() {
        scope.show();
        settle();
    }

    void settle() { test::settle(kFrameMs, 4); }

    // Animations stand still under the manual clock, so their time is moved first; settling then
    // lets the widgets react to the new values.
    void advance(int ms) {
        AnimationDriver::instance().advance(ms);
        settle();
    }
};

// Goes into the file names, which keeps the light and the dark picture of one test from
// overwriting each other.
QString themeWord(bool dark) {
    return dark ? QStringLiteral("dark") : QStringLiteral("light");
}

const VTokens& tokensFor(bool dark) {
    return dark ? VTokens::darkTokens() : VTokens::light();
}

// Takes the logo from the demo drive bundled as a resource. The result is empty when the resource
// cannot be opened or has no logo.png, which leaves the picker a data URL without a picture.
QByteArray demoLogo() {
    QFile file(QStringLiteral(":/vellutara/service/demo/onedrive.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const Json demo = Json::parse(file.readAll().toStdString());
    // The lookups are on a const object and cannot add a missing key, so the resource must hold
    // both of them.
    for (const Json& entry : demo["drives"]["3"]) {
        if (entry["name"] == "logo.png")
            return QByteArray::fromBase64(
                QByteArray::fromStdString(entry["contentBase64"].get<std::string>()));
    }
    return {};
}

class TestCompatShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before all tests. If the fonts did not register, the pictures would be drawn with
    // whatever font the system substitutes, so the run stops here.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() {
        AnimationDriver::instance().setManualClock(false);
        // Objects released with deleteLater wait for an event loop. Sending those events here
        // keeps dialogs and rows of one test from living on into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Qt Test treats a slot ending in _data as a data function and not as a test, so this one is
    // never run by itself. The _data slots of the tests call it to share the two themes.
    void themes_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void form_data() { themes_data(); }

    // An invoice form written with the compatibility controls.
    void form() {
        QFETCH(bool, dark);
        AuroraStage stage(tokensFor(dark), QSize(720, 560));
        auto* title = sectionCaption(QStringLiteral("Nuova fattura"));
        // Starts from the caption's own font, so the title keeps the family and changes just size
        // and weight.
        QFont big = title->font();
        big.setPixelSize(20);
        big.setWeight(QFont::DemiBold);
        title->setFont(big);
        stage.column->addWidget(title);

        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        auto* numero = new QVBoxLayout;
        numero->addWidget(sectionCaption(QStringLiteral("Numero")));
        numero->addWidget(new VTextFormField(
            {.initialValue = QStringLiteral("015/2025"), .decoration = {.hintText = "Numero"}}));
        row->addLayout(numero, 1);
        auto* pagamento = new QVBoxLayout;
        pagamento->addWidget(sectionCaption(QStringLiteral("Pagamento")));
        // Has both a value and an onChanged callback, so the field is shown in its usable state.
        pagamento->addWidget(new VSelectField(VSelectFieldOptions<int>{
            .value = 30,
            .items = {{30, "Bonifico 30 giorni"}, {60, "Bonifico 60 giorni"}},
            .onChanged = [](const int&) {},
            .hint = VTextElement("Pagamento")}));
        row->addLayout(pagamento, 1);
        auto* iva = new QVBoxLayout;
        iva->addWidget(sectionCaption(QStringLiteral("IVA (bloccata)")));
        // The same control without onChanged, which is how a caller locks the field; the caption
        // above it says so.
        iva->addWidget(new VSelectField(VSelectFieldOptions<int>{
            .value = 22, .items = {{22, "22%"}, {10, "10%"}}, .hint = VTextElement("IVA")}));
        row->addLayout(iva, 1);
        stage.column->addLayout(row);

        stage.column->addWidget(sectionCaption(QStringLiteral("Note (max 40 caratteri)")));
        // No starting text, so the picture shows the hint, and the limit of 40 repeats the one
        // named in the caption.
        stage.column->addWidget(new VTextFormField(
            {.decoration = {.hintText = "Note per il cliente"}, .maxLength = 40}));
        stage.column->addWidget(new VDivider);

        auto* actions = new QHBoxLayout;
        actions->setSpacing(8);
        actions->addWidget(new VIconButtonW({.icon = new LucideGlyph(lucide::kFile, 16, {}),
                                             .onPressed = [] {},
                                             .tooltip = QStringLiteral("Allega")}));
        actions->addWidget(
            new VOutlineButton({.onPressed = [] {}, .child = "Anteprima", .icon = lucide::kFile}));
        actions->addStretch(1);
        actions->addWidget(new VTextButton({.onPressed = [] {}, .child = "Annulla"}));
        // Left without onPressed on purpose, next to buttons that have one, so both states are in
        // the same picture.
        actions->addWidget(new VFilledButton({.child = "Emetti (incompleta)"}));
        actions->addWidget(new VFilledButton({.onPressed = [] {}, .child = "Salva"}));
        stage.column->addLayout(actions);
        // Takes up the height left over, so the form stays at the top of the stage.
        stage.column->addStretch(1);
        stage.show();

        const QImage image = stage.scope.grab().toImage();
        // Checked before saving, so a picture in the wrong theme or with nothing on it ends the
        // test and is not written.
        VERIFY_SHOT(test::themeFault(image, dark));
        VERIFY_SHOT(test::blankFault(image));
        QVERIFY(test::saveShot(image, QStringLiteral("compat_form_%1.png").arg(themeWord(dark))));
    }

    void alertDialog_data() { themes_data(); }

    void alertDialog() {
        QFETCH(bool, dark);
        AuroraStage stage(tokensFor(dark), QSize(720, 480));
        stage.column->addWidget(sectionCaption(QStringLiteral("Fatture")));
        stage.column->addStretch(1);
        stage.show();
        // The buttons keep a reference to the route whose dialog they belong to; pop() hands its
        // bool on as the result that showDialog returns.
        VDialogBuilder builder = [](VDialogRoute& route) {
            const QString message = QStringLiteral(
                "La nota di credito 004/2025 è stata emessa e inviata al Sistema di "
                "Interscambio.");
            auto* text = new QLabel(message);
            text->setWordWrap(true);
            return new VAlertDialog(
                {.title = new QLabel(QStringLiteral("Nota di credito emessa")),
                 .content = text,
                 .actions = {new VTextButton(
                                 {.onPressed = [&route] { route.pop(false); }, .child = "Chiudi"}),
                             new VFilledButton(
                                 {.onPressed = [&route] { route.pop(true); }, .child = "Apri"})}});
        };
        // The task is held in a local for as long as the dialog is looked at. No button is
        // pressed, so the test ends with the dialog still open and does not read a result.
        QCoro::Task<std::optional<bool>> task = showDialog<bool>(stage.area, builder);
        // Moves the opening animation to its end; under the manual clock the dialog would
        // otherwise stay at its first frame.
        stage.advance(kDialogInPlaceMs);
        auto* alert = stage.scope.findChild<VAlertDialog*>();
        QVERIFY(alert && alert->isVisible());
        // Measured inside the alert's own rectangle, so the contrast of the page around it cannot
        // make up for a dialog that is hard to read.
        VERIFY_SHOT(
            test::contrastFault(stage.scope.grab().toImage(), test::placeIn(alert, &stage.scope)));
        QVERIFY(test::saveShot(stage.scope.grab().toImage(),
                               QStringLiteral("compat_alert_%1.png").arg(themeWord(dark))));
    }

    void listRows_data() { themes_data(); }

    // At rest, selected, hovered, disabled, disabled and selected.
    void listRows() {
        QFETCH(bool, dark);
        test::PointerWindow window(520, tokensFor(dark));
        QVERIFY(window.ready());
        window.scope.resize(520, 340);
        // The colours are functions of the tokens and not fixed values, so the same rows serve
        // both themes.
        const auto folderColour = [](const VTokens& t) {
            return t.primary;
        };
        const auto mutedColour = [](const VTokens& t) {
            return t.mutedForeground;
        };
        // The order matters: the row at index 2 is the one the pointer is put on below, and its
        // subtitle says so.
        const struct {
            QString title;
            QString subtitle;
            bool selected;
            bool enabled;
        } rows[] = {{"Loghi", "7 elementi", false, true},
                    {"Documenti", "Selezionata", true, true},
                    {"Foto cantiere", "Sotto il puntatore", false, true},
                    {"logo.tiff", "Disattivata", false, false},
                    {"Archivio 2019", "Disattivata e selezionata", true, false}};
        QList<VListRow*> made;
        for (const auto& each : rows) {
            auto* title = new QLabel(each.title);
            title->setTextFormat(Qt::PlainText);
            // Each row gets an onTap, the disabled ones too, so their disabled look comes from the
            // enabled flag and not from a missing callback.
            made << window.add(
                new VListRow({.leading = new LucideGlyph(lucide::kFolder, 16, folderColour),
                              .title = title,
                              .subtitle = new QLabel(each.subtitle),
                              .trailing = new LucideGlyph(lucide::kChevronRight, 16, mutedColour),
                              .onTap = [] {},
                              .selected = each.selected,
                              .enabled = each.enabled}),
                Qt::Alignment());
        }
        // Moving the pointer off first makes sure that reaching the row counts as entering it,
        // wherever the pointer was before.
        test::pointerAway(&window.scope);
        test::pointerOnto(made[2]);
        // One second is meant to outlast the hover fade, and the check below makes sure of it: a
        // row caught half way would give a picture of no defined state.
        AnimationDriver::instance().advance(1000);
        window.settle();
        QVERIFY(made[2]->hoverValue() > 0.99);
        VERIFY_SHOT(test::themeFault(window.shot(), dark));
        QVERIFY(test::saveShot(window.shot(),
                               QStringLiteral("compat_rows_%1.png").arg(themeWord(dark))));
    }

    void logoPicker_data() { themes_data(); }

    // The field with a logo, then the OneDrive browser inside the Loghi folder.
    void logoPicker() {
        QFETCH(bool, dark);
        // Declared before the stage, so it is destroyed after it: the widgets use the client that
        // the session owns.
        test::ServiceSession session;
        const Json office = {{"id", 3},
                             {"label", "Ufficio tecnico"},
                             {"config", {{"email", "giulia.ferri@edilferri.it"}}}};
        // The second account has an empty label and an address alone, unlike the first one, which
        // has both.
        const Json archive = {
            {"id", 4}, {"label", ""}, {"config", {{"email", "archivio@edilferri.it"}}}};
        // A reference into the service's own store, so the assignment below changes what the
        // service answers; it is made before the sign-in.
        Json& connectors = session.service.service().store().area(QStringLiteral("connectors"));
        connectors["microsoft365"]["accounts"]["4"] = Json::array({office, archive});
        QVERIFY(session.signIn());
        test::FakePlatform platform;
        AuroraStage stage(tokensFor(dark), QSize(760, 600));
        // Gives the widgets under the stage the client of the signed-in session, so the picker
        // talks to the service prepared above.
        kit::ProviderScope::installRoot(
            &stage.scope, {apiClientProvider.overrideWithValue(session.client.get())});
        stage.column->addWidget(sectionCaption(QStringLiteral("Logo aziendale")));
        const QString logo =
            QStringLiteral("data:image/png;base64,") + QString::fromLatin1(demoLogo().toBase64());
        // The second argument is left empty, as this test looks at what is shown and not at what
        // the picker reports.
        auto* picker = new LogoPicker(logo, {});
        stage.column->addWidget(picker);
        stage.column->addWidget(sectionCaption(QStringLiteral("Senza logo")));
        stage.column->addWidget(new LogoPicker(QString(), {}));
        stage.column->addStretch(1);
        stage.show();
        // The preview is not there at once. Without the wait, the picture could show the field
        // before its logo appears.
        QVERIFY(test::waitUntil([picker] { return !picker->previewImage().isNull(); }));
        // Limited to the picker's rectangle, since the aurora and the captions would hide an empty
        // field from a check of the whole stage.
        VERIFY_SHOT(
            test::blankFault(stage.scope.grab().toImage(), test::placeIn(picker, &stage.scope)));
        QVERIFY(test::saveShot(stage.scope.grab().toImage(),
                               QStringLiteral("logo_picker_%1.png").arg(themeWord(dark))));

        picker->oneDriveButton()->activate();
        stage.advance(kDialogInPlaceMs);
        // Searches the whole tree by accessible name and skips hidden rows, so it gives null until
        // the wanted row is really on view.
        const auto rowNamed = [&stage](const QString& name) -> VListRow* {
            for (VListRow* row : stage.scope.findChildren<VListRow*>()) {
                if (row->isVisible() && row->accessibleName() == name)
                    return row;
            }
            return nullptr;
        };
        // The stage is settled inside the condition, so each try first lets answers and layout
        // come in and then searches anew; no row pointer is kept between tries.
        QVERIFY(test::waitUntil([&] {
            stage.settle();
            return rowNamed(QStringLiteral("Loghi")) != nullptr;
        }));
        QVERIFY(test::saveShot(stage.scope.grab().toImage(),
                               QStringLiteral("logo_picker_root_%1.png").arg(themeWord(dark))));
        // Looked up once more instead of reusing an earlier result, since the settling in between
        // may have rebuilt the rows.
        rowNamed(QStringLiteral("Loghi"))->activate();
        // This file serves as the sign that the folder's contents have replaced the list it was
        // opened from.
        QVERIFY(test::waitUntil([&] {
            stage.settle();
            return rowNamed(QStringLiteral("logo.tiff")) != nullptr;
        }));
        // The row can be found while the change of folder is still moving; another half second of
        // animation time lets it come to rest before the picture.
        stage.advance(500);
        QVERIFY(test::saveShot(stage.scope.grab().toImage(),
                               QStringLiteral("logo_picker_folder_%1.png").arg(themeWord(dark))));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestCompatShots)
#include "tst_compat_shots.moc"
