// The PDF mail layouts over the stand-in mailbox: the panel generates once, keeps its buttons off
// until the bytes arrive or for good when generation fails, swaps to a fresh composer beside the
// preview and back with the same bytes; the previews of none, one and two documents; the split's
// widths and phone tab, an expanded attachment that leaves the list; and the motions on the
// App's clock.

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "controls/v_segmented.h"
#include "controls/v_text_field.h"
#include "kit/snapshot_animation.h"
#include "mail_window.h"
#include "models/app_error.h"
#include "suite_main.h"
#include "widgets/mail_composer.h"
#include "widgets/mail_send_layout.h"
#include "widgets/pdf_view.h"

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include <qcoro/qcorotimer.h>

using namespace vellutara;
using test::settle;
using test::waitUntil;

namespace {

QByteArray onePagePdf(const QString& text) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    painter.drawText(200, 400, text);
    painter.end();
    return bytes;
}

PdfAttachmentView item(const QString& id, std::optional<QByteArray> bytes = std::nullopt) {
    return {.id = id,
            .label = id.toUpper(),
            .fileName = id + QStringLiteral(".pdf"),
            .bytes = std::move(bytes)};
}

bool covered(QWidget* widget) {
    return kit::SnapshotLayer::isCovered(widget);
}

}  // namespace

class TestMailLayouts : public QObject {
    Q_OBJECT

    std::unique_ptr<test::MailWindow> window_;

    // A panel whose generator waits for `release` and gives `pdf`, or fails with `failure`.
    struct Generator {
        int runs = 0;
        bool released = false;
        QByteArray pdf;
        QString failure;
        std::function<QCoro::Task<QByteArray>()> bytes;
    };

    PdfMailPanel* panel(Generator& generator, int& composersBuilt) {
        generator.pdf = onePagePdf(QStringLiteral("Fattura 12"));
        return window_->add(new PdfMailPanel(
            {.title = QStringLiteral("Fattura 12/2026"),
             .fileName = QStringLiteral("Fattura 12.pdf"),
             .generate = [&generator]() -> QCoro::Task<QByteArray> {
                 ++generator.runs;
                 while (!generator.released) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
                 if (!generator.failure.isEmpty())
                     throw AppError(generator.failure);
                 // A copy: co_return of a referenced lvalue would move the test's bytes away.
                 co_return QByteArray(generator.pdf);
             },
             .composerBuilder =
                 [&generator, &composersBuilt](QWidget*, std::function<void()> back,
                                               std::function<QCoro::Task<QByteArray>()> bytes) {
                     ++composersBuilt;
                     generator.bytes = bytes;
                     return new MailComposer({.subject = QStringLiteral("Fattura 12/2026"),
                                              .onBack = back,
                                              .title = QStringLiteral("Invia per email")});
                 }}));
    }

private Q_SLOTS:
    void init() {
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start(QSize(1100, 760)));
    }
    void cleanup() { window_.reset(); }

    // Buttons off and a spinner until the bytes arrive; then the bare viewer of the document.
    // "Invia per mail" brings a composer beside the preview, rising and fading in over 300 ms;
    // its Chiudi comes back; a second visit builds a new composer (typed text gone) on the same
    // bytes, and the generator never runs again.
    void panelGeneratesOnceAndSwapsFaces() {
        Generator generator;
        int built = 0;
        PdfMailPanel* shown = panel(generator, built);
        for (VButton* button : {shown->downloadButton(), shown->printButton(), shown->mailButton()})
            QVERIFY(!button->options().onPressed);
        QVERIFY(shown->findChild<QWidget*>(QStringLiteral("doc-attesa")));

        generator.released = true;
        QVERIFY(waitUntil([&] { return shown->pdfBytes().has_value(); }));
        settle();
        for (VButton* button : {shown->downloadButton(), shown->printButton(), shown->mailButton()})
            QVERIFY(button->options().onPressed);
        const QString viewer = QStringLiteral("doc-%1").arg(generator.pdf.size());
        QVERIFY(shown->findChild<PdfView*>(viewer));

        test::clickThroughWindow(shown->mailButton());
        QVERIFY(shown->isComposing());
        QVERIFY(shown->split());
        settle();
        QVERIFY(covered(shown->split()));
        settle(PdfMailPanel::kFaceMs / 2, 1);
        QVERIFY(covered(shown->split()));
        settle(PdfMailPanel::kFaceMs, 1);
        QVERIFY(!covered(shown->split()) && shown->split()->isVisible());
        MailComposer* first = shown->split()->composer();
        QVERIFY(first);
        first->subject()->setText(QStringLiteral("Cambiato"));
        QCOMPARE(test::runTask(generator.bytes()), generator.pdf);

        test::clickThroughWindow(first->closeButton());
        QVERIFY(waitUntil([&] { return !shown->isComposing(); }));
        settle(PdfMailPanel::kFaceMs, 2);
        QVERIFY(shown->findChild<PdfView*>(viewer));
        test::clickThroughWindow(shown->mailButton());
        settle(PdfMailPanel::kFaceMs, 2);
        QCOMPARE(built, 2);
        QCOMPARE(shown->split()->composer()->subject()->text(), QStringLiteral("Fattura 12/2026"));
        QCOMPARE(test::runTask(generator.bytes()), generator.pdf);
        QCOMPARE(generator.runs, 1);
    }

    void generatorFailureKeepsTheButtonsOff() {
        Generator generator;
        generator.failure = QStringLiteral("modello mancante");
        generator.released = true;
        int built = 0;
        PdfMailPanel* shown = panel(generator, built);
        QVERIFY(waitUntil([&] { return shown->error().has_value(); }));
        settle();
        for (VButton* button : {shown->downloadButton(), shown->printButton(), shown->mailButton()})
            QVERIFY(!button->options().onPressed);
        auto* failure = shown->findChild<QLabel*>(QStringLiteral("errore"));
        QVERIFY(failure && failure->isVisible());
        QCOMPARE(failure->text(), QStringLiteral("Impossibile generare il PDF: modello mancante"));
        test::clickThroughWindow(shown->mailButton());
        QVERIFY(!shown->isComposing());
        QCOMPARE(built, 0);
    }

    // None: an empty column; one: the bare viewer; two: two cards of equal height.
    void previews_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("none") << 0;
        QTest::newRow("one") << 1;
        QTest::newRow("two") << 2;
    }
    void previews() {
        QFETCH(int, count);
        std::vector<PdfAttachmentView> items;
        for (int at = 0; at < count; ++at)
            items.push_back(item(QStringLiteral("doc%1").arg(at), onePagePdf(QStringLiteral("x"))));
        QWidget* shown = window_->add(pdfPreviews(items));
        auto* stack = qobject_cast<PdfStack*>(shown);
        if (count == 1) {
            QVERIFY(!stack);
            QVERIFY(qobject_cast<PdfView*>(shown));
            return;
        }
        QVERIFY(stack);
        QCOMPARE(stack->cards().size(), count);
        if (count == 2) {
            QCOMPARE(stack->cards()[0]->height(), stack->cards()[1]->height());
            // Between them they fill the stack, less the gap.
            QCOMPARE(stack->cards()[0]->height() * 2 + PdfStack::kGap, stack->height());
        }
    }

    void splitMeasures_data() {
        QTest::addColumn<int>("available");
        QTest::addColumn<int>("width");
        QTest::newRow("42% raised to the least") << 900 << 440;
        QTest::newRow("42% as it is") << 1200 << 504;
        QTest::newRow("42% lowered to the most") << 2000 << 620;
    }
    void splitMeasures() {
        QFETCH(int, available);
        QFETCH(int, width);
        QCOMPARE(PdfMailSplit::composerWidth(available), width);
    }

    // The title beside the account select, in a pane as narrow as a split's composer: whole, or
    // cut with "…" within its own room, never cut mid-letter under the select.
    void titleKeepsClearOfTheSelect_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("split's least") << 440;
        QTest::newRow("split's most") << 620;
        QTest::newRow("wide") << 980;
    }
    void titleKeepsClearOfTheSelect() {
        QFETCH(int, width);
        window_ = std::make_unique<test::MailWindow>();
        // A desktop window; the composer is as narrow as the pane it is given.
        QVERIFY(window_->start(QSize(1200, 760)));
        const QString title = QStringLiteral("Invia per email");
        auto* composer = new MailComposer({.to = QStringLiteral("a@x.it"), .title = title});
        composer->setFixedWidth(width);
        window_->add(composer);
        QVERIFY(waitUntil([&] { return composer->headerSelect()->isVisible(); }));
        settle();
        auto* shown = composer->findChild<ToneText*>(QStringLiteral("titolo"));
        QVERIFY(shown && shown->isVisible());
        const QStringList lines = shown->shownLines();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines[0] == title ||
                     (lines[0].endsWith(u'…') && title.startsWith(lines[0].chopped(1).trimmed())),
                 qPrintable(lines[0]));
        QVERIFY(QFontMetricsF(shown->textFont()).horizontalAdvance(lines[0]) <= shown->width());
        const int selectLeft = composer->headerSelect()->mapTo(composer, QPoint()).x();
        QVERIFY(shown->mapTo(composer, QPoint(shown->width(), 0)).x() <= selectLeft);
        if (width >= 900)
            QCOMPARE(lines[0], title);
    }

    // An attachment without bytes waits with a spinner; expanding covers the row, which fades
    // out over 200 ms and stays alive; when the expanded attachment leaves the list the row
    // comes back; a new set of attachments fades in over 260 ms.
    void splitExpandsAndFollowsTheList() {
        auto* composer = new MailComposer(
            {.to = QStringLiteral("a@x.it"), .title = QStringLiteral("Invia per email")});
        const QByteArray pdf = onePagePdf(QStringLiteral("x"));
        auto* split = window_->add(new PdfMailSplit(
            composer, {item(QStringLiteral("fattura"), pdf), item(QStringLiteral("scontrini"))}));
        QVERIFY(split->findChild<QWidget*>(QStringLiteral("scontrini-attesa")));
        QCOMPARE(composer->width(), PdfMailSplit::composerWidth(split->width()));

        composer->subject()->setText(QStringLiteral("Scritto a mano"));
        split->expand(QStringLiteral("fattura"));
        settle();
        QVERIFY(split->expanded() && split->reduceButton());
        settle(PdfMailSplit::kRowFadeMs + 20, 2);
        QVERIFY(!composer->isVisible());
        QVERIFY(split->composer() == composer);

        split->setAttachments({item(QStringLiteral("scontrini"), pdf)});
        settle();
        QVERIFY(!split->expanded() && !split->reduceButton());
        QVERIFY(split->expandedId().has_value());
        QWidget* card = split->stack()->parentWidget();
        QVERIFY(covered(card));
        settle(PdfMailSplit::kListFadeMs + 20, 2);
        QVERIFY(!covered(card) && card->isVisible());
        QVERIFY(composer->isVisible());
        QCOMPARE(composer->subject()->text(), QStringLiteral("Scritto a mano"));

        // The same list again (a rebuild) does not fade.
        split->setAttachments({item(QStringLiteral("scontrini"), pdf)});
        settle();
        QVERIFY(!covered(split->stack()->parentWidget()));
    }

    // On a phone: "Anteprima" for none or one attachment, "Allegati (n)" otherwise; both pages
    // stay alive across the tabs.
    void phoneTabs_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("label");
        QTest::newRow("none") << 0 << "Anteprima";
        QTest::newRow("one") << 1 << "Anteprima";
        QTest::newRow("three") << 3 << "Allegati (3)";
    }
    void phoneTabs() {
        QFETCH(int, count);
        QFETCH(QString, label);
        window_ = std::make_unique<test::MailWindow>();
        QVERIFY(window_->start(QSize(390, 760)));
        std::vector<PdfAttachmentView> items;
        for (int at = 0; at < count; ++at) items.push_back(item(QStringLiteral("a%1").arg(at)));
        auto* composer = new MailComposer({.title = QStringLiteral("Invia per email")});
        auto* split = window_->add(new PdfMailSplit(composer, items));
        QVERIFY(split->tabs());
        QCOMPARE(split->tabs()->options().options.size(), 2);
        QCOMPARE(split->tabs()->options().options[1].label, label);
        composer->subject()->setText(QStringLiteral("Bozza"));
        split->tabs()->options().onChanged(1);
        settle();
        QCOMPARE(split->tab(), 1);
        QVERIFY(!composer->isVisible());
        split->tabs()->options().onChanged(0);
        settle();
        QVERIFY(composer->isVisible());
        QCOMPARE(composer->subject()->text(), QStringLiteral("Bozza"));
    }
};

VELLUTARA_TEST_MAIN(TestMailLayouts)
#include "tst_mail_layouts.moc"
