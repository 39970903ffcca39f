// The toned text: set like a plain label it draws the label's very pixels and asks for its
// height; cut lines end with the ellipsis; one unwrapped line takes its text's width; the
// sign-in pages' line boxes stack at their exact height.

#include "controls/tone_text.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "core/typography.h"
#include "suite_main.h"

#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <cmath>

using namespace vellutara;

namespace {

const QString kLong = QStringLiteral(
    "Il documento verrà eliminato definitivamente insieme ai suoi allegati e non potrà essere "
    "recuperato.");

QImage rendered(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// A label and a toned text of the same look side by side under the light tokens.
struct Pair {
    VThemeScope scope{VTokens::light()};
    QWidget* room = new QWidget;
    QLabel* label = new QLabel(room);
    ToneText* tone;

    Pair(const QString& text, ToneTextOptions options) {
        scope.setChild(room);
        scope.resize(800, 400);
        tone = new ToneText(text, std::move(options), room);
        const ToneTextOptions& set = tone->options();
        label->setTextFormat(Qt::PlainText);
        label->setFont(interFont(set.pixelSize, set.weight, label->logicalDpiY()));
        label->setWordWrap(set.wrap != QTextOption::NoWrap);
        label->setAlignment(set.alignment);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, set.colour(VTokens::light()));
        label->setPalette(palette);
        label->setText(text);
        scope.show();
    }
    void place(int width, int height) {
        label->setGeometry(0, 0, width, height);
        tone->setGeometry(0, 0, width, height);
    }
};

ToneTextOptions labelLike(double pixelSize, QFont::Weight weight, Qt::Alignment alignment) {
    return {.pixelSize = pixelSize,
            .weight = weight,
            .colour = tone::muted,
            .fractionalSize = true,
            .lines = ToneLines::wholePixel,
            .wrap = QTextOption::WordWrap,
            .alignment = alignment};
}

class TestToneText : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void wrappedLikeALabel_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("width");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int centred = Qt::AlignHCenter;
        QTest::newRow("one line") << "Modifica cliente" << 18.0 << int(QFont::DemiBold) << left
                                  << 400;
        QTest::newRow("wrapped title") << kLong << 18.0 << int(QFont::DemiBold) << left << 240;
        QTest::newRow("centred, fraction of a pixel")
            << kLong << 13.5 << int(QFont::Normal) << centred << 300;
        QTest::newRow("centred, narrow") << kLong << 17.0 << int(QFont::DemiBold) << centred << 120;
        QTest::newRow("line break")
            << "Prima riga\nseconda riga" << 13.5 << int(QFont::Normal) << left << 300;
    }

    void wrappedLikeALabel() {
        QFETCH(QString, text);
        QFETCH(double, pixelSize);
        QFETCH(int, weight);
        QFETCH(int, alignment);
        QFETCH(int, width);
        Pair pair(text, labelLike(pixelSize, QFont::Weight(weight), Qt::Alignment(alignment)));
        QVERIFY(pair.tone->hasHeightForWidth());
        QCOMPARE(pair.tone->heightForWidth(width), pair.label->heightForWidth(width));
        // Some room to spare shows the vertical placement too.
        pair.place(width, pair.label->heightForWidth(width) + 7);
        const QImage label = rendered(*pair.label);
        QVERIFY(label != QImage(label.size(), label.format()));
        QCOMPARE(rendered(*pair.tone), label);
    }

    // One line cut at the width given, as a label showing the elided text draws it, wherever
    // it is aligned and whether or not it may wrap; a new text is drawn, not the one before.
    void elidedLikeALabel_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<int>("alignment");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const int right = Qt::AlignRight | Qt::AlignVCenter;
        const int centred = Qt::AlignHCenter | Qt::AlignVCenter;
        QTest::newRow("fits") << 900 << false << false << left;
        QTest::newRow("cut") << 180 << true << false << left;
        QTest::newRow("fits, right") << 900 << false << false << right;
        QTest::newRow("cut, centred") << 180 << true << false << centred;
        QTest::newRow("one line of a wrapping text, fits") << 900 << false << true << centred;
        QTest::newRow("one line of a wrapping text, cut") << 180 << true << true << left;
    }

    void elidedLikeALabel() {
        QFETCH(int, width);
        QFETCH(bool, cut);
        QFETCH(bool, wraps);
        QFETCH(int, alignment);
        ToneTextOptions options = labelLike(14, QFont::Medium, Qt::Alignment(alignment));
        options.maxLines = 1;
        options.wrap = wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap;
        Pair pair(kLong, options);
        pair.label->setWordWrap(false);
        // The size hint is asked first, as a layout does, so the block laid out without a
        // limit is there to be shared.
        QVERIFY(pair.tone->sizeHint().width() > 0);
        for (const QString& text : {kLong, QStringLiteral("Fattura FV 2026/118 — ") + kLong}) {
            pair.tone->setText(text);
            const QString elided =
                QFontMetrics(pair.label->font()).elidedText(text, Qt::ElideRight, width);
            pair.label->setText(elided);
            pair.place(width, 32);
            QCOMPARE(pair.tone->shownLines(), QStringList{elided});
            QCOMPARE(elided.endsWith(QChar(0x2026)), cut);
            QVERIFY(!pair.tone->hasHeightForWidth());
            QCOMPARE(pair.tone->sizeHint().height(), pair.tone->heightForWidth(width));
            QCOMPARE(pair.tone->minimumSizeHint().width(), 0);
            QCOMPARE(rendered(*pair.tone), rendered(*pair.label));
        }
    }

    void wrappedLinesCutAfterTheLast() {
        VThemeScope scope(VTokens::light());
        auto* text = new ToneText(kLong, {.pixelSize = 14, .maxLines = 2, .lineHeight = 1.5});
        scope.setChild(text);
        text->resize(160, 100);
        const QStringList lines = text->shownLines();
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.last().endsWith(QChar(0x2026)));
        QVERIFY(kLong.startsWith(lines.first()));
        QCOMPARE(text->heightForWidth(160), 2 * 21);
        // Wide enough for all of it: one line, nothing cut.
        text->resize(2000, 100);
        QCOMPARE(text->shownLines(), QStringList{kLong});
        QCOMPARE(text->heightForWidth(2000), 21);
    }

    // The sign-in pages' boxes: exact pixel lines, the glyphs' ascent and descent scaled
    // into each; unwrapped, the text keeps its own width.
    void scaledLineBoxes() {
        VThemeScope scope(VTokens::light());
        auto* room = new QWidget;
        scope.setChild(room);
        const ToneTextOptions options{
            .pixelSize = 13, .lines = ToneLines::scaledAscent, .linePixels = 18};
        auto* wrapped = new ToneText(kLong, options, room);
        const QFontMetricsF metrics(wrapped->textFont());
        QCOMPARE(wrapped->firstBaseline(),
                 18 * metrics.ascent() / (metrics.ascent() + metrics.descent()));
        wrapped->resize(200, 10);
        const qsizetype lines = wrapped->shownLines().size();
        QVERIFY(lines > 2);
        QCOMPARE(wrapped->heightForWidth(200), int(18 * lines));

        ToneTextOptions single = options;
        single.wrap = QTextOption::NoWrap;
        auto* line = new ToneText(kLong, single, room);
        QVERIFY(!line->hasHeightForWidth());
        QCOMPARE(line->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
        QCOMPARE(line->sizeHint(), QSize(int(std::ceil(metrics.horizontalAdvance(kLong))), 18));
        QCOMPARE(line->minimumSizeHint(), line->sizeHint());
        line->resize(100, 18);
        QCOMPARE(line->shownLines(), QStringList{kLong});
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestToneText)
#include "tst_tone_text.moc"
