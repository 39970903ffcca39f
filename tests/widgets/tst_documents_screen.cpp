// The documents page: its title reaches the top bar, it has neither search box nor actions,
// the hint sits at the top of the card beside its icon in the muted colour (also after a
// theme change) and wraps inside the card on a phone; pictures in light and dark at desktop
// and phone width when VELLUTARA_SHOTS names a folder.

#include "controls/form_blocks.h"
#include "core/app_fonts.h"
#include "core/aurora.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/provider_scope.h"
#include "screens/documents/documents_screen.h"
#include "shots.h"
#include "state/ui_state.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;
using kit::AnimationDriver;
using test::waitUntil;

namespace {

// The window as the shell holds a module page: tokens, aurora, a margin, the page.
struct DocumentsWindow {
    VThemeScope scope;
    DocumentsScreen* page;

    DocumentsWindow(const VTokens& tokens, QSize size) : scope(tokens) {
        kit::ProviderScope::installRoot(&scope);
        auto* area = new QWidget;
        auto* layout = new QVBoxLayout(area);
        layout->setContentsMargins(24, 24, 24, 24);
        page = new DocumentsScreen;
        layout->addWidget(page);
        scope.setChild(new AuroraBackground(area));
        scope.resize(size);
    }

    QRect inWindow(const QWidget* widget) {
        return {widget->mapTo(&scope, QPoint()), widget->size()};
    }
};

void settleFades() {
    test::settle(1000, 1);
}

class TestDocumentsScreen : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }

    void texts() {
        QCOMPARE(DocumentsScreen::pageTitle(), QStringLiteral("Documenti"));
        QCOMPARE(DocumentsScreen::pageDescription(),
                 QStringLiteral("Esplorazione di ciò che è stato ingerito per l'azienda "
                                "(secondo i tuoi permessi)."));
        QCOMPARE(DocumentsScreen::hint(),
                 QStringLiteral("Nel frattempo, chiedi in chat ad esempio \"cosa sai sulla "
                                "fattura 015/2025?\" per interrogare gli stessi documenti."));
    }

    void page_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("desktop, light") << false << QSize(960, 600);
        QTest::newRow("desktop, dark") << true << QSize(960, 600);
        QTest::newRow("phone, light") << false << QSize(360, 640);
        QTest::newRow("phone, dark") << true << QSize(360, 640);
    }

    void page() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const bool phone = size.width() < 600;
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        DocumentsWindow window(tokens, size);
        window.scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.scope));
        settleFades();

        // "Documenti" is the title the top bar shows; the page keeps its description and its
        // frame has no search box.
        kit::ProviderContainer& container = kit::ProviderScope::of(&window.scope);
        QVERIFY(waitUntil([&] { return container.read(pageTitleProvider) == u"Documenti"; }));
        QCOMPARE(window.page->description(), DocumentsScreen::pageDescription());
        QVERIFY(window.page->searchBox() == nullptr);

        // The hint is plain text in the muted colour, read out as static text.
        QLabel* hint = window.page->hintLabel();
        QVERIFY(hint);
        QCOMPARE(hint->text(), DocumentsScreen::hint());
        QCOMPARE(hint->textFormat(), Qt::PlainText);
        QCOMPARE(hint->font().pixelSize(), DocumentsScreen::kTextSize);
        QCOMPARE(hint->palette().color(QPalette::WindowText), tokens.mutedForeground);
        QAccessibleInterface* readable = QAccessible::queryAccessibleInterface(hint);
        QVERIFY(readable);
        QCOMPARE(readable->role(), QAccessible::StaticText);
        QCOMPARE(readable->text(QAccessible::Name), DocumentsScreen::hint());

        // The section starts at the top of the card's body and spans it; its padding is 24,
        // or the phone's 14.
        VSection* section = nullptr;
        for (QWidget* up = hint; up && !section; up = up->parentWidget())
            section = qobject_cast<VSection*>(up);
        QVERIFY(section);
        const int inset = phone ? VSection::kPhoneInset : DocumentsScreen::kPadding;
        QCOMPARE(section->effectivePadding(), QMargins(inset, inset, inset, inset));
        const QRect body = window.inWindow(section->parentWidget());
        const QRect sectionBox = window.inWindow(section);
        QVERIFY(sectionBox.top() >= body.top() && sectionBox.top() <= body.top() + 8);
        QCOMPARE(sectionBox.width(), body.width());
        QVERIFY(sectionBox.height() < body.height() / 2);

        // The icon stands 12 left of the text, both at the top of the row, and the text
        // fills the rest of the section, wrapping onto more lines on a phone.
        const QRect text = window.inWindow(hint);
        QWidget* glyph = nullptr;
        for (QWidget* each : hint->parentWidget()->findChildren<QWidget*>()) {
            if (each != hint)
                glyph = each;
        }
        QVERIFY(glyph);
        const QRect icon = window.inWindow(glyph);
        QCOMPARE(icon.size(), QSize(DocumentsScreen::kIconSize, DocumentsScreen::kIconSize));
        QCOMPARE(icon.left(), sectionBox.left() + inset);
        QCOMPARE(text.left() - icon.right() - 1, DocumentsScreen::kIconGap);
        QCOMPARE(icon.top(), text.top());
        QCOMPARE(text.right(), sectionBox.right() - inset);
        const int line = QFontMetrics(hint->font()).lineSpacing();
        QVERIFY2(phone ? hint->height() >= 3 * line : hint->height() < 2 * line,
                 qPrintable(QString::number(hint->height())));

        const QImage shot = window.scope.grab().toImage();
        QVERIFY(test::saveShot(shot, QStringLiteral("documents-%1-%2.png")
                                         .arg(phone ? u"phone" : u"desktop")
                                         .arg(dark ? u"dark" : u"light")));
    }

    void aThemeChangeRecoloursTheHint() {
        const VTokens light = test::paletteTokens(u"indaco", false);
        const VTokens dark = test::paletteTokens(u"indaco", true);
        QVERIFY(light.mutedForeground != dark.mutedForeground);
        DocumentsWindow window(light, QSize(960, 600));
        window.scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window.scope));
        settleFades();
        QLabel* hint = window.page->hintLabel();
        QCOMPARE(hint->palette().color(QPalette::WindowText), light.mutedForeground);
        window.scope.setTokens(dark);
        QVERIFY(waitUntil(
            [&] { return hint->palette().color(QPalette::WindowText) == dark.mutedForeground; }));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestDocumentsScreen)
#include "tst_documents_screen.moc"
