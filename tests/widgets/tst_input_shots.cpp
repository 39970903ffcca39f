/*
 * Lays out a board of input controls in several states, opens a select and a menu on it, and
 * checks their placement and legibility before saving a picture per theme. InputBoard builds the
 * whole widget tree and keeps pointers to the three controls the test operates. The test then
 * follows a fixed order: activate the window, open both pop-ups, run the manual clock past their
 * animation, focus the text field and only then measure and grab. Both pop-ups are descendants of
 * the board's scope, so their positions can be mapped to it and one grab contains everything.
 */
#include "controls/lucide_icon.h"
#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_field_box.h"
#include "controls/v_form_field.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_segmented.h"
#include "controls/v_select.h"
#include "controls/v_switch.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/palettes.h"
#include "core/springs.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "shots.h"
#include "suite_main.h"

#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

using vellutara::test::Backdrop;

namespace {

// A Lucide glyph as a small widget, for prefixes and trailing icons.
class AffixGlyph : public QWidget {
public:
    // The same number serves as the widget's fixed side and as the size of the glyph drawn in it.
    AffixGlyph(char32_t code, int size) : code_(code), size_(size) { setFixedSize(size, size); }

protected:
    // Looks the colour up on each paint from the theme scope around the widget, so the glyph needs
    // no tokens when it is made, before it has a place in the tree.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        paintLucide(painter, QRectF(rect()), code_, size_, VThemeScope::of(this).mutedForeground);
    }

private:
    char32_t code_;
    int size_;
};

// Takes the tokens as an argument because the colour is written into the label's own palette: it
// is fixed when the caption is made and does not follow a later change of theme.
QLabel* stateCaption(const QString& text, const VTokens& tokens) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    // Works on a copy of the label's palette, so roles other than the text colour stay as they
    // were.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tokens.mutedForeground);
    label->setPalette(palette);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(12);
    label->setFont(font);
    return label;
}

// The numbers are the values a select holds and the texts are what it lists; the board picks an
// entry by its number.
QList<VSelectItem> paymentTerms() {
    return {{1, QStringLiteral("Bonifico")},
            {2, QStringLiteral("Contanti")},
            {3, QStringLiteral("Carta di credito")},
            {4, QStringLiteral("Ri.Ba. a 30 giorni fine mese")}};
}

// Every input in its states, an open select and an open menu, on one theme's page.
struct InputBoard {
    // Held by value, and the root of the tree: once the page is set as its child, destroying the
    // board takes the controls with it.
    VThemeScope scope;
    Backdrop* page = new Backdrop;
    // Must stay declared after page: members are initialised in the order of declaration, and the
    // layout is installed on that widget.
    QGridLayout* grid = new QGridLayout(page);
    // This pointer and the next two are filled in by the constructor for the test to use; the
    // widgets belong to the page.
    VTextField* focused = nullptr;
    VSelect* openSelect = nullptr;
    VPopover* menu = nullptr;
    // The grid row being filled, moved on after each group: 0 holds the column captions, 1 to 5
    // the controls, and it ends at 6, the empty row that stretches.
    int row = 0;

    explicit InputBoard(const VTokens& tokens) : scope(tokens) {
        scope.setChild(page);
        grid->setContentsMargins(28, 28, 28, 28);
        grid->setHorizontalSpacing(22);
        grid->setVerticalSpacing(16);
        const QStringList states{QStringLiteral("normal"), QStringLiteral("focused"),
                                 QStringLiteral("disabled"), QStringLiteral("error / other")};
        // Column 0 is kept for the names of the rows, so each state sits one column further than
        // its index: "disabled", index 2, goes to column 3.
        for (int column = 0; column < states.size(); ++column)
            grid->addWidget(stateCaption(states[column], tokens), row, column + 1);
        ++row;

        // Does nothing on purpose: the fields get a handler as they would in a real form, but the
        // board has no reaction to test.
        const auto any = [](const QString&) {
        };
        grid->addWidget(stateCaption(QStringLiteral("VTextField"), tokens), row, 0);
        grid->addWidget(new VTextField({.initialValue = QStringLiteral("Rossi Costruzioni S.r.l."),
                                        .placeholder = QStringLiteral("Ragione sociale"),
                                        .onChanged = any}),
                        row, 1);
        focused = new VTextField({.initialValue = QStringLiteral("via Roma 12"),
                                  .placeholder = QStringLiteral("Indirizzo"),
                                  .onChanged = any});
        grid->addWidget(focused, row, 2);
        grid->addWidget(new VTextField({.initialValue = QStringLiteral("IT01234567890"),
                                        .placeholder = QStringLiteral("Partita IVA"),
                                        .enabled = false}),
                        row, 3);
        // The error belongs to the form field around the input, and its message is a fixed string:
        // nothing here validates the text.
        grid->addWidget(new VFormField({.label = QStringLiteral("Email"),
                                        .field = new VTextField(
                                            {.initialValue = QStringLiteral("mario@rossi"),
                                             .placeholder = QStringLiteral("nome@azienda.it")}),
                                        .error = QStringLiteral("Email non valida.")}),
                        row, 4);
        ++row;

        grid->addWidget(stateCaption(QStringLiteral("placeholder, icons"), tokens), row, 0);
        grid->addWidget(new VTextField({.placeholder = QStringLiteral("Cerca un cliente…"),
                                        .prefixIcon = new AffixGlyph(lucide::kSearch, 15)}),
                        row, 1);
        // Has both a value and a placeholder, so the picture shows the typed text obscured; the
        // form field in the next column shows an obscured field that is still empty.
        grid->addWidget(new VTextField({.initialValue = QStringLiteral("segreta123"),
                                        .placeholder = QStringLiteral("••••••••"),
                                        .obscure = true,
                                        .suffix = new AffixGlyph(lucide::kEye, 16)}),
                        row, 2);
        grid->addWidget(
            new VFormField({.label = QStringLiteral("Password"),
                            .field = new VTextField(
                                {.placeholder = QStringLiteral("••••••••"), .obscure = true})}),
            row, 3);
        // The text carries its own line break, so it needs at least two lines however wide the
        // column is.
        grid->addWidget(new VTextField({.initialValue = QStringLiteral(
                                            "Consegna al cantiere di via Verdi\n"
                                            "entro le 8:00, chiedere del capocantiere."),
                                        .placeholder = QStringLiteral("Note"),
                                        .maxLines = 4,
                                        .minLines = 2}),
                        row, 4);
        ++row;

        // Takes a QVariant, the type of a select's value, and serves the segmented control further
        // down as well.
        const auto choose = [](const QVariant&) {
        };
        grid->addWidget(stateCaption(QStringLiteral("VSelect"), tokens), row, 0);
        grid->addWidget(new VSelect({.value = 1,
                                     .items = paymentTerms(),
                                     .onChanged = choose,
                                     .placeholder = QStringLiteral("Pagamento")}),
                        row, 1);
        // Value 3 is the third of four entries, so the open list shows the chosen one with others
        // both above and below it.
        openSelect = new VSelect({.value = 3,
                                  .items = paymentTerms(),
                                  .onChanged = choose,
                                  .placeholder = QStringLiteral("Pagamento")});
        grid->addWidget(openSelect, row, 2);
        grid->addWidget(new VSelect({.value = 2,
                                     .items = paymentTerms(),
                                     .onChanged = choose,
                                     .placeholder = QStringLiteral("Pagamento"),
                                     .enabled = false}),
                        row, 3);
        // The items are numbered 1 to 4, so 9 matches none of them: this is the select whose value
        // has no label to show.
        grid->addWidget(new VSelect({.value = 9,
                                     .items = paymentTerms(),
                                     .onChanged = choose,
                                     .placeholder = QStringLiteral("Nessuna scelta")}),
                        row, 4);
        ++row;

        grid->addWidget(stateCaption(QStringLiteral("checks, switches"), tokens), row, 0);
        const auto toggle = [](bool) {
        };
        // Several boxes share one grid cell, so they need a widget with a layout of its own,
        // without margins, to line up with the other cells.
        auto* checks = new QWidget;
        auto* checkRow = new QHBoxLayout(checks);
        checkRow->setContentsMargins(0, 0, 0, 0);
        checkRow->setSpacing(14);
        checkRow->addWidget(new VCheckbox({.value = false, .onChanged = toggle}));
        checkRow->addWidget(new VCheckbox({.value = true, .onChanged = toggle}));
        checkRow->addWidget(new VCheckbox({.value = true, .onChanged = toggle, .size = 20}));
        // Has no onChanged, unlike the three before it, so the row also shows a ticked box with
        // nothing to report to; the last switch below is made the same way.
        checkRow->addWidget(new VCheckbox({.value = true}));
        checkRow->addStretch(1);
        grid->addWidget(checks, row, 1);
        auto* switches = new QWidget;
        auto* switchRow = new QHBoxLayout(switches);
        switchRow->setContentsMargins(0, 0, 0, 0);
        switchRow->addWidget(new VSwitch({.value = false, .onChanged = toggle}));
        switchRow->addWidget(new VSwitch({.value = true, .onChanged = toggle}));
        switchRow->addWidget(new VSwitch({.value = true}));
        switchRow->addStretch(1);
        // Spans columns 3 and 4. Column 2 stays empty in this row and the next, and that is where
        // the list of the open select above drops down; a control put there would be covered in
        // the picture.
        grid->addWidget(switches, row, 3, 1, 2);
        ++row;

        grid->addWidget(stateCaption(QStringLiteral("VSegmented, VFieldBox"), tokens), row, 0);
        auto* segmented =
            new VSegmented({.value = QStringLiteral("non_lette"),
                            .options = {{QStringLiteral("tutti"), QStringLiteral("Tutti")},
                                        {QStringLiteral("non_lette"), QStringLiteral("Non lette")},
                                        {QStringLiteral("allegati"), QStringLiteral("Allegati")}},
                            .onChanged = choose});
        // Aligned left, the control keeps its natural width instead of being stretched across the
        // cell.
        grid->addWidget(segmented, row, 1, Qt::AlignLeft);
        auto* date = new QLabel(QStringLiteral("14/03/2025"));
        date->setTextFormat(Qt::PlainText);
        grid->addWidget(new VFieldBox({.text = date,
                                       .icon = new AffixGlyph(lucide::kCalendar, 16),
                                       .onTap =
                                           [] {
                                           }}),
                        row, 3);
        // The first function builds the anchor and the second the content of the menu. The content
        // gets a close function, which the entries use as their tap, so choosing one does nothing
        // but close the menu.
        menu = new VPopover(
            [](VPopoverState& state) {
                // The button keeps a reference to the popover's state, so that state must live at
                // least as long as the button.
                return new VButton({.onPressed = [&state] { state.toggle(); },
                                    .label = QStringLiteral("Altro"),
                                    .variant = VVariant::outline,
                                    .size = VSize::sm});
            },
            [](std::function<void()> close) {
                auto* items = new QWidget;
                auto* column = new QVBoxLayout(items);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(0);
                column->addWidget(new VMenuLabel(QStringLiteral("Modello")));
                column->addWidget(new VMenuItem(
                    {.label = QStringLiteral("Clona"), .icon = lucide::kCopy, .onTap = close}));
                column->addWidget(new VMenuItem({.label = QStringLiteral("Modifica numero/anno"),
                                                 .icon = lucide::kPencil,
                                                 .onTap = close}));
                column->addWidget(new VMenuSeparator);
                column->addWidget(new VMenuItem({.label = QStringLiteral("Elimina"),
                                                 .icon = lucide::kTrash2,
                                                 .onTap = close,
                                                 .destructive = true}));
                return items;
            },
            {.align = PopAlign::end, .width = 220.0});
        // The anchor sits at the right edge of the page. Aligned to its end, the 220 wide menu
        // grows to the left and stays inside the window, where one aligned to its start would run
        // past the edge.
        grid->addWidget(menu, row, 4, Qt::AlignRight);
        ++row;
        // By now row is one past the last control, so the spare height gathers below the board
        // instead of spreading its rows.
        grid->setRowStretch(row, 1);
        // The four state columns share the width by equal stretch, while column 0 has none and
        // stays about as wide as its captions.
        for (int column = 1; column <= 4; ++column) grid->setColumnStretch(column, 1);
        scope.resize(1180, 700);
    }
};

class TestInputShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        // From here on animations move only when the test advances the clock, so the pop-ups are
        // caught at a known point however slow the machine is.
        AnimationDriver::instance().setManualClock(true);
    }

    // The form in both themes, saved for a look when VELLUTARA_SHOTS names a folder. What a
    // picture cannot show by accident is checked: the open select's menu is as wide as the
    // select and lies below it, and the open menu lies below its anchor, end-aligned.
    void formInBothThemes_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void formInBothThemes() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        InputBoard form(tokens);
        applyToolkitTheme(&form.scope, buildToolkitTheme(tokens));
        form.scope.show();
        form.scope.activateWindow();
        // A widget gets keyboard focus only in an active window, so without this wait the focus
        // checks below could fail.
        QVERIFY(QTest::qWaitForWindowActive(&form.scope));

        // Opened through its popover, not by a click; the menu on the next line likewise bypasses
        // its button.
        form.openSelect->popover().open();
        form.menu->state().open();
        // Runs both opening animations to their end, with 32 to spare, since a pop-up still moving
        // or growing would fail the exact geometry checks below.
        AnimationDriver::instance().advance(VSpring::bouncy.duration() + 32);
        // Focused last, so that the picture catches its cursor shown.
        form.focused->editor()->setFocus(Qt::OtherFocusReason);
        // Gives the focus change its full duration. The cursor's opacity is compared with exactly
        // 1.0 below, so how far the clock moves here matters.
        AnimationDriver::instance().advance(VSpring::snappy.duration());
        QCoreApplication::processEvents();
        QVERIFY(form.focused->isFocused());
        QCOMPARE(form.focused->cursorOpacity(), 1.0);
        // Both pop-ups were opened before the text field took the focus, so these two checks also
        // show that neither closes the other and that losing focus to the field closes neither.
        QVERIFY(form.openSelect->isOpen());
        QVERIFY(form.menu->state().isOpen());

        // The rectangles here are all mapped to the scope, so they can be compared with one
        // another and with the picture.
        const QRect select(form.openSelect->mapTo(&form.scope, QPoint()), form.openSelect->size());
        QWidget* list = form.openSelect->popover().surface();
        const QRect listRect(list->mapTo(&form.scope, QPoint()), list->size());
        QCOMPARE(listRect.width(), select.width());
        QCOMPARE(listRect.left(), select.left());
        // QRect's bottom() is the last row inside the rectangle, so adding 1 gives the first row
        // below the select and 6 is the gap. A select at y = 100 with height 36 has its bottom at
        // 135, and the list must start at 142.
        QCOMPARE(listRect.top(), select.bottom() + 1 + 6);
        QWidget* anchor = form.menu->anchor();
        const QRect anchorRect(anchor->mapTo(&form.scope, QPoint()), anchor->size());
        QWidget* surface = form.menu->state().surface();
        const QRect menuRect(surface->mapTo(&form.scope, QPoint()), surface->size());
        // Both right() values are the last column inside their rectangle, so they compare
        // directly, without the extra 1 needed above.
        QCOMPARE(menuRect.right(), anchorRect.right());
        QCOMPARE(menuRect.width(), 220);

        // Grabbing the scope also paints the open list and menu, because they are its descendants;
        // separate top-level windows would be missing from the image.
        const QImage shot = form.scope.grab().toImage();
        const QString name = QStringLiteral("inputs-%1-indaco.png")
                                 .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"));
        VERIFY_SHOT(test::themeFault(shot, dark));
        // The open menu's entries read clearly over its surface.
        VERIFY_SHOT(test::contrastFault(shot, menuRect));
        QVERIFY(test::saveShot(shot, name));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestInputShots)
#include "tst_input_shots.moc"
