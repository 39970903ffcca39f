// Selectable text blocks: a secondary click opens the App's menu in the overlay layer at the
// click, "Seleziona tutto" takes the whole block and "Copia" the selection, the menu keeps the
// selection while it is pressed, and the platform's keys copy and select on their own.

#include "controls/safe_html_view.h"
#include "controls/v_menu.h"
#include "controls/v_selectable.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/overlay_layer.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QTextCursor>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::kit::OverlayLayer;

namespace {

// The expected selections are prefixes of this sentence: left(6) is "Il can", left(8) "Il canti"
// and left(11) "Il cantiere". That works because it is the first paragraph, so position 0 of the
// block is its first character.
const QString kFirst = QStringLiteral("Il cantiere di via Roma apre lunedì.");
const QString kSecond = QStringLiteral("Le fatture di marzo sono pronte.");

enum class Kind { Label, HtmlView };

// A block of two paragraphs of one kind, attached, in a shown window.
struct ParagraphBlock {
    test::PointerWindow window{640};
    QWidget* widget = nullptr;
    // Exactly one of label and view is set, by the kind given to the constructor; the other stays
    // null. surface() and selectStart() choose their branch by that, while widget points to the
    // block in both cases.
    QLabel* label = nullptr;
    SafeHtmlView* view = nullptr;
    VSelectable* selectable = nullptr;

    explicit ParagraphBlock(Kind kind) {
        // Both sentences are escaped before they enter the markup, so a character such as & or <
        // in them would still show as text and the comparisons with the plain constants would
        // hold.
        const QString html = QStringLiteral("<p>%1</p><p>%2</p>")
                                 .arg(kFirst.toHtmlEscaped(), kSecond.toHtmlEscaped());
        if (kind == Kind::Label) {
            label = new QLabel(html);
            // The format is set outright, so the paragraph tags are parsed without relying on
            // QLabel's guess about the text.
            label->setTextFormat(Qt::RichText);
            label->setWordWrap(true);
            widget = window.add(label, {});
            selectable = VSelectable::attach(label);
        } else {
            view = new SafeHtmlView;
            view->setHtml(html);
            widget = window.add(view, {});
            selectable = VSelectable::attach(view);
        }
        window.resizeTo(640);
    }

    // The widget that receives the pointer over the text.
    QWidget* surface() const { return view ? view->viewport() : widget; }

    // Selects the first `count` characters, as a drag would.
    void selectStart(int count) {
        if (label) {
            label->setSelection(0, count);
        } else {
            QTextCursor cursor = view->textCursor();
            // The first call drops any earlier selection and puts the anchor at 0; the second
            // moves only the position. With a count of 8 the selection covers characters 0 to 7.
            cursor.setPosition(0);
            cursor.setPosition(count, QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
        }
    }

    // Sends only the context menu event, with no button press before it, so a test sees the menu's
    // own effect on the selection. The point is in surface() coordinates, and the event also needs
    // it in global ones. secondaryButtonOpensTheMenuOverTheSelection covers the real press.
    void secondaryClickAt(QPoint point) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, surface()->mapToGlobal(point));
        QApplication::sendEvent(surface(), &event);
        window.settle();
    }
};

// Each row makes Qt Test run the matching test once more. The column holds text, which kindFrom()
// turns back into a Kind.
void addKinds() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("label") << QStringLiteral("label");
    QTest::newRow("html view") << QStringLiteral("html view");
}

// Every name other than "label" gives HtmlView, so a third kind needs a case here as well as a row
// in addKinds().
Kind kindFrom(const QString& name) {
    return name == u"label" ? Kind::Label : Kind::HtmlView;
}

class TestVSelectable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerBundledFonts(); }
    // Runs before each data row. The driver is one shared instance, so cleanup() hands its clock
    // back after every row. Emptying the clipboard keeps text copied by an earlier row from
    // satisfying a later check.
    void init() {
        AnimationDriver::instance().setManualClock(true);
        QApplication::clipboard()->clear();
    }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void menuOpensInTheOverlayAtTheClick_data() { addKinds(); }
    void menuOpensInTheOverlayAtTheClick() {
        QFETCH(QString, kind);
        ParagraphBlock block(kindFrom(kind));
        QVERIFY(block.window.ready());
        const QPoint click(30, 12);
        block.secondaryClickAt(click);

        QVERIFY(block.selectable->isMenuOpen());
        QWidget* panel = block.selectable->menuPanel();
        QVERIFY(panel);
        OverlayLayer* layer = OverlayLayer::of(block.widget);
        QVERIFY(layer->entries().contains(block.selectable->menuEntry()));
        QVERIFY(layer->isAncestorOf(panel));
        // Not a window of its own.
        QCOMPARE(panel->window(), block.widget->window());
        QCOMPARE(panel->width(), VSelectable::kMenuWidth);
        // The click is in surface() coordinates and the panel is measured in the layer's, so the
        // point goes up to the window, which contains both, and down into the layer. For the HTML
        // view this takes in any offset of the viewport inside the view.
        const QPoint expected = layer->mapFrom(
            block.widget->window(), block.surface()->mapTo(block.widget->window(), click));
        QCOMPARE(panel->mapTo(layer, QPoint()), expected);

        QCOMPARE(block.selectable->copyItem()->options().label, QStringLiteral("Copia"));
        QCOMPARE(block.selectable->copyItem()->options().icon, char32_t(57502));
        QCOMPARE(block.selectable->selectAllItem()->options().label,
                 QStringLiteral("Seleziona tutto"));
        QCOMPARE(block.selectable->selectAllItem()->options().icon, char32_t(59114));
        QAccessibleInterface* item =
            QAccessible::queryAccessibleInterface(block.selectable->selectAllItem());
        QVERIFY(item);
        QCOMPARE(item->role(), QAccessible::MenuItem);
        QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Seleziona tutto"));

        QTest::keyClick(panel, Qt::Key_Escape);
        block.window.settle();
        QVERIFY(!block.selectable->isMenuOpen());
    }

    // Pressing a row of the menu moves the focus out of the text: the selection must live
    // through it, and "Seleziona tutto" must reach past the paragraph that was clicked.
    void selectAllTakesTheWholeBlock_data() { addKinds(); }
    void selectAllTakesTheWholeBlock() {
        QFETCH(QString, kind);
        ParagraphBlock block(kindFrom(kind));
        QVERIFY(block.window.ready());
        block.widget->setFocus(Qt::MouseFocusReason);
        block.selectStart(8);
        block.secondaryClickAt(QPoint(20, 8));
        // Checked before the row is pressed: opening the menu must already have left the eight
        // characters selected.
        QCOMPARE(block.selectable->selectedText(), kFirst.left(8));

        test::clickThroughWindow(block.selectable->selectAllItem());
        block.window.settle();
        QVERIFY(!block.selectable->isMenuOpen());
        const QString all = block.selectable->selectedText();
        // Looks for both sentences instead of comparing the whole string, so the separator between
        // the paragraphs does not matter.
        QVERIFY2(all.contains(kFirst) && all.contains(kSecond), qPrintable(all));
    }

    void copyPutsTheSelectionOnTheClipboard_data() { addKinds(); }
    void copyPutsTheSelectionOnTheClipboard() {
        QFETCH(QString, kind);
        ParagraphBlock block(kindFrom(kind));
        QVERIFY(block.window.ready());
        block.widget->setFocus(Qt::MouseFocusReason);
        block.selectStart(11);
        block.secondaryClickAt(QPoint(20, 8));

        test::clickThroughWindow(block.selectable->copyItem());
        block.window.settle();
        QVERIFY(!block.selectable->isMenuOpen());
        QCOMPARE(QApplication::clipboard()->text(), kFirst.left(11));
        // The text keeps its selection and the focus comes back to it.
        QCOMPARE(block.selectable->selectedText(), kFirst.left(11));
        QCOMPARE(QApplication::focusWidget(), block.widget);
    }

    // The real press of the secondary button: it opens the menu and leaves the selection as
    // it was, so "Copia" copies what the user had selected.
    void secondaryButtonOpensTheMenuOverTheSelection_data() { addKinds(); }
    void secondaryButtonOpensTheMenuOverTheSelection() {
        QFETCH(QString, kind);
        ParagraphBlock block(kindFrom(kind));
        QVERIFY(block.window.ready());
        block.widget->setFocus(Qt::MouseFocusReason);
        block.selectStart(6);
        // The press goes to the native window, so Qt finds the receiving widget by position as it
        // does for a user's click. A text widget may change its selection on a press, which is
        // what the check of the six characters guards.
        QTest::mouseClick(block.widget->window()->windowHandle(), Qt::RightButton, {},
                          test::inWindow(block.surface(), QPoint(40, 10)));
        block.window.settle();
        QVERIFY(block.selectable->isMenuOpen());
        QCOMPARE(block.selectable->selectedText(), kFirst.left(6));
        test::clickThroughWindow(block.selectable->copyItem());
        QCOMPARE(QApplication::clipboard()->text(), kFirst.left(6));
    }

    void platformKeysSelectAndCopy_data() { addKinds(); }
    void platformKeysSelectAndCopy() {
        QFETCH(QString, kind);
        ParagraphBlock block(kindFrom(kind));
        QVERIFY(block.window.ready());
        block.widget->setFocus(Qt::MouseFocusReason);
        // Key events sent to the window go on to its focus widget, so the shortcuts must wait
        // until the block really has the focus.
        QVERIFY(test::waitUntil([&] { return block.widget->hasFocus(); }));
        // Standard key names resolve to the running platform's own shortcuts. The menu is never
        // opened here, so the copied text comes from the keys alone.
        QTest::keySequence(block.widget->window()->windowHandle(), QKeySequence::SelectAll);
        QTest::keySequence(block.widget->window()->windowHandle(), QKeySequence::Copy);
        const QString copied = QApplication::clipboard()->text();
        QVERIFY2(copied.contains(kFirst) && copied.contains(kSecond), qPrintable(copied));
    }

    void aPressOutsideClosesTheMenu() {
        ParagraphBlock block(Kind::Label);
        QVERIFY(block.window.ready());
        block.secondaryClickAt(QPoint(10, 5));
        QVERIFY(block.selectable->isMenuOpen());
        // The menu opened at (10, 5); x = 600 lies near the right edge of the 640-pixel window,
        // well away from that corner.
        test::clickThroughWindow(block.window.page, QPoint(600, 300));
        block.window.settle();
        QVERIFY(!block.selectable->isMenuOpen());
    }

    // attach() may be called again on the same widget and must return the existing helper. of()
    // only looks one up: it gives null for a label that was never attached. The labels need no
    // window for this.
    void attachingTwiceGivesTheSameHelper() {
        QLabel label(QStringLiteral("x"));
        VSelectable* first = VSelectable::attach(&label);
        QCOMPARE(VSelectable::attach(&label), first);
        QCOMPARE(VSelectable::of(&label), first);
        QVERIFY(label.textInteractionFlags() & Qt::TextSelectableByMouse);
        QLabel other(QStringLiteral("y"));
        QCOMPARE(VSelectable::of(&other), nullptr);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestVSelectable)
#include "tst_v_selectable.moc"
