// The documents' shared pieces: images from bytes and data URLs, the company header's
// geometry, the signature boxes, the cell texts (wrapping, truncating, month labels), and the
// operator's signature found on the stand-in's Google Drive or OneDrive, looked up once per
// session and prepared for the box.

#include "core/jspdf.h"
#include "core/pdf_helpers.h"
#include "core/session_scoped.h"
#include "service_session.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QTest>

using namespace vellutara;
using test::runTask;

namespace {

// Millimetres. The header starts this far from the left and top edges when no margin is passed.
// The signature boxes keep the same 12.7 on both sides, so on a 210 mm wide page they share 210 -
// 25.4 = 184.6, or 92.3 apiece.
constexpr double kPageMargin = 12.7;

// Draws a plain one-colour picture and returns it as an encoded file, so the tests need no image
// files on disk.
QByteArray encoded(QSize size, const char* format = "PNG", QColor colour = QColor(30, 60, 200)) {
    // ARGB32 keeps the alpha channel, which googleSignaturePadded depends on when it passes a
    // transparent colour.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Builds an asset by hand, with scale 1 and yOffset 0 as for an unpadded signature. The drawing
// tests can then choose pixel sizes freely without running the loading task. The order of the
// values is the order of ImageAsset's fields.
ImageAsset asset(QSize size) {
    const QByteArray bytes = encoded(size);
    return ImageAsset{bytes, size.width(), size.height(), 1, 0, decodeOutsideImage(bytes)};
}

// Collects the drawing operations of one kind from the current page, in the order they were drawn.
// They are copies, so a result stays valid while the test goes on drawing; a caller that takes
// front() counts on at least one match.
template <class Op>
std::vector<Op> opsOf(const JsPdf& pdf) {
    std::vector<Op> found;
    for (const PdfOp& op : pdf.operations(pdf.currentPage())) {
        if (const auto* each = std::get_if<Op>(&op))
            found.push_back(*each);
    }
    return found;
}

// With details false the optional fields stay unset and the header has the name alone to write,
// which gives the shortest text block.
UserCompany company(bool details) {
    UserCompany company{.slug = QStringLiteral("edil"),
                        .name = QStringLiteral("Edil Ferri S.r.l.")};
    if (details) {
        company.piva = QStringLiteral("01234567890");
        company.sedeLegale = QStringLiteral("Via Roma 1, Bergamo");
        company.telefono = QStringLiteral("035 123456");
        company.email = QStringLiteral("info@edilferri.it");
    }
    return company;
}

// Compares millimetres with an absolute tolerance, because sums such as 12.7 + 54.72 + 2.5 are not
// exact in binary. Unlike the relative comparison QCOMPARE makes for doubles, it also works near
// zero.
bool fuzzyEqual(double a, double b) {
    return qAbs(a - b) < 1e-9;
}

}  // namespace

class TestPdfHelpers : public QObject {
    Q_OBJECT

    std::unique_ptr<test::ServiceSession> session_;

    // Returns a reference into the running service's data, so an assignment through it changes
    // what the service answers from then on.
    Json& store(const char* area) {
        return session_->service.service().store().area(QString::fromLatin1(area));
    }
    // The signed-in office user's (id 4) linked accounts.
    void linkGoogle(const Json& accounts) {
        store("connectors")["googleDrive"]["accounts"]["4"] = accounts;
    }
    // Makes one entry of a drive's flat list, where the tree exists through "parents" alone. Empty
    // bytes make a folder, so this helper cannot describe an empty file.
    static Json googleItem(const char* id, const char* name, const char* parent,
                           const QByteArray& bytes = {}) {
        Json item{{"id", id}, {"name", name}, {"parents", Json::array({parent})}};
        if (bytes.isEmpty()) {
            item["mimeType"] = "application/vnd.google-apps.folder";
        } else {
            // The same type is given to a JPEG's entry, so the tests tell the files apart by name
            // and id.
            item["mimeType"] = "image/png";
            item["contentBase64"] = bytes.toBase64().toStdString();
        }
        return item;
    }
    // The requests under the connectors, as "path?query".
    QStringList requests() const {
        // The prefix leaves out requests that are not about connectors. Lines hold the path alone;
        // a test that needs the query reads it from received().
        QStringList lines;
        for (const auto& request : session_->service.received()) {
            if (request.path.startsWith(QStringLiteral("/api/webchat/connectors/")))
                lines << request.path;
        }
        return lines;
    }
    // Runs the lookup as one document would. The received requests are cleared first, so
    // requests() afterwards shows what this call alone asked for. The lookup state comes from the
    // session's container and therefore lasts from one call to the next within a test.
    std::optional<ImageAsset> signature(std::optional<qint64> microsoftAccount = std::nullopt) {
        session_->service.clearReceived();
        return runTask(loadSignatureAsset(session_->client.get(),
                                          session_->container->read(signatureLookupProvider),
                                          microsoftAccount));
    }

private Q_SLOTS:
    // A new session means a new container, with no signature lookup kept in it. Both account lists
    // start empty, so a test sees just the accounts it links itself.
    void init() {
        session_ = std::make_unique<test::ServiceSession>();
        QVERIFY(session_->signIn());
        linkGoogle(Json::array());
        store("connectors")["microsoft365"]["accounts"]["4"] = Json::array();
    }
    // Qt Test calls this after a failed test too, so the service never outlives the test that used
    // it.
    void cleanup() { session_.reset(); }

    void imagesFromBytesAndDataUrls() {
        const QByteArray png = encoded(QSize(30, 20));
        const auto fromBytes = runTask(imageAssetFromBytes(png));
        QVERIFY(fromBytes);
        // The asset keeps the file as it came, not a re-encoded copy.
        QCOMPARE(fromBytes->bytes, png);
        QCOMPARE(fromBytes->width, 30);
        QCOMPARE(fromBytes->height, 20);
        QCOMPARE(fromBytes->ratio(), 1.5);
        // Decoded once, on the pool: the document draws that very picture.
        QCOMPARE(fromBytes->image.size(), QSize(30, 20));
        auto header = JsPdf::createNow();
        drawCompanyHeader(*header, company(false), fromBytes);
        // Copies of a QImage that share their pixels share the cacheKey, while a second decode
        // would get a new one. Equal keys therefore prove it is the same picture and not just an
        // equal one.
        QCOMPARE(opsOf<PdfImageOp>(*header).front().image.cacheKey(), fromBytes->image.cacheKey());
        QCOMPARE(fromBytes->scale, 1.0);
        QCOMPARE(fromBytes->yOffset, 0.0);
        // An asset without a picture must still give a usable ratio, since the drawing code
        // derives widths and heights from it.
        QCOMPARE(ImageAsset{}.ratio(), 1.0);

        // Sides of 7 and 9 would reveal a swapped width and height.
        const auto jpeg = runTask(imageAssetFromBytes(encoded(QSize(7, 9), "JPEG")));
        QVERIFY(jpeg && jpeg->width == 7 && jpeg->height == 9);
        QVERIFY(!runTask(imageAssetFromBytes(QByteArray("%PDF-1.4"))));
        QVERIFY(!runTask(imageAssetFromBytes(QByteArray())));

        const QString base64 = QString::fromLatin1(png.toBase64());
        const auto logo =
            runTask(imageAssetFromDataUrl(QStringLiteral("data:image/png;base64,") + base64));
        QVERIFY(logo && logo->width == 30 && logo->bytes == png);
        // One reason for refusal per entry: not a data URL, no base64 marker, no "data:" scheme,
        // characters outside the base64 alphabet, and valid base64 whose content is text rather
        // than an image.
        const QStringList refused{QStringLiteral("https://example.com/logo.png"),
                                  QStringLiteral("data:image/png,") + base64,
                                  QStringLiteral("image/png;base64,") + base64,
                                  QStringLiteral("data:image/png;base64,@@@@"),
                                  QStringLiteral("data:text/plain;base64,") +
                                      QString::fromLatin1(QByteArray("ciao").toBase64())};
        for (const QString& url : refused)
            QVERIFY2(!runTask(imageAssetFromDataUrl(url)), qPrintable(url.left(40)));
        QVERIFY(!runTask(imageAssetFromDataUrl(std::nullopt)));
    }

    void oversizedImageRefused() {
        // A PNG whose header claims 30 000 × 30 000 pixels, its checksum right: refused by the
        // allocation limit, never decoded.
        QByteArray bytes = encoded(QSize(4, 4));
        // A PNG opens with an 8-byte signature and the 4-byte length of its first chunk, so the
        // chunk's type starts at byte 12. The type's 4 bytes and the 13 of data make 17, and the
        // checksum follows at 12 + 17 = 29.
        QByteArray header = bytes.mid(12, 17);  // "IHDR" and its 13 bytes
        // Writes a number with its highest byte first, as PNG stores them: 30000 is 0x7530, so the
        // bytes are 00 00 75 30.
        const auto put32 = [](QByteArray& data, int at, quint32 value) {
            for (int i = 0; i < 4; ++i) data[at + i] = char((value >> (24 - 8 * i)) & 0xff);
        };
        // Within this slice the type takes bytes 0 to 3, the width 4 to 7 and the height 8 to 11.
        put32(header, 4, 30000);
        put32(header, 8, 30000);
        // The CRC-32 that PNG prescribes, computed bit by bit over the chunk's type and data but
        // not its length. It starts from all ones and is inverted when written.
        quint32 crc = 0xffffffff;
        for (const char c : header) {
            crc ^= quint8(c);
            // 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
            // polynomial is mixed in just for a set bit, without a branch.
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320 & (0 - (crc & 1)));
        }
        // Seventeen bytes replace seventeen, so the checksum and the chunks after it stay where
        // they were.
        bytes.replace(12, 17, header);
        put32(bytes, 29, ~crc);
        QBuffer buffer(&bytes);
        // Asking for the size reads the header without decoding the pixels. It shows that the
        // forged header is accepted, so the refusal below does not come from a broken checksum.
        QImageReader probe(&buffer);
        QCOMPARE(probe.size(), QSize(30000, 30000));  // the header reads as it claims

        // At 4 bytes a pixel the decoded picture would take 30000 × 30000 × 4 bytes, or 3.6 GB.
        QVERIFY(!runTask(imageAssetFromBytes(bytes)));
    }

    // The logo fits a space of 54.72 × 31.68 mm and keeps its ratio. At ratio 2 the full width
    // gives 54.72 / 2 = 27.36 of height, which fits. At ratio 1 the height would be 54.72, so the
    // height is held at 31.68 and the width follows from it; at ratio 0.5 that is 15.84.
    void headerWithLogo_data() {
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::newRow("ratio 2: full width") << QSize(200, 100) << 54.72 << 27.36;
        QTest::newRow("ratio 1: full height") << QSize(100, 100) << 31.68 << 31.68;
        QTest::newRow("ratio 0.5") << QSize(50, 100) << 15.84 << 31.68;
    }
    void headerWithLogo() {
        QFETCH(QSize, pixels);
        QFETCH(double, width);
        QFETCH(double, height);
        auto pdf = JsPdf::createNow();
        const double bottom = drawCompanyHeader(*pdf, company(false), asset(pixels));
        // No details: a 5 mm text block centred beside the logo.
        const auto images = opsOf<PdfImageOp>(*pdf);
        QCOMPARE(images.size(), std::size_t(1));
        QVERIFY(fuzzyEqual(images[0].box.width(), width));
        QVERIFY(fuzzyEqual(images[0].box.height(), height));
        QCOMPARE(images[0].box.topLeft(), QPointF(kPageMargin, kPageMargin));
        // The logo is taller than the text here, so it sets the height, and 10 mm are left below
        // it. For ratio 2 that gives 12.7 + 27.36 + 10 = 50.06.
        QVERIFY(fuzzyEqual(bottom, kPageMargin + height + 10));

        const auto rules = opsOf<PdfLineOp>(*pdf);
        QCOMPARE(rules.size(), std::size_t(1));
        // The rule stands halfway across the 5 mm gap between logo and text, and is as tall as the
        // logo.
        QVERIFY(fuzzyEqual(rules[0].from.x(), kPageMargin + width + 2.5));
        QCOMPARE(rules[0].from.y(), kPageMargin);
        QVERIFY(fuzzyEqual(rules[0].to.y(), kPageMargin + height));
        QCOMPARE(rules[0].color, QColor(180, 180, 180));
        QCOMPARE(rules[0].lineWidth, 0.2);

        const auto texts = opsOf<PdfTextOp>(*pdf);
        QCOMPARE(texts.size(), std::size_t(1));
        QCOMPARE(texts[0].text, QStringLiteral("Edil Ferri S.r.l."));
        QCOMPARE(texts[0].style, QStringLiteral("bold"));
        QCOMPARE(texts[0].fontSize, 11.0);
        QVERIFY(fuzzyEqual(texts[0].x, kPageMargin + width + 5));
        // Half of what the logo leaves free goes above the text block, and the name's baseline
        // lies 4 mm into it. For ratio 2: 12.7 + (27.36 - 5) / 2 + 4 = 27.88.
        QVERIFY(fuzzyEqual(texts[0].y, kPageMargin + (height - 5) / 2 + 4));

        // The draw colour is black again for what follows.
        pdf->line(0, 0, 1, 1);
        QCOMPARE(opsOf<PdfLineOp>(*pdf).back().color, QColor(Qt::black));
    }

    void headerDetails() {
        auto pdf = JsPdf::createNow();
        UserCompany full = company(true);
        const double bottom = drawCompanyHeader(*pdf, full, std::nullopt);
        // The name takes 5 mm and the four details 4 mm apiece, 21 in all, plus the 10 mm below.
        QVERIFY(fuzzyEqual(bottom, kPageMargin + 31));
        // The rule separates logo from text, so without a logo there is neither, and the lines
        // start at the margin itself.
        QVERIFY(opsOf<PdfImageOp>(*pdf).empty() && opsOf<PdfLineOp>(*pdf).empty());
        const auto texts = opsOf<PdfTextOp>(*pdf);
        const QStringList lines{
            QStringLiteral("Edil Ferri S.r.l."), QStringLiteral("P.IVA 01234567890"),
            QStringLiteral("Sede legale: Via Roma 1, Bergamo"), QStringLiteral("Tel. 035 123456"),
            QStringLiteral("Email: info@edilferri.it")};
        QCOMPARE(texts.size(), std::size_t(lines.size()));
        // Millimetres below the top margin. The first detail comes 5 mm after the name and the
        // others follow at steps of 4.
        const double baselines[] = {4, 9, 13, 17, 21};
        for (std::size_t i = 0; i < texts.size(); ++i) {
            QCOMPARE(texts[i].text, lines[qsizetype(i)]);
            QCOMPARE(texts[i].x, kPageMargin);
            QVERIFY(fuzzyEqual(texts[i].y, kPageMargin + baselines[i]));
            QCOMPARE(texts[i].fontSize, i == 0 ? 11.0 : 8.5);
        }
        // The header leaves its last font set, so whatever is drawn next has to choose its own, as
        // sampleDocument does for its title.
        QCOMPARE(pdf->font(), QStringLiteral("normal"));
        QCOMPARE(pdf->fontSize(), 8.5);

        // Empty details count as absent; with a custom margin everything moves with it.
        full.piva = QString();
        // The two ways of having no value are both covered: piva is set but empty, telefono is not
        // set at all.
        full.telefono.reset();
        auto second = JsPdf::createNow();
        // The name's 5 mm and two remaining details of 4 make 13, between the margin of 9 and the
        // 10 mm below. The lines close up, leaving no gap for the missing ones.
        QVERIFY(fuzzyEqual(drawCompanyHeader(*second, full, std::nullopt, 9), 9 + 13 + 10));
        QCOMPARE(opsOf<PdfTextOp>(*second).size(), std::size_t(3));
        QCOMPARE(opsOf<PdfTextOp>(*second)[1].text,
                 QStringLiteral("Sede legale: Via Roma 1, Bergamo"));
    }

    void signatureBoxes() {
        auto pdf = JsPdf::createNow();
        // 300 × 100 pixels at scale 1: 14.1 mm tall, 42.3 mm wide, centred in the left box.
        drawSignatureBoxes(*pdf, asset(QSize(300, 100)), 250);
        const double box = 92.3;
        const auto& ops = pdf->operations(0);
        // Operations are painted in order, so the image has to come first for the outline and the
        // label to stay visible over it.
        QVERIFY(std::holds_alternative<PdfImageOp>(ops.front()));  // under the outlines
        const auto image = opsOf<PdfImageOp>(*pdf).front().box;
        QVERIFY(fuzzyEqual(image.height(), 14.1) && fuzzyEqual(image.width(), 42.3));
        // 12.7 + (92.3 - 42.3) / 2 = 37.7 mm from the page's left edge.
        QVERIFY(fuzzyEqual(image.left(), 12.7 + (box - 42.3) / 2));
        // With yOffset 0 the signature rests on the box's lower edge, 250 + 15.
        QVERIFY(fuzzyEqual(image.bottom(), 265));

        const auto rects = opsOf<PdfRectOp>(*pdf);
        QCOMPARE(rects.size(), std::size_t(2));
        QVERIFY(fuzzyEqual(rects[0].box.width(), box) && fuzzyEqual(rects[1].box.width(), box));
        QCOMPARE(rects[0].box.topLeft(), QPointF(12.7, 250));
        // The boxes touch: the second starts at 105 mm, exactly where the first ends.
        QVERIFY(fuzzyEqual(rects[1].box.left(), 12.7 + box));
        for (const auto& rect : rects) {
            QVERIFY(rect.stroke && !rect.fill);
            QCOMPARE(rect.box.height(), 15.0);
            QCOMPARE(rect.lineWidth, 0.3);
            QCOMPARE(rect.strokeColor, QColor(Qt::black));
        }
        const auto labels = opsOf<PdfTextOp>(*pdf);
        QCOMPARE(labels.size(), std::size_t(2));
        QCOMPARE(labels[0].text, QStringLiteral("FIRMA OPERATORE"));
        QCOMPARE(QPointF(labels[0].x, labels[0].y), QPointF(14.7, 253.3));
        QCOMPARE(labels[1].text, QStringLiteral("FIRMA CLIENTE"));
        QVERIFY(fuzzyEqual(labels[1].x, 12.7 + box + 2));
        QCOMPARE(labels[1].style, QStringLiteral("bold"));
        QCOMPARE(labels[1].fontSize, 8.0);

        // A padded signature, wider than the box: the box's width, its bottom 3.5 mm lower.
        auto wide = JsPdf::createNow();
        ImageAsset padded = asset(QSize(1000, 100));
        // The scale and offset that googleSignaturePadded expects on a padded signature.
        padded.scale = 1.32;
        padded.yOffset = 3.5;
        drawSignatureBoxes(*wide, padded, 100);
        const auto clamped = opsOf<PdfImageOp>(*wide).front().box;
        // Scaled, the signature would be 14.1 × 1.32 = 18.612 mm tall and, at ratio 10, 186.12 mm
        // wide. The width is held at the box's 92.3 and the height follows as 9.23, so the picture
        // is not distorted.
        QVERIFY(fuzzyEqual(clamped.width(), box) && fuzzyEqual(clamped.height(), box / 10));
        // The bottom is 100 + 15 + 3.5 = 118.5, below the outline. The offset is applied in full
        // even when the width had to be limited.
        QVERIFY(fuzzyEqual(clamped.left(), 12.7) && fuzzyEqual(clamped.bottom(), 118.5));

        // Without a signature the boxes stand empty; landscape boxes share the wider page.
        auto landscape = JsPdf::createNow(true);
        drawSignatureBoxes(*landscape, std::nullopt, 100);
        QVERIFY(opsOf<PdfImageOp>(*landscape).empty());
        // (297 - 25.4) / 2 = 135.8 mm for each box.
        QVERIFY(fuzzyEqual(opsOf<PdfRectOp>(*landscape).front().box.width(), (297 - 25.4) / 2));
    }

    void wrapAtSpaces_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("maxWidth");
        QTest::addColumn<QStringList>("lines");
        // Empty text gives one empty line rather than an empty list, so a caller can count on a
        // first line.
        QTest::newRow("empty") << "" << 40.0 << QStringList{""};
        QTest::newRow("spaces only") << "    " << 40.0 << QStringList{""};
        QTest::newRow("runs of spaces count as one")
            << "  Via    Roma  " << 40.0 << QStringList{"Via Roma"};
        QTest::newRow("greedy") << "Rifacimento del tetto con coppi" << 25.0
                                << QStringList{"Rifacimento del", "tetto con coppi"};
        // A word wider than the limit gets a line of its own and sticks out, because words are not
        // split.
        QTest::newRow("long word whole") << "a precipitevolissimevolmente" << 10.0
                                         << QStringList{"a", "precipitevolissimevolmente"};
        // Only spaces separate words, so a line break passes through inside its word.
        QTest::newRow("line break is a character") << "uno\ndue" << 40.0 << QStringList{"uno\ndue"};
    }
    void wrapAtSpaces() {
        QFETCH(QString, text);
        QFETCH(double, maxWidth);
        QFETCH(QStringList, lines);
        auto pdf = JsPdf::createNow();
        // Widths are measured with the document's current font, so the size must be set before
        // wrapping. Another size would move the breaks the rows expect.
        pdf->setFontSize(10);
        // The test function has the same name and hides the helper inside the class, hence the
        // namespace in front.
        QCOMPARE(vellutara::wrapAtSpaces(*pdf, text, maxWidth), lines);
    }

    void truncateToWidth() {
        auto pdf = JsPdf::createNow();
        pdf->setFontSize(9);
        const QString fits = QStringLiteral("Rossi Costruzioni");
        // A text exactly as wide as the limit counts as fitting and comes back without an
        // ellipsis.
        QCOMPARE(vellutara::truncateToWidth(*pdf, fits, pdf->getTextWidth(fits)), fits);
        QCOMPARE(vellutara::truncateToWidth(*pdf, QString(), 0), QString());
        // However narrow the limit, one character stays before the ellipsis, so this result is
        // wider than the 0.5 mm asked for.
        QCOMPARE(vellutara::truncateToWidth(*pdf, QString(200, QLatin1Char('W')), 0.5),
                 QStringLiteral("W…"));

        // The longest start that fits with the ellipsis, and not one character more.
        const QString name = QStringLiteral("Impresa Edile Fratelli Bianchi & Figli S.n.c.");
        for (const double width : {10.0, 23.4, 40.0, 55.5}) {
            const QString cut = vellutara::truncateToWidth(*pdf, name, width);
            QVERIFY(cut.endsWith(QStringLiteral("…")));
            // The ellipsis is a single QChar, so taking one off leaves the part of the name that
            // was kept.
            const QString kept = cut.chopped(1);
            QVERIFY(name.startsWith(kept));
            QVERIFY(pdf->getTextWidth(cut) <= width);
            // One more character of the name would pass the limit, so no longer cut was possible.
            QVERIFY(pdf->getTextWidth(name.left(kept.size() + 1) + QStringLiteral("…")) > width);
        }

        // A character outside the basic plane is dropped whole, never cut in two.
        const QString emoji = QStringLiteral("Cantiere 🏗🏗🏗🏗🏗🏗🏗🏗");
        // Small steps make the cut fall at many places among the symbols. The loop stops short of
        // the full width, so the text is shortened at every step.
        for (double width = 10; width < pdf->getTextWidth(emoji); width += 0.7) {
            const QString cut = vellutara::truncateToWidth(*pdf, emoji, width);
            // A kept part ending in a high surrogate would mean that a pair was split.
            QVERIFY2(!cut.chopped(1).back().isHighSurrogate(), qPrintable(cut));
        }
    }

    void monthLabels() {
        QCOMPARE(meseLabelFromDate(QDate(2026, 1, 1)), QStringLiteral("Gennaio 2026"));
        // The first and the last day of a month give the same label, as the day plays no part in
        // it.
        QCOMPARE(meseLabelFromDate(QDate(2026, 1, 31)), QStringLiteral("Gennaio 2026"));
        QCOMPARE(meseLabelFromDate(QDate(2025, 3, 15)), QStringLiteral("Marzo 2025"));
        QCOMPARE(meseLabelFromDate(QDate(2025, 12, 1)), QStringLiteral("Dicembre 2025"));
        QCOMPARE(capitalize(QString()), QString());
        // Only the first letter changes, accented ones included; the capitals further on stay as
        // written.
        QCOMPARE(capitalize(QStringLiteral("àrea DI lavoro")), QStringLiteral("Àrea DI lavoro"));
    }

    void sampleDocument() {
        // A form's top and foot on a real page, read back from the file; saved for a look when
        // VELLUTARA_SHOTS names a folder.
        auto pdf = JsPdf::createNow();
        const double top = drawCompanyHeader(*pdf, company(true), asset(QSize(240, 100)));
        pdf->setFont(QStringLiteral("bold"));
        pdf->setFontSize(13);
        pdf->text(QStringLiteral("MODULO ORE"), pdf->pageWidth() / 2, top, TextAlign::center);
        pdf->setFont(QStringLiteral("normal"));
        pdf->setFontSize(9);
        const QString note = QStringLiteral(
            "Rifacimento della copertura con coppi di recupero, posa della guaina "
            "impermeabilizzante e sostituzione delle lattonerie in rame del fronte sud");
        // Wrapped and truncated versions of the same note, at the same width, are drawn one above
        // the other for comparison by eye.
        pdf->text(vellutara::wrapAtSpaces(*pdf, note, 60), 14.7, top + 12);
        pdf->text(vellutara::truncateToWidth(*pdf, note, 60), 14.7, top + 40);
        ImageAsset signature = asset(QSize(600, 200));
        signature.scale = 1.32;
        signature.yOffset = 3.5;
        drawSignatureBoxes(*pdf, signature, 250);
        const QByteArray bytes = runTask(pdf->output());

        // Declared before the document so that it is destroyed after it, since load() takes the
        // device by pointer and reads from it.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        QCOMPARE(document.pageCount(), 1);
        const QString text = document.getAllText(0).text();
        // The ellipsis comes from the truncated note. Finding it in the extracted text shows that
        // a character outside ASCII survives the way into the file and back.
        for (const char* expected : {"Edil Ferri S.r.l.", "Sede legale: Via Roma 1, Bergamo",
                                     "MODULO ORE", "FIRMA OPERATORE", "FIRMA CLIENTE", "…"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);

        // Without the variable nothing is written to disk.
        const QString shots = qEnvironmentVariable("VELLUTARA_SHOTS");
        if (!shots.isEmpty()) {
            QDir().mkpath(shots);
            QFile file(QDir(shots).filePath(QStringLiteral("pdf_helpers_form.pdf")));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        }
    }

    void noSignatureAnywhere() {
        // The first document asks for the Google accounts once; later ones ask nothing.
        QVERIFY(!signature());
        QCOMPARE(requests(), QStringList{"/api/webchat/connectors/google-drive/accounts"});
        QVERIFY(!signature());
        // That nothing was found is kept as well, not just a signature that was.
        QCOMPARE(requests(), QStringList());
    }

    void googleSignaturePadded() {
        // Folders written in other cases; the preferred name wins over an earlier ".jpg".
        linkGoogle(
            Json::array({{{"id", 20}, {"status", "scaduto"}}, {{"id", 21}, {"status", "attivo"}}}));
        // Fully transparent black: if the alpha were simply dropped on the way to JPEG, the
        // picture would turn out black.
        const QByteArray original = encoded(QSize(2000, 500), "PNG", QColor(0, 0, 0, 0));
        store("google_drive")["drives"]["21"] =
            Json::array({googleItem("gOrt", "ortaluce", "root"),
                         googleItem("gFirma", "Firma Email Outlook", "gOrt"),
                         googleItem("gJpg", "vecchia firma digitale.jpg", "gFirma",
                                    encoded(QSize(10, 10), "JPEG")),
                         googleItem("gPng", "FIRMA-Originale-Digitale.PNG", "gFirma", original)});

        // A Microsoft 365 account is passed too, yet the requests below hold none for it: a
        // signature on Google Drive comes first.
        const auto padded = signature(3);
        QVERIFY(padded);
        // 2000 × 500 scaled to 1400 × 350, then 44 % more width and 5 % more height.
        QCOMPARE(padded->width, 2016);
        QCOMPARE(padded->height, 368);
        QCOMPARE(padded->scale, 1.32);
        QCOMPARE(padded->yOffset, 3.5);
        QVERIFY(padded->bytes.startsWith("\xff\xd8"));  // JPEG
        QImage decoded = QImage::fromData(padded->bytes);
        QCOMPARE(decoded.size(), QSize(2016, 368));
        QCOMPARE(qGray(decoded.pixel(300, 184)), 255);  // the transparent signature on white
        const QString drive = QStringLiteral("/api/webchat/connectors/google-drive/21/drive");
        // The expired account 20 is never asked. The drive of account 21 is listed three times,
        // once for each folder on the way and once for the files, and then one file is downloaded.
        QCOMPARE(requests(), (QStringList{"/api/webchat/connectors/google-drive/accounts", drive,
                                          drive, drive, drive + "/download"}));
        // The ".jpg" stands earlier in the list, so the id shows that the name decided and not the
        // position.
        QCOMPARE(session_->service.received().last().query, QStringLiteral("fileId=gPng"));

        // Found once for the session: the next document downloads it and nothing else.
        QVERIFY(signature());
        QCOMPARE(requests(), QStringList{drive + "/download"});

        // A change of user or company resets the session's data: the next document looks
        // again, and sees what this company's drive holds.
        store("google_drive")["drives"]["21"] = Json::array();
        // Without this the lookup would still hold the file found before and would not list the
        // drive again.
        session_->container->resetTagged(kSessionScoped);
        QVERIFY(!signature());
        // One listing is enough here: the first folder is missing, so the search ends there.
        QCOMPARE(requests(), (QStringList{"/api/webchat/connectors/google-drive/accounts", drive}));
    }

    void oneDriveSignatureCut() {
        // No Google signature: the OneDrive file, read anew for every document, its middle band.
        QImage picture(QSize(300, 200), QImage::Format_RGB32);
        picture.fill(Qt::white);
        for (int y = 0; y < 200; ++y) picture.setPixel(150, y, qRgb(0, 0, 0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        // Here folders hold their entries in "children", whereas the Google list is flat and
        // points to parents.
        store("onedrive")["drives"]["5"] = Json::array(
            {{{"id", "d1"},
              {"name", "DOCUMENTI"},
              {"children", Json::array({{{"id", "f1"},
                                         {"name", "FIRMA DIGITALE.png"},
                                         {"file", {{"mimeType", "image/png"}}},
                                         {"contentBase64", bytes.toBase64().toStdString()}}})}}});
        store("connectors")["microsoft365"]["accounts"]["4"] =
            Json::array({{{"id", 5}, {"status", "attivo"}}});

        QVERIFY(!signature());  // no Microsoft 365 account given
        // Two documents in a row, because signature() clears the requests each time: the download
        // must show up in both rounds.
        for (int document = 0; document < 2; ++document) {
            const auto cut = signature(5);
            QVERIFY(cut);
            // The width stays and 140 of the 200 rows remain, 70 %.
            QCOMPARE(QSize(cut->width, cut->height), QSize(300, 140));
            // This signature is cut and not padded, so it is drawn at its plain size, resting on
            // the box's edge.
            QCOMPARE(cut->scale, 1.0);
            QCOMPARE(cut->yOffset, 0.0);
            QVERIFY(cut->bytes.startsWith("\xff\xd8"));
            QVERIFY(requests().contains(
                QStringLiteral("/api/webchat/connectors/microsoft365/5/onedrive/download")));
        }
        // Folder and file name are joined into one path, then encoded as a query value: the slash
        // becomes %2F and the space %20.
        QCOMPARE(session_->service.received().last().query,
                 QStringLiteral("path=DOCUMENTI%2FFIRMA%20DIGITALE.png"));

        // An account whose drive has no such file gives none.
        QVERIFY(!signature(6));
    }

    void failedLookupTriesAgain() {
        linkGoogle(Json::array({{{"id", 21}, {"status", "attivo"}}}));
        // The call after the failed one gets through to the drive, so this rule answers a single
        // request.
        session_->service.addRule(service::ControlRule{
            .path = "/api/webchat/connectors/google-drive/accounts", .status = 500});
        QVERIFY(!signature());
        // Nothing was kept: the next document asks again (and finds no folder, which is kept).
        QVERIFY(!signature());
        QCOMPARE(requests().first(),
                 QStringLiteral("/api/webchat/connectors/google-drive/accounts"));
        // The accounts, then one listing of account 21's drive, which holds nothing.
        QCOMPARE(requests().size(), 2);
        QVERIFY(!signature());
        QCOMPARE(requests(), QStringList());
    }
};

// The moc file is included below because a class with Q_OBJECT is defined in this source file and
// not in a header.
VELLUTARA_TEST_MAIN(TestPdfHelpers)
#include "tst_pdf_helpers.moc"
