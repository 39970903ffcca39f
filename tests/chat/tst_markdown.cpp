// The assistant's answers: GitHub-flavoured Markdown into HTML with the HTML of the text
// shown as text, the answer's look as Qt actually lays it out, and links that open only when
// they are safe to hand to the system.

#include "chat/markdown.h"
#include "controls/html_parts.h"
#include "controls/parts_cut_line.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_selectable.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "dialogs.h"
#include "fake_channels.h"
#include "kit/animation_driver.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QtTest/qtestspontaneevent.h>
#include <QAbstractTextDocumentLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextTable>
#include <QVBoxLayout>

using namespace vellutara;
using vellutara::kit::AnimationDriver;

namespace {

// An answer in a shown window under the tokens of one theme.
struct Answer {
    VThemeScope scope;
    QWidget* page = new QWidget;
    Markdown* view = new Markdown;

    explicit Answer(const QString& markdown, const VTokens& tokens = VTokens::light())
        : scope(tokens) {
        auto* column = new QVBoxLayout(page);
        column->addWidget(view);
        column->addStretch(1);
        scope.setChild(page);
        view->setMarkdown(markdown);
        scope.resize(520, 600);
        scope.show();
    }

    bool ready() { return QTest::qWaitForWindowExposed(&scope); }

    MarkdownPart* part() { return view->parts().front(); }
    QTextDocument* document() { return part()->document(); }

    // The first block whose text starts with `start`.
    QTextBlock block(const QString& start) {
        for (QTextBlock each = document()->begin(); each.isValid(); each = each.next()) {
            if (each.text().startsWith(start))
                return each;
        }
        return {};
    }

    QTextCharFormat formatAt(const QString& text) {
        QTextCursor found = document()->find(text);
        QTextCursor at(document());
        at.setPosition(found.selectionStart() + 1);
        return at.charFormat();
    }

    // Clicks the middle of the first occurrence of `text`.
    void click(const QString& text) {
        QTextCursor found = document()->find(text);
        QTextCursor middle(document());
        middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
        const QPoint point = part()->cursorRect(middle).center();
        QTest::mouseClick(part()->viewport(), Qt::LeftButton, {}, point);
    }
};

// Qt rounds a CSS alpha to a whole step of 255 its own way.
bool nearly(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) <= 1 && std::abs(a.green() - b.green()) <= 1 &&
           std::abs(a.blue() - b.blue()) <= 1 && std::abs(a.alpha() - b.alpha()) <= 1;
}

}  // namespace

class TestMarkdown : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { registerBundledFonts(); }

    void githubDialect_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("table") << QStringLiteral(
                                      "| Cliente | Totale |\n|---|--:|\n| Rossi | 10 |\n")
                               << QStringList{QStringLiteral("<table>"),
                                              QStringLiteral("<th>Cliente</th>"),
                                              QStringLiteral("<td align=\"right\">10</td>")}
                               << QStringList{};
        QTest::newRow("strikethrough") << QStringLiteral("~~vecchio~~ nuovo")
                                       << QStringList{QStringLiteral("<del>vecchio</del>")}
                                       << QStringList{QStringLiteral("~~")};
        QTest::newRow("autolink")
            << QStringLiteral("Vedi https://example.com/fatture e info@example.com")
            << QStringList{QStringLiteral("<a href=\"https://example.com/fatture\">"),
                           QStringLiteral("<a href=\"mailto:info@example.com\">")}
            << QStringList{};
        // The cell pads and fills the code, and its last line break draws no empty line.
        QTest::newRow("fenced code")
            << QStringLiteral("```cpp\nint totale = 0;\n```\n")
            << QStringList{QStringLiteral("<td class=\"code\"><pre>int totale = 0;</pre></td>")}
            << QStringList{QStringLiteral("<code"), QStringLiteral("\n</pre>")};
        QTest::newRow("raw html is text")
            << QStringLiteral("<b>grassetto</b> <script>alert(1)</script> <img src=x onerror=y>")
            << QStringList{QStringLiteral("&lt;b&gt;grassetto&lt;/b&gt;"),
                           QStringLiteral("&lt;script&gt;"), QStringLiteral("&lt;img")}
            << QStringList{QStringLiteral("<b>"), QStringLiteral("<script"),
                           QStringLiteral("<img")};
        QTest::newRow("code block keeps markup as text")
            << QStringLiteral("```\n</pre><b>x</b>\n```")
            << QStringList{QStringLiteral("&lt;/pre&gt;&lt;b&gt;x&lt;/b&gt;</pre>")}
            << QStringList{QStringLiteral("<b>")};
    }

    void githubDialect() {
        QFETCH(QString, markdown);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        const QString html = markdownToHtml(markdown);
        for (const QString& part : present)
            QVERIFY2(html.contains(part), qPrintable(part + QStringLiteral(" in ") + html));
        for (const QString& part : absent)
            QVERIFY2(!html.contains(part), qPrintable(part + QStringLiteral(" in ") + html));
    }

    void openableLinks_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("openable");
        QTest::newRow("https") << QStringLiteral("https://example.com/a?b=1") << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:ufficio@example.com") << true;
        QTest::newRow("http on loopback") << QStringLiteral("http://127.0.0.1:8080/x") << true;
        QTest::newRow("http elsewhere") << QStringLiteral("http://example.com") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("bare path") << QStringLiteral("/etc/passwd") << false;
        QTest::newRow("custom scheme") << QStringLiteral("vscode://open") << false;
    }

    void openableLinks() {
        QFETCH(QString, address);
        QFETCH(bool, openable);
        test::FakePlatform platform;
        QCOMPARE(Markdown::openLink(QUrl(address)), openable);
        QCOMPARE(platform.urlOpener->opened.size(), openable ? 1 : 0);
    }

    // Through the widget, as the user clicks: the safe link opens in the browser, the other
    // does nothing.
    void clickedLinksOpenOnlyWhenSafe() {
        test::FakePlatform platform;
        Answer answer(QStringLiteral(
            "[Apri la fattura](https://example.com/f/1) oppure [questo](javascript:alert(1)) "
            "o [quello](file:///etc/passwd)"));
        QVERIFY(answer.ready());
        answer.click(QStringLiteral("questo"));
        answer.click(QStringLiteral("quello"));
        QVERIFY(platform.urlOpener->opened.isEmpty());
        answer.click(QStringLiteral("Apri la fattura"));
        QCOMPARE(platform.urlOpener->opened,
                 (QList<QUrl>{QUrl(QStringLiteral("https://example.com/f/1"))}));
    }

    // An answer is text from outside too: a link written to show one host and open another
    // asks before it opens, as in a mail; an address written as itself opens at a click.
    void linkShowingAnotherHostAsksFirst() {
        test::FakePlatform platform;
        Answer answer(
            QStringLiteral("Accedi da [www.banca.example](https://accesso.example/) "
                           "o da https://example.com/area"));
        QVERIFY(answer.ready());
        answer.click(QStringLiteral("example.com/area"));
        QCOMPARE(platform.urlOpener->opened,
                 (QList<QUrl>{QUrl(QStringLiteral("https://example.com/area"))}));
        QCOMPARE(test::openDialog(&answer.scope), nullptr);

        answer.click(QStringLiteral("banca"));
        QCOMPARE(platform.urlOpener->opened.size(), 1);
        VDialogRoute* question = test::openDialog(&answer.scope);
        QVERIFY(question);
        VButton* open = nullptr;
        for (VButton* button : question->page()->findChildren<VButton*>()) {
            if (button->accessibleName() == QStringLiteral("Apri accesso.example"))
                open = button;
        }
        QVERIFY(open);
        QVERIFY(test::waitUntil([open] { return open->isVisible(); }));
        QTest::mouseClick(open, Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return platform.urlOpener->opened.size() == 2; }));
        QCOMPARE(platform.urlOpener->opened.last(),
                 QUrl(QStringLiteral("https://accesso.example/")));
    }

    // What Qt made of the style: a rule it cannot parse is silently dropped, so the laid-out
    // document is what is checked.
    void answerLooksAsStyled_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QColor>("codeFill");
        QTest::newRow("light") << false << QColor(0, 0, 0, 20);
        QTest::newRow("dark") << true << QColor(255, 255, 255, 26);
    }

    void answerLooksAsStyled() {
        QFETCH(bool, dark);
        QFETCH(QColor, codeFill);
        const VTokens& tokens = dark ? VTokens::darkTokens() : VTokens::light();
        Answer answer(QStringLiteral("Testo con `codice` e [link](https://example.com).\n\n"
                                     "| A | B |\n|---|---|\n| uno | due |\n\n"
                                     "```\nblocco\n```\n\n> citazione\n"),
                      tokens);
        QVERIFY(answer.ready());

        const QTextCharFormat body = answer.formatAt(QStringLiteral("Testo"));
        QCOMPARE(body.font().pixelSize(), Markdown::kFontSize);
        QCOMPARE(body.fontFamilies().toStringList().value(0), QStringLiteral("Inter"));
        QCOMPARE(body.foreground().color(), tokens.foreground);
        const QTextBlockFormat paragraph = answer.block(QStringLiteral("Testo")).blockFormat();
        QCOMPARE(paragraph.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
        QCOMPARE(paragraph.lineHeight(), double(Markdown::kLineHeightPercent));
        QCOMPARE(paragraph.bottomMargin(), 8.0);

        const QTextCharFormat code = answer.formatAt(QStringLiteral("codice"));
        QCOMPARE(code.fontFamilies().toStringList().value(0), monospaceFamily());
        QCOMPARE(code.font().pixelSize(), 13);
        QVERIFY(nearly(code.background().color(), codeFill));
        QVERIFY(answer.formatAt(QStringLiteral("link")).fontUnderline());

        QTextCursor inTable(answer.block(QStringLiteral("uno")));
        QTextTable* table = inTable.currentTable();
        QVERIFY(table);
        const QTextTableCellFormat cell = table->cellAt(inTable).format().toTableCellFormat();
        QCOMPARE(cell.leftPadding(), 8.0);
        QCOMPARE(cell.topPadding(), 4.0);
        QCOMPARE(cell.leftBorder(), 1.0);

        QTextCursor inCode(answer.block(QStringLiteral("blocco")));
        QTextTable* codeBox = inCode.currentTable();
        QVERIFY(codeBox);
        const QTextTableCellFormat codeCell = codeBox->cellAt(inCode).format().toTableCellFormat();
        QCOMPARE(codeCell.leftPadding(), 10.0);
        QCOMPARE(codeCell.leftBorder(), 0.0);
        QVERIFY(nearly(codeBox->format().background().color(), codeFill));
        QCOMPARE(codeCell.background().style(), Qt::NoBrush);
        QVERIFY(!codeBox->format().borderCollapse());
        QCOMPARE(answer.formatAt(QStringLiteral("blocco")).fontFamilies().toStringList().value(0),
                 monospaceFamily());

        QVERIFY(answer.block(QStringLiteral("citazione")).blockFormat().leftMargin() > 0.0);
    }

    // The answer grows as it streams; the list around it needs its height at once.
    void heightFollowsTheText() {
        Answer answer(QStringLiteral("Una riga."));
        QVERIFY(answer.ready());
        const int one = answer.view->heightForWidth(400);
        answer.view->setMarkdown(QStringLiteral("Una riga.\n\nDue.\n\nTre.\n\nQuattro."));
        QVERIFY(answer.view->heightForWidth(400) > 2 * one);
        QVERIFY(answer.view->heightForWidth(120) >= answer.view->heightForWidth(400));
        QCOMPARE(answer.view->markdown(), QStringLiteral("Una riga.\n\nDue.\n\nTre.\n\nQuattro."));
    }

    // An answer of ordinary length, a table of twenty rows and a code block included, is one
    // view with no line under it, as it always was.
    void ordinaryAnswerIsOneView() {
        QString table = QStringLiteral("| Cliente | Totale |\n|---|--:|\n");
        for (int row = 0; row < 20; ++row)
            table += QStringLiteral("| Cliente %1 | %1,00 € |\n").arg(row);
        Answer answer(QStringLiteral("Ecco i clienti.\n\n") + table +
                      QStringLiteral("\n```\nvellutara esporta\n```\n\nFine."));
        QVERIFY(answer.ready());
        QCOMPARE(answer.view->parts().size(), size_t(1));
        QVERIFY(!answer.view->isCut());
        QVERIFY(!answer.view->cutLine()->isVisible());
        QVERIFY(answer.view->toPlainText().contains(QStringLiteral("Cliente 19")));
    }

    // A long answer shows its first parts and a line that says how much; each press on the
    // line's button shows more, and pressed until the line goes every unit has been shown once,
    // in order, up to the answer's end: nothing lost or repeated where the parts meet, nor
    // where the Markdown read for a step ends.
    void longAnswerReadsOnAcrossItsParts_data() {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<int>("units");
        QString table = QStringLiteral("| Cosa | Importo |\n|---|---:|\n");
        for (int row = 0; row < 600; ++row)
            table += QStringLiteral("| Riga %1 | %1,00 € |\n").arg(row);
        QTest::newRow("a table of 600 rows") << table + QStringLiteral("\nFine.") << 600;
        QString lines;
        for (int line = 0; line < 5000; ++line)
            lines +=
                QStringLiteral("Riga %1 ").arg(line) + QString(90, u'x') + QStringLiteral("\n\n");
        QTest::newRow("500 KB of paragraphs") << lines + QStringLiteral("Fine.") << 5000;
    }
    void longAnswerReadsOnAcrossItsParts() {
        QFETCH(QString, markdown);
        QFETCH(int, units);
        Answer answer(markdown);
        QVERIFY(answer.ready());
        // The parts come one per turn of the event loop, then the line.
        Markdown* view = answer.view;
        QVERIFY(test::waitUntil([view] { return view->isCut(); }));
        // The line's button takes presses once laid out and drawn.
        test::settle();
        QVERIFY(answer.view->cutLine()->isVisible());
        QVERIFY(answer.view->parts().size() <= size_t(html_parts::kPartsPerStep));
        const QString notice = answer.view->cutLine()->notice()->text();
        QVERIFY2(notice.startsWith(QStringLiteral("La risposta è troppo lunga")),
                 qPrintable(notice));
        QVERIFY(!answer.view->toPlainText().contains(QStringLiteral("Fine.")));
        int presses = 0;
        while (answer.view->isCut() && presses < 40) {
            const qsizetype before = answer.view->toPlainText().size();
            // From the keyboard: past a few parts the button stands below the window's edge.
            answer.view->cutLine()->moreButton()->activate();
            QVERIFY(test::waitUntil(
                [view] { return view->isCut() || view->toPlainText().contains(u"Fine."); }));
            test::settle();
            QVERIFY2(answer.view->toPlainText().size() > before,
                     qPrintable(QStringLiteral("press %1 of a cut answer in %2 parts")
                                    .arg(presses + 1)
                                    .arg(answer.view->parts().size())));
            ++presses;
        }
        QVERIFY(!answer.view->isCut());
        const QString whole = answer.view->toPlainText();
        QCOMPARE(whole.count(QStringLiteral("Riga ")), units);
        QVERIFY(whole.contains(QStringLiteral("Riga %1").arg(units - 1)));
        QVERIFY(whole.trimmed().endsWith(QStringLiteral("Fine.")));
    }

    void answerIsSelectable() {
        Answer answer(QStringLiteral("Testo"));
        QVERIFY(VSelectable::of(answer.part()));
    }

    // A wheel over the answer scrolls the list it sits in, not the answer, and Ctrl with the
    // wheel does not zoom it.
    void wheelGoesToTheListAround() {
        VThemeScope scope(VTokens::light());
        auto* area = new QScrollArea;
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        auto* answer = new Markdown;
        answer->setMarkdown(QStringLiteral("Risposta breve."));
        layout->addWidget(answer);
        layout->addSpacing(3000);
        area->setWidget(column);
        area->setWidgetResizable(true);
        scope.setChild(area);
        scope.resize(500, 400);
        scope.show();
        QVERIFY(QTest::qWaitForWindowExposed(&scope));
        MarkdownPart* text = answer->parts().front();
        const QFont before = text->document()->defaultFont();

        for (const Qt::KeyboardModifiers modifiers :
             {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
            const int from = area->verticalScrollBar()->value();
            const QPointF at(text->viewport()->rect().center());
            QWheelEvent wheel(at, text->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                              Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
            // As the window system delivers it (sendEvent would make it a sent one, which Qt does
            // not pass up to the parents).
            QSpontaneKeyEvent::setSpontaneous(&wheel);
            qApp->notify(text->viewport(), &wheel);
            QVERIFY2(area->verticalScrollBar()->value() > from, qPrintable(QString::number(from)));
        }
        QCOMPARE(text->document()->defaultFont(), before);
    }
};

VELLUTARA_TEST_MAIN(TestMarkdown)
#include "tst_markdown.moc"
