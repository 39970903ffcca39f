/*
 * Drives VTextField and VFormField widgets in a fixture window and checks their size, text, focus,
 * drawing and what the assistant and screen readers get from them. A test builds a FieldWindow,
 * checks ready(), adds fields, then acts through the inner Qt editor, the controller, the focus
 * node or UiFields. Results are read back from the field, from the Calls record that its callbacks
 * fill, or from pixels of a window shot. Animations run on the shared AnimationDriver, put on a
 * manual clock before each test, so the tests step time with advanceClock. Where typing or an
 * error changes the layout, settle() comes before the heights are compared.
 */
#include "controls/field_box_look.h"
#include "controls/v_form_field.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/springs.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "manual_clock.h"
#include "pixel_colours.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <nlohmann/json.hpp>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceClock;
using vellutara::test::colourDistance;

namespace {

// A window of the fixture that adds fields across its column.
struct FieldWindow : test::PointerWindow {
    using PointerWindow::PointerWindow;
    // Hides the fixture's own add, so a test that has built its widget itself, such as a
    // VFormField, must name PointerWindow::add. Taking the options by value lets tests pass a
    // braced list of named options.
    VTextField* add(VTextFieldOptions options) {
        return PointerWindow::add(new VTextField(std::move(options)), Qt::Alignment());
    }
};

// What the callbacks of a field received.
struct Calls {
    // One entry per call, in order of arrival, so a repeated or missing report shows up when the
    // whole list is compared.
    QStringList changed;
    QStringList submitted;
    // The lambda holds a pointer to this object, not a copy of the list: the Calls must stay where
    // it is for as long as a field may still call back.
    std::function<void(const QString&)> onChanged() {
        return [this](const QString& text) {
            changed << text;
        };
    }
    std::function<void(const QString&)> onSubmitted() {
        return [this](const QString& text) {
            submitted << text;
        };
    }
};

// Null when the field has several lines, since its editor is then a QTextEdit; use it only on
// single-line fields.
QLineEdit* editorLine(VTextField* field) {
    return qobject_cast<QLineEdit*>(field->editor());
}

// Ignores the text before the edit and filters the whole text after it, so "34-56" becomes "3456".
// An edit that adds no digit gives back the old text.
VTextInputFormatter digitsOnly() {
    return [](const QString&, const QString& after) {
        QString kept;
        for (const QChar c : after) {
            if (c.isDigit())
                kept.append(c);
        }
        return kept;
    };
}

// Refuses an edit that is too long as a whole instead of cutting it: with a limit of 6, going from
// "12" to "12345678" gives "12", not "123456".
VTextInputFormatter atMost(int length) {
    return [length](const QString& before, const QString& after) {
        return after.size() <= length ? after : before;
    };
}

// Each test function builds its own window and fields, so none relies on widgets made by another.
// Qt Test runs heights once for every row that heights_data adds.
class TestVTextField : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Fonts come first because the tests measure and draw text. Qt Test runs this once, and if it
    // fails none of the test functions run.
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // Runs before every test function and every data row, so no animation moves with real time
    // while a value is being compared.
    void init() { AnimationDriver::instance().setManualClock(true); }

    // The field's height and the editable text's padding: 36 becomes 44 on a phone, other
    // heights stay; one line is centred, several lines have 9 above and below and 20 a line.
    void heights_data() {
        QTest::addColumn<double>("height");
        // A phone is simply a narrow window here: 390 wide instead of 800.
        QTest::addColumn<bool>("phone");
        QTest::addColumn<int>("maxLines");  // 0: no limit
        QTest::addColumn<int>("minLines");  // 0: none
        QTest::addColumn<int>("expected");
        // For one line this is half of what a 20 pixel line leaves of the final height; for
        // several lines it is the fixed 9.
        QTest::addColumn<int>("paddingY");
        // (36 - 20) / 2 = 8. The phone rows follow the same sum from the height they end up with:
        // 44 gives 12, 34 gives 7 and 80 gives 30.
        QTest::newRow("36") << 36.0 << false << 1 << 0 << 36 << 8;
        QTest::newRow("36 on a phone") << 36.0 << true << 1 << 0 << 44 << 12;
        QTest::newRow("34 on a phone") << 34.0 << true << 1 << 0 << 34 << 7;
        QTest::newRow("80 on a phone") << 80.0 << true << 1 << 0 << 80 << 30;
        // With a most but no least, the empty field already takes all its lines: 18 + 3 * 20 = 78.
        QTest::newRow("3 lines") << 36.0 << false << 3 << 0 << 78 << 9;
        // A least makes the empty field start there and not at its most: 18 + 2 * 20 = 58.
        QTest::newRow("2 to 5 lines, empty") << 36.0 << false << 5 << 2 << 58 << 9;
        // Without limits an empty field has one line, 18 + 20 = 38, which wins over the 36 asked
        // for.
        QTest::newRow("no limit, empty") << 36.0 << false << 0 << 0 << 38 << 9;
        // The height asked for is a lower bound: three lines need only 78, so 80 stands. The spare
        // 2 pixels do not go into the padding, which stays 9.
        QTest::newRow("3 lines on a phone, 80") << 80.0 << true << 3 << 0 << 80 << 9;
    }
    void heights() {
        QFETCH(double, height);
        QFETCH(bool, phone);
        QFETCH(int, maxLines);
        QFETCH(int, minLines);
        QFETCH(int, expected);
        QFETCH(int, paddingY);
        FieldWindow window(phone ? 390 : 800);
        QVERIFY(window.ready());
        VTextFieldOptions options{.placeholder = QStringLiteral("Note"), .height = height};
        // The column's 0 becomes an empty optional, which means no limit. The other arm spells out
        // its type because a bare int and nullopt share no common type.
        options.maxLines = maxLines == 0 ? std::nullopt : std::optional<int>(maxLines);
        // Left unset for 0, so the rows without a least test the field's own default and not a
        // least of zero.
        if (minLines > 0)
            options.minLines = minLines;
        VTextField* field = window.add(std::move(options));
        QCOMPARE(field->height(), expected);
        QCOMPARE(field->innerPadding(), QMargins(12, paddingY, 12, paddingY));
        // No limit counts as several lines too; only a most of exactly 1 gives the single-line
        // field.
        QCOMPARE(field->isMultiLine(), maxLines != 1);
    }

    // A multi-line field grows with its lines between its least and most, then scrolls.
    void multiLineGrowth() {
        FieldWindow window;
        QVERIFY(window.ready());
        Calls calls;
        VTextField* field = window.add({.placeholder = QStringLiteral("Note"),
                                        .onChanged = calls.onChanged(),
                                        .maxLines = 4,
                                        .minLines = 2});
        auto* editor = qobject_cast<QTextEdit*>(field->editor());
        QVERIFY(editor);
        // Still empty, yet already two lines high because of minLines.
        QCOMPARE(field->height(), 18 + 2 * 20);
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("uno"));
        // Return is sent as a key of its own, so the line break goes through the editor's key
        // handling as a user's would.
        for (const char* line : {"due", "tre"}) {
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, QString::fromLatin1(line));
        }
        // The height follows the text through the layout, so let the window settle before
        // measuring.
        window.settle();
        QCOMPARE(field->height(), 18 + 3 * 20);
        for (const char* line : {"quattro", "cinque", "sei"}) {
            QTest::keyClick(editor, Qt::Key_Return);
            QTest::keyClicks(editor, QString::fromLatin1(line));
        }
        window.settle();
        // Six lines are typed but the height stops at four, 98 pixels; the next check shows that
        // the text keeps all six.
        QCOMPARE(field->height(), 18 + 4 * 20);
        QCOMPARE(field->text(), QStringLiteral("uno\ndue\ntre\nquattro\ncinque\nsei"));
        QCOMPARE(calls.changed.last(), field->text());
        // Enter makes a new line; it submits nothing.
        QVERIFY(calls.submitted.isEmpty());
    }

    // Typing reports every change; Enter submits the text; formatters shape what is typed and
    // pasted before anyone sees it.
    void typingAndSubmitting() {
        FieldWindow window;
        QVERIFY(window.ready());
        Calls calls;
        VTextField* field = window.add({.placeholder = QStringLiteral("Codice"),
                                        .onSubmitted = calls.onSubmitted(),
                                        .onChanged = calls.onChanged(),
                                        .inputFormatters = {digitsOnly(), atMost(6)}});
        QLineEdit* line = editorLine(field);
        line->setFocus();
        // Keys arrive one by one. The "a" is filtered out and leaves "1" as it was, so three
        // keystrokes make only two reports.
        QTest::keyClicks(line, QStringLiteral("1a2"));
        QCOMPARE(field->text(), QStringLiteral("12"));
        QCOMPARE(calls.changed, (QStringList{QStringLiteral("1"), QStringLiteral("12")}));
        QCOMPARE(line->text(), QStringLiteral("12"));

        // The paste lands after "12", and the formatters judge the whole resulting text: the
        // pasted part alone has 6 digits and would fit, but together with "12" it does not.
        QGuiApplication::clipboard()->setText(QStringLiteral("34-56-78"));
        line->paste();
        QCOMPARE(field->text(), QStringLiteral("12"));  // 8 digits: over the limit
        // Empties the field so that the next paste is judged by its own digits alone.
        line->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("34-56"));
        line->paste();
        QCOMPARE(field->text(), QStringLiteral("3456"));
        // The cursor stands after the 4 characters that were kept, not after the 5 that were
        // pasted.
        QCOMPARE(line->cursorPosition(), 4);
        QCOMPARE(calls.changed.last(), QStringLiteral("3456"));

        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(calls.submitted, QStringList{QStringLiteral("3456")});
    }

    // The assistant's setting replaces the whole text, leaves no selection, calls onChanged
    // once with the new text and submits nothing.
    void assistantReplacesTheText() {
        FieldWindow window;
        QVERIFY(window.ready());
        Calls calls;
        VTextController controller(QStringLiteral("Rossi Costruzioni"));
        VTextField* field = window.add({.controller = &controller,
                                        .placeholder = QStringLiteral("Ragione sociale"),
                                        .onSubmitted = calls.onSubmitted(),
                                        .onChanged = calls.onChanged()});
        QLineEdit* line = editorLine(field);
        line->setFocus();
        // Selects "Rossi" to tell the two outcomes apart: replacing only the selection would leave
        // "Bianchi S.p.A. Costruzioni".
        line->setSelection(0, 5);
        // The field is found by its placeholder although the case differs. The result holds the
        // sentence that reports the change, and is empty when no field was set, as
        // whatTheAssistantSees relies on.
        const auto report = UiFields::apply(
            {{"action", "ui.set"}, {"campo", "ragione sociale"}, {"valore", "Bianchi S.p.A."}});
        QCOMPARE(report,
                 std::optional<QString>(QStringLiteral("Ho impostato \"Ragione sociale\".")));
        QCOMPARE(line->text(), QStringLiteral("Bianchi S.p.A."));
        QCOMPARE(controller.text(), QStringLiteral("Bianchi S.p.A."));
        QVERIFY(!line->hasSelectedText());
        QVERIFY(!controller.hasSelection());
        // 14 is the length of the new text, so the cursor ends up behind it.
        QCOMPARE(line->cursorPosition(), 14);
        QCOMPARE(calls.changed, QStringList{QStringLiteral("Bianchi S.p.A.")});
        QVERIFY(calls.submitted.isEmpty());
    }

    // The screen's controller and the field follow each other both ways; a controller and a
    // focus node the screen gave outlive the field, the field's own go with it.
    void controllerAndFocusNode() {
        FieldWindow window;
        QVERIFY(window.ready());
        VTextController controller;
        VFocusNode node;
        Calls calls;
        auto* field = window.add({.controller = &controller,
                                  .placeholder = QStringLiteral("Città"),
                                  .onChanged = calls.onChanged(),
                                  .focusNode = &node});
        // From controller to field first; the typing further down checks the other direction.
        controller.setText(QStringLiteral("Milano"));
        QCOMPARE(editorLine(field)->text(), QStringLiteral("Milano"));
        controller.setSelection(0, 3);
        QCOMPARE(editorLine(field)->selectedText(), QStringLiteral("Mil"));
        // Set by the screen: not a change of the user's.
        QVERIFY(calls.changed.isEmpty());

        // Must be connected before the first request, or the gain of focus would be missed and the
        // count of 2 below would not hold.
        QSignalSpy focus(&node, &VFocusNode::focusChanged);
        node.requestFocus();
        QVERIFY(node.hasFocus());
        QVERIFY(field->isFocused());
        // Taking the focus must keep the selection: the "T" replaces "Mil", and the rest is typed
        // before the "ano" that remains.
        QTest::keyClicks(editorLine(field), QStringLiteral("Torino"));
        QCOMPARE(controller.text(), QStringLiteral("Torinoano"));
        node.unfocus();
        QVERIFY(!node.hasFocus());
        // One signal for gaining the focus and one for losing it; typing in between sends none.
        QCOMPARE(focus.size(), 2);

        // A QPointer turns null when its object is destroyed, so it shows who deleted what without
        // touching freed memory.
        QPointer<VTextController> given = &controller;
        QPointer<VFocusNode> givenNode = &node;
        delete field;
        QVERIFY(given && givenNode);
        controller.setText(QStringLiteral("dopo"));  // nothing left to update

        // With neither a controller nor a focus node given, the field makes its own and starts the
        // controller with initialValue.
        auto* own = window.add({.initialValue = QStringLiteral("Roma")});
        QPointer<VTextController> ownController = own->controller();
        QPointer<VFocusNode> ownNode = own->focusNode();
        QCOMPARE(ownController->text(), QStringLiteral("Roma"));
        delete own;
        // Both must be gone as soon as delete returns; no event loop runs in between to finish a
        // deferred deletion.
        QVERIFY(!ownController && !ownNode);
    }

    // With the focus the border and the ring come in with the snappy spring; without it they
    // go; autofocus takes the focus when the field is first shown.
    void focusRing() {
        FieldWindow window;
        QVERIFY(window.ready());
        VTextField* first = window.add({.placeholder = QStringLiteral("Nome")});
        VTextField* second = window.add({.placeholder = QStringLiteral("Cognome")});
        // Two pixels above the field's top edge: the ring is drawn outside the widget's own
        // rectangle, so the pixel is looked up in a shot of the window.
        const QPoint outside(first->width() / 2, -2);
        // Taken before any field has the focus, to get the plain page colour at the very point
        // where the ring will appear.
        const QImage before = window.shot();
        const QColor page = before.pixelColor(test::inWindow(first, outside));

        first->editor()->setFocus(Qt::TabFocusReason);
        QVERIFY(first->isFocused());
        // The focus is there at once but the animation has not moved, because the clock stands
        // still until it is advanced.
        QCOMPARE(first->focusValue(), 0.0);
        advanceClock(VSpring::snappy.duration());
        QCOMPARE(first->focusValue(), 1.0);
        const QColor ring = window.shot().pixelColor(test::inWindow(first, outside));
        // The limits are far apart on purpose: more than 20 away from the page counts as a visible
        // ring, less than 4 as none, which leaves room for small drawing differences.
        QVERIFY2(colourDistance(ring, page) > 20, qPrintable(ring.name() + u' ' + page.name()));

        // Focusing the second field is what takes the focus from the first, so the first one's
        // ring has to fade out.
        second->editor()->setFocus(Qt::TabFocusReason);
        QVERIFY(!first->isFocused());
        advanceClock(VSpring::snappy.duration());
        QCOMPARE(first->focusValue(), 0.0);
        const QColor gone = window.shot().pixelColor(test::inWindow(first, outside));
        QVERIFY2(colourDistance(gone, page) < 4, qPrintable(gone.name()));

        auto* autofocus =
            new VTextField({.placeholder = QStringLiteral("Cerca"), .autofocus = true});
        // The window is already showing, so the field has to take the focus on being added, here
        // from the second field.
        window.PointerWindow::add(autofocus, Qt::Alignment());
        QVERIFY(autofocus->isFocused());
    }

    // The cursor blinks on the App's clock, fading out and in, and shows in full again after
    // each keystroke.
    void cursorBlinks() {
        FieldWindow window;
        QVERIFY(window.ready());
        VTextField* field = window.add({.placeholder = QStringLiteral("Nome")});
        // Without the focus there is no cursor at all, whatever the clock says.
        QCOMPARE(field->cursorOpacity(), 0.0);
        field->editor()->setFocus();
        QCOMPARE(field->cursorOpacity(), 1.0);
        // The steps add up: 560 ms after the focus the cursor is partly faded, and at 720 ms it is
        // fully out.
        advanceClock(560);
        const double fading = field->cursorOpacity();
        QVERIFY2(fading > 0.0 && fading < 1.0, qPrintable(QString::number(fading)));
        advanceClock(160);
        QCOMPARE(field->cursorOpacity(), 0.0);
        QTest::keyClick(field->editor(), Qt::Key_A);
        QCOMPARE(field->cursorOpacity(), 1.0);
        // One whole period after the key the cursor is full again, which shows that the key
        // restarted the cycle. Had it gone on from 720 ms, a whole period later it would be out
        // again.
        advanceClock(VTextField::kCursorPeriodMs);
        QCOMPARE(field->cursorOpacity(), 1.0);
    }

    // Passwords and disabled fields are never offered to the assistant; a password stays
    // hidden from it while the screen shows its text; a field enabled again is offered again.
    void whatTheAssistantSees() {
        FieldWindow window;
        QVERIFY(window.ready());
        VTextField* name = window.add(
            {.initialValue = QStringLiteral("Mario"), .placeholder = QStringLiteral("Nome")});
        VTextField* password = window.add({.initialValue = QStringLiteral("segreta"),
                                           .placeholder = QStringLiteral("Password"),
                                           .obscure = true});
        VTextField* vat = window.add({.initialValue = QStringLiteral("IT0123"),
                                      .placeholder = QStringLiteral("Partita IVA"),
                                      .enabled = false});
        // Lists the offered fields as "label=value", in the snapshot's order; no snapshot gives an
        // empty list. The snapshot is const, so reading a key must find it there: nlohmann's const
        // operator[] does not add missing ones.
        const auto offered = [] {
            QStringList labels;
            if (const auto snapshot = UiFields::snapshot()) {
                for (const Json& field : (*snapshot)["campi"]) {
                    labels << QString::fromStdString(field["etichetta"].get<std::string>()) + u'=' +
                                  QString::fromStdString(field["valore"].get<std::string>());
                }
            }
            return labels;
        };
        QCOMPARE(offered(), QStringList{QStringLiteral("Nome=Mario")});
        // "segreta" has 7 letters, hence 7 bullets. displayText() is what the screen shows, while
        // text() still returns the real password.
        QCOMPARE(editorLine(password)->displayText(), QString(7, QChar(0x2022)));
        // An empty result means that no field took the value; the text is then checked as well, to
        // be sure nothing changed silently.
        QVERIFY(
            !UiFields::apply({{"action", "ui.set"}, {"campo", "Password"}, {"valore", "altra"}}));
        QCOMPARE(password->text(), QStringLiteral("segreta"));

        password->setObscure(false);  // the screen's "show password"
        QCOMPARE(editorLine(password)->displayText(), QStringLiteral("segreta"));
        // Being readable on screen must not make it an ordinary field: it stays out of both the
        // snapshot and apply.
        QCOMPARE(offered(), QStringList{QStringLiteral("Nome=Mario")});
        QVERIFY(
            !UiFields::apply({{"action", "ui.set"}, {"campo", "Password"}, {"valore", "altra"}}));

        QVERIFY(!vat->isRegistered());
        vat->setEnabled(true);
        QVERIFY(vat->isRegistered());
        QCOMPARE(offered(),
                 (QStringList{QStringLiteral("Nome=Mario"), QStringLiteral("Partita IVA=IT0123")}));
        // Qt passes the disabled state down to child widgets, so the fields must react to that as
        // well as to their own setEnabled.
        window.page->setEnabled(false);  // a disabled form disables its fields
        QVERIFY(!name->isRegistered());
        QCOMPARE(offered(), QStringList());
    }

    // A disabled field is drawn at half opacity, so nearer the page colour.
    void disabledIsDimmed() {
        FieldWindow window;
        QVERIFY(window.ready());
        VTextField* on = window.add({.placeholder = QStringLiteral("Uno")});
        VTextField* off = window.add({.placeholder = QStringLiteral("Due"), .enabled = false});
        QCOMPARE(on->drawOpacity(), 1.0);
        QCOMPARE(off->drawOpacity(), 0.5);
        const QImage shot = window.shot();
        const QPoint edge(on->width() / 2, 0);  // the border's top line
        // Eight pixels above the field, clear of its border, for the bare page colour.
        const QColor page = shot.pixelColor(test::inWindow(on, QPoint(on->width() / 2, -8)));
        const QColor bright = shot.pixelColor(test::inWindow(on, edge));
        const QColor dim = shot.pixelColor(test::inWindow(off, edge));
        // Compares distances instead of exact colours: half opacity mixes the border with the
        // page, so the dimmed border must lie closer to it.
        QVERIFY2(colourDistance(dim, page) < colourDistance(bright, page),
                 qPrintable(dim.name() + u' ' + bright.name() + u' ' + page.name()));
    }

    // Screen readers hear a text field named by its placeholder, or by the label of the form
    // field around it, and never a password's text.
    void screenReaders() {
        FieldWindow window;
        QVERIFY(window.ready());
        VTextField* plain = window.add({.placeholder = QStringLiteral("Cerca")});
        // The placeholder is only bullets, so a name taken from it would tell the listener
        // nothing; the form's label has to win.
        auto* form =
            new VFormField({.label = QStringLiteral("Password"),
                            .field = new VTextField({.initialValue = QStringLiteral("segreta"),
                                                     .placeholder = QStringLiteral("••••"),
                                                     .obscure = true})});
        window.PointerWindow::add(form, Qt::Alignment());
        QAccessibleInterface* search = QAccessible::queryAccessibleInterface(plain->editor());
        QCOMPARE(search->role(), QAccessible::EditableText);
        QCOMPARE(search->text(QAccessible::Name), QStringLiteral("Cerca"));
        QAccessibleInterface* secret =
            QAccessible::queryAccessibleInterface(form->field()->editor());
        QCOMPARE(secret->role(), QAccessible::EditableText);
        QCOMPARE(secret->text(QAccessible::Name), QStringLiteral("Password"));
        // Looks for the text anywhere in the value, so a value that merely contained the password
        // would fail too.
        QVERIFY(!secret->text(QAccessible::Value).contains(QStringLiteral("segreta")));
    }

    // The form field: label, 8 pixels, the field, and the error 6 pixels below it; the label
    // turns red with the error.
    void formField() {
        FieldWindow window;
        QVERIFY(window.ready());
        auto* form =
            new VFormField({.label = QStringLiteral("Email"),
                            .field = new VTextField({.placeholder = QStringLiteral("a@b.it")})});
        window.PointerWindow::add(form, Qt::Alignment());
        QCOMPARE(form->field()->y(), VFormField::kLabelSize + VFormField::kLabelGap);
        // 57 in all: with no error, the hidden error label and the gap above it take no room.
        QCOMPARE(form->height(), 13 + 8 + 36);
        QVERIFY(!form->errorLabel()->isVisible());
        // Edges of the letters are blended with the background, so the darkest pixel comes closest
        // to the real ink. Each call takes a new shot and so sees the colour of that moment.
        const auto labelInk = [&] {
            // The darkest pixel of the label's line, in the colour it is drawn in.
            const QImage shot = window.shot();
            QColor darkest = Qt::white;
            for (int x = 0; x < 40; ++x) {
                for (int y = 0; y < VFormField::kLabelSize; ++y) {
                    const QColor c = shot.pixelColor(test::inWindow(form, QPoint(x, y)));
                    if (c.lightness() < darkest.lightness())
                        darkest = c;
                }
            }
            return darkest;
        };
        const VTokens& tokens = VTokens::light();
        // The ink is never expected to match a token exactly, only to be nearer to the one than to
        // the other.
        QVERIFY(colourDistance(labelInk(), tokens.foreground) <
                colourDistance(labelInk(), tone::destructive(tokens)));

        form->setError(QStringLiteral("Indirizzo non valido."));
        window.settle();
        QVERIFY(form->errorLabel()->isVisible());
        // QLabel guesses the format by default and would render markup found in a message; plain
        // text shows it as written.
        QCOMPARE(form->errorLabel()->textFormat(), Qt::PlainText);
        // QRect's bottom() is the last row inside the rectangle, hence the + 1: the field covers
        // 21 to 56, and the error starts at 57 + 6 = 63.
        QCOMPARE(form->errorLabel()->y(), form->field()->geometry().bottom() + 1 + 6);
        QCOMPARE(form->height(), form->errorLabel()->geometry().bottom() + 1);
        QVERIFY(colourDistance(labelInk(), tone::destructive(tokens)) <
                colourDistance(labelInk(), tokens.foreground));

        // Clearing the error has to give its space back as well, not just hide the text.
        form->setError(std::nullopt);
        window.settle();
        QCOMPARE(form->height(), 13 + 8 + 36);
    }
};

}  // namespace

// Supplies the program's entry point for this class. The .moc include has to follow the class
// because Q_OBJECT is used in a .cpp file.
VELLUTARA_TEST_MAIN(TestVTextField)
#include "tst_v_text_field.moc"
