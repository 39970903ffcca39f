/*
 * Builds PDF documents, by hand or with real writers, and checks the verdict of PdfStructure on
 * each. One table holds documents that must pass, and for these the library's own page count is
 * compared too. The other holds looping or too deep page trees and streams that unpack to too
 * much, each with the message expected. The helpers store the same few objects in different ways,
 * as an object stream, behind a broken table or in an appended update, so a fault has to be found
 * however the file holds it.
 */
#include "core/jspdf.h"
#include "hostile_pdfs.h"
#include "plugins/pdf_structure.h"
#include "sample_pdf.h"
#include "suite_main.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QTest>

using namespace vellutara;
using host::PdfStructure;
namespace hostile = test::hostile_pdf;

namespace {

// zlib's own format, as a PDF's FlateDecode holds it: qCompress's bytes after its length.
QByteArray deflated(const QByteArray& bytes) {
    return qCompress(bytes, 9).mid(4);
}

// Returns the object's body alone; the caller puts `obj` and `endobj` around it. /Length counts
// the packed bytes, without the line break before `endstream`, so it is known only after packing.
QByteArray flateStream(const QByteArray& dictionary, const QByteArray& bytes) {
    const QByteArray packed = deflated(bytes);
    return "<< " + dictionary + " /Length " + QByteArray::number(packed.size()) +
           " /Filter /FlateDecode >>\nstream\n" + packed + "\nendstream";
}

// A PDF 1.5 file whose objects 1 to `kept.size()` live in one object stream (object
// `kept.size() + 1`), found through a cross-reference stream (the object after it).
QByteArray compressedObjects(const QList<QByteArray>& kept) {
    // An object stream opens with pairs of object number and offset, the offsets counted from
    // /First, which is the length of this header. For two bodies of 10 bytes the pairs are `1 0 2
    // 11`, since a line break follows each body.
    QByteArray header;
    QByteArray bodies;
    for (qsizetype i = 0; i < kept.size(); ++i) {
        header += QByteArray::number(i + 1) + ' ' + QByteArray::number(bodies.size()) + ' ';
        bodies += kept[i] + '\n';
    }
    const int streamNumber = int(kept.size()) + 1;
    const int xrefNumber = streamNumber + 1;
    QByteArray pdf = "%PDF-1.5\n";
    const qsizetype streamAt = pdf.size();
    pdf += QByteArray::number(streamNumber) + " 0 obj\n" +
           flateStream("/Type /ObjStm /N " + QByteArray::number(kept.size()) + " /First " +
                           QByteArray::number(header.size()),
                       header + bodies) +
           "\nendobj\n";
    const qsizetype xrefAt = pdf.size();
    // Rows of /W [1 4 2]: the kind, then offset or holding stream, then generation or index.
    QByteArray rows;
    // Appends one row of 1 + 4 + 2 bytes, high byte first as the format requires. For example,
    // row(1, 300, 0) gives 01 00 00 01 2C 00 00.
    const auto row = [&rows](int kind, quint32 field, quint16 index) {
        rows += char(kind);
        for (int shift = 24; shift >= 0; shift -= 8) rows += char(field >> shift);
        rows += char(index >> 8);
        rows += char(index);
    };
    // A row's position is its object number: 0 heads the free list, the kept objects follow as
    // kind 2, then the object stream and this table as kind 1 with their byte offsets. Three kept
    // objects make six rows, which matches /Size, here xrefNumber + 1 = 6.
    row(0, 0, 0xFFFF);
    for (qsizetype i = 0; i < kept.size(); ++i) row(2, quint32(streamNumber), quint16(i));
    row(1, quint32(streamAt), 0);
    row(1, quint32(xrefAt), 0);
    // This stream's dictionary also serves as the trailer. It names object 1 as the root, so the
    // first kept object must be the catalog.
    pdf += QByteArray::number(xrefNumber) + " 0 obj\n" +
           flateStream("/Type /XRef /Size " + QByteArray::number(xrefNumber + 1) +
                           " /W [1 4 2] /Root 1 0 R",
                       rows) +
           "\nendobj\nstartxref\n" + QByteArray::number(xrefAt) + "\n%%EOF\n";
    return pdf;
}

// The same objects, with every offset of the cross-reference table pointing nowhere: the
// library rebuilds the table from the objects themselves.
QByteArray withBrokenXref(const QByteArray& pdf) {
    QByteArray broken = pdf;
    // The leading line break keeps this from matching inside `startxref`. Searching from the table
    // on leaves the objects' own bytes alone.
    const qsizetype table = broken.indexOf("\nxref\n");
    for (qsizetype at = broken.indexOf(" 00000 n", table); at >= 0;
         at = broken.indexOf(" 00000 n", at + 1))
        broken.replace(at - 10, 10, "0000000003");
    return broken;
}

// An update appended to `pdf`: object `number` written again as `body`, with a table of its
// own that points back to the first.
QByteArray withUpdate(const QByteArray& pdf, int number, const QByteArray& body, int size) {
    const qsizetype previous = pdf.mid(pdf.lastIndexOf("startxref") + 9).trimmed().toLongLong();
    QByteArray updated = pdf;
    const qsizetype at = updated.size();
    updated += QByteArray::number(number) + " 0 obj\n" + body + "\nendobj\n";
    const qsizetype xref = updated.size();
    // A table section for one object, `number 1`. Its entry must be exactly 20 bytes, hence the
    // ten padded digits and the blank before the line break. `size` is one more than the highest
    // object number, so 5 for a file of four objects.
    updated += "xref\n" + QByteArray::number(number) + " 1\n" +
               QByteArray::number(at).rightJustified(10, '0') + " 00000 n \ntrailer\n<< /Size " +
               QByteArray::number(size) + " /Root 1 0 R /Prev " + QByteArray::number(previous) +
               " >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return updated;
}

const QByteArray kOnePageTree = "<< /Type /Pages /Kids [3 0 R] /Count 1 >>";

// One page drawing `contents` (an object or an array), its other objects from 4 on.
QByteArray pageWith(const QByteArray& pageExtra, const QList<QByteArray>& objects) {
    QList<QByteArray> all{
        hostile::kCatalog, kOnePageTree,
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] " + pageExtra + " >>"};
    all += objects;
    return hostile::ofObjects(all);
}

QByteArray writerPdf(int pages, bool withPicture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    QPainter painter(&writer);
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(30, 120, 90));
    for (int page = 0; page < pages; ++page) {
        // The writer already starts on a first page, so a new one is asked for only from the
        // second on and the count comes out exact.
        if (page > 0)
            writer.newPage();
        painter.drawText(200, 300, QStringLiteral("Computo metrico, pagina %1").arg(page + 1));
        painter.drawRect(200, 400, 3000, 1200);
        if (withPicture)
            painter.drawImage(QRect(200, 1800, 1200, 900), picture);
    }
    // Ending the painter finishes the document; until then `bytes` lacks its closing part.
    painter.end();
    return bytes;
}

// Gives two pages, the one the document starts with and the one from addPage, as its row in the
// table expects.
QByteArray jsPdfDocument() {
    std::unique_ptr<JsPdf> pdf = JsPdf::createNow();
    pdf->text(QStringLiteral("Preventivo n. 12/2026"), 20, 20);
    pdf->rect(20, 30, 170, 40);
    pdf->line(20, 80, 190, 80);
    pdf->text(1234.5, 190, 90, TextAlign::right);
    pdf->addPage();
    pdf->text(QStringList{QStringLiteral("Condizioni"), QStringLiteral("Firma")}, 20, 20);
    return pdf->outputNow();
}

// How many pages the library finds in a document known to be safe for it.
int libraryPages(const QByteArray& pdf) {
    // QBuffer takes a pointer to a byte array it may change, and `pdf` is const. The document is
    // declared last so that it goes first, while the buffer it reads from still exists. A document
    // that fails to load has 0 pages, so a row that expects more fails.
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    return document.pageCount();
}

}  // namespace

class TestPdfStructure : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void documentsTheLibraryReadsPass_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<int>("pages");
        QTest::newRow("written by Qt, with pictures") << writerPdf(3, true) << 3;
        QTest::newRow("written by Qt, 300 pages") << writerPdf(300, false) << 300;
        QTest::newRow("the App's own quote") << jsPdfDocument() << 2;
        QTest::newRow("no pages") << test::pdfWithoutPages() << 0;
        QTest::newRow("objects in an object stream")
            << compressedObjects({hostile::kCatalog, kOnePageTree, hostile::kPage}) << 1;
        QTest::newRow("cross-reference broken") << withBrokenXref(pageWith({}, {})) << 1;
        // Object 4 is a page that no list of kids names yet. The update replaces object 2 with a
        // list of both, so a look at the old object 2 would miss the second page.
        const QByteArray two = hostile::ofObjects(
            {hostile::kCatalog, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>", hostile::kPage,
             "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>"});
        QTest::newRow("updated to two pages")
            << withUpdate(two, 2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", 5) << 2;
        // The deepest tree that passes; the other table refuses 257.
        QTest::newRow("tree 256 deep") << hostile::deepTree(256) << 1;
        QTest::newRow("16 MB of drawing") << hostile::pageUnpackingTo(16 << 20) << 1;
        for (const auto& [name, cipher] : hostile::kCiphers) {
            QTest::addRow("16 MB of drawing, encrypted with %s, no password", name)
                << hostile::encryptedPageUnpackingTo(16 << 20, {}, cipher) << 1;
        }
        // Counted once: twice, its 20 MB would be over the bound.
        QTest::newRow("a form drawn twice")
            << pageWith("/Contents 4 0 R /Resources << /XObject << /A 5 0 R /B 5 0 R >> >>",
                        {flateStream({}, "/A Do /B Do"),
                         flateStream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                     QByteArray(20 << 20, ' '))})
            << 1;
    }

    // Documents as they come from writers, the App and the library's own repairs: none is
    // refused, and the library reads each (it is a real document).
    void documentsTheLibraryReadsPass() {
        QFETCH(QByteArray, pdf);
        QFETCH(int, pages);
        const PdfStructure structure(pdf);
        QCOMPARE(structure.documentFault(), std::nullopt);
        for (int page = 0; page < pages; ++page)
            QCOMPARE(structure.pageFault(page, pages), std::nullopt);
        // QCOMPARE returns from the case when it fails, so the library only gets a document in
        // which the checks above found no fault.
        QCOMPARE(libraryPages(pdf), pages);
    }

    void documentsTheLibraryCannotTakeAreRefused_data() {
        QTest::addColumn<QByteArray>("pdf");
        QTest::addColumn<QString>("says");
        const QString loop = PdfStructure::loopMessage();
        const QString deep = PdfStructure::depthMessage();
        const QString page = PdfStructure::pageMessage(0);
        QTest::newRow("root is its own kid") << hostile::selfChild() << loop;
        QTest::newRow("two nodes each other's kid") << hostile::mutualKids() << loop;
        QTest::newRow("257 deep") << hostile::deepTree(257) << deep;
        QTest::newRow("1025 deep") << hostile::deepTree(1025) << deep;
        // Object 2 lists itself, which shows only once the object stream is unpacked.
        QTest::newRow("loop in an object stream")
            << compressedObjects({hostile::kCatalog, "<< /Type /Pages /Kids [2 0 R] >>"}) << loop;
        QTest::newRow("loop behind a broken cross-reference")
            << withBrokenXref(hostile::mutualKids()) << loop;
        // Object 4 is written again with the root, object 2, as its kid. The loop exists only in
        // the newer version, so the last one written has to count.
        QTest::newRow("loop added by an update")
            << withUpdate(hostile::deepTree(3), 4, "<< /Type /Pages /Kids [2 0 R] >>", 6) << loop;
        // `#69` is a PDF name's escape for `i`, so this key is /Kids.
        QTest::newRow("loop under an escaped name")
            << hostile::ofObjects({hostile::kCatalog, "<< /Type /Pages /K#69ds [2 0 R] >>"})
            << loop;
        // Taking the `9 0 obj` in the string for a real header would split object 2 before its
        // /Kids and hide the loop.
        QTest::newRow("loop after an object header written in a string")
            << hostile::ofObjects(
                   {hostile::kCatalog, "<< /Type /Pages /T (x 9 0 obj) /Kids [2 0 R] >>"})
            << loop;
        // The middle kid has no object number of its own, so the way round is object 2, the
        // dictionary in place, then object 2 again.
        QTest::newRow("loop through a kid written in place")
            << hostile::ofObjects(
                   {hostile::kCatalog, "<< /Type /Pages /Kids [<< /Kids [2 0 R] >>] >>"})
            << loop;
        // The blanks after the page pack to very little, but reading any object of the stream
        // means unpacking them.
        QTest::newRow("object stream of 40 MB")
            << compressedObjects(
                   {hostile::kCatalog, kOnePageTree, hostile::kPage + QByteArray(40 << 20, ' ')})
            << PdfStructure::objectStreamMessage();

        QTest::newRow("1 GB of drawing") << hostile::pageUnpackingTo(qint64(1) << 30) << page;
        // The library decrypts it with the empty password before it unpacks it.
        for (const auto& [name, cipher] : hostile::kCiphers) {
            QTest::addRow("1 GB of drawing, encrypted with %s, no password", name)
                << hostile::encryptedPageUnpackingTo(qint64(1) << 30, {}, cipher) << page;
        }
        const QByteArray twenty = deflated(QByteArray(20 << 20, ' '));
        const QByteArray twentyStream = "<< /Length " + QByteArray::number(twenty.size()) +
                                        " /Filter /FlateDecode >>\nstream\n" + twenty +
                                        "\nendstream";
        // Each stream is no larger than the 20 MB form that passes in the other table. Only their
        // sum of 40 MB is too much, so the streams of one page have to be added up.
        QTest::newRow("two drawings of 20 MB")
            << pageWith("/Contents [4 0 R 5 0 R]", {twentyStream, twentyStream}) << page;
        // The page's own contents are a few bytes. The size is found only by following the
        // reference to the resources, then the form they name.
        QTest::newRow("a form of 40 MB")
            << pageWith(
                   "/Contents 4 0 R /Resources 5 0 R",
                   {flateStream({}, "/F Do"), "<< /XObject << /F 6 0 R >> >>",
                    flateStream("/Subtype /Form /BBox [0 0 10 10]", QByteArray(40 << 20, ' '))})
            << page;
        // A page without resources of its own inherits those of the nodes above it, so the pattern
        // has to be looked for through the parent.
        QTest::newRow("resources of the tree's root")
            << hostile::ofObjects(
                   {hostile::kCatalog,
                    "<< /Type /Pages /Kids [3 0 R] /Resources << /Pattern << /P 4 0 R >> >> >>",
                    hostile::kPage,
                    flateStream("/PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 1 1] "
                                "/XStep 1 /YStep 1",
                                QByteArray(40 << 20, ' '))})
            << page;
        // An annotation's appearance is drawn with the page although no contents stream mentions
        // it, and this page has none at all.
        QTest::newRow("an appearance of 40 MB")
            << pageWith("/Annots [<< /Subtype /Square /Rect [0 0 9 9] /AP << /N 4 0 R >> >>]",
                        {flateStream("/Subtype /Form /BBox [0 0 9 9]", QByteArray(40 << 20, ' '))})
            << page;
        // Every two bytes unpack to 128 blanks.
        QByteArray runs;
        // A length byte of 129 or more repeats the next byte 257 minus that many times: 0x81 is
        // 129, so 128 times. The 300,000 pairs, 600,000 bytes, unpack to 38,400,000.
        for (int i = 0; i < 300'000; ++i) runs += "\x81 ";
        QTest::newRow("run-length of 38 MB")
            << pageWith("/Contents 4 0 R",
                        {"<< /Length " + QByteArray::number(runs.size()) +
                         " /Filter /RunLengthDecode >>\nstream\n" + runs + "\nendstream"})
            << page;
        QByteArray packed = deflated(QByteArray(40 << 20, ' '));
        QByteArray ascii;
        // Only whole groups of four are encoded. Up to three bytes at the end are dropped, which
        // touches nothing but the zlib checksum, so the 40 MB of data remain.
        for (qsizetype i = 0; i + 4 <= packed.size(); i += 4) {
            quint32 tuple = (quint32(quint8(packed[i])) << 24) |
                            (quint32(quint8(packed[i + 1])) << 16) |
                            (quint32(quint8(packed[i + 2])) << 8) | quint8(packed[i + 3]);
            char group[5];
            // Four bytes form one number, written as five digits in base 85. The remainder gives
            // the lowest digit first, so the group is filled from its end: 86 is 1 × 85 + 1 and
            // becomes `!!!""`.
            for (int k = 4; k >= 0; --k) {
                group[k] = char('!' + tuple % 85);
                tuple /= 85;
            }
            ascii.append(group, 5);
        }
        ascii += "~>";
        // Filters apply in the order listed, so ASCII-85 is undone first. The size shows only
        // after the second step, and a look that stopped at the first would see a small stream.
        QTest::newRow("deflated inside ASCII-85")
            << pageWith("/Contents 4 0 R", {"<< /Length " + QByteArray::number(ascii.size()) +
                                            " /Filter [/ASCII85Decode /FlateDecode] >>\nstream\n" +
                                            ascii + "\nendstream"})
            << page;
    }

    // Refused with the reason, before the library is given the document: loops and depths it
    // never finishes, and pages whose drawing it would unpack to hundreds of megabytes.
    void documentsTheLibraryCannotTakeAreRefused() {
        QFETCH(QByteArray, pdf);
        QFETCH(QString, says);
        const PdfStructure structure(pdf);
        // The page is looked at only when the document as a whole has no fault, so one table can
        // hold both kinds of message.
        const std::optional<QString> fault =
            structure.documentFault() ? structure.documentFault() : structure.pageFault(0, 1);
        QCOMPARE(fault, std::optional<QString>(says));
    }

    // A look stopped from elsewhere ends without a verdict, and a later look gives it.
    void aCancelledLookEndsWithoutRefusing() {
        const QByteArray pdf = hostile::pageUnpackingTo(qint64(1) << 30);
        const PdfStructure structure(pdf);
        // Set before the look begins, so the result depends on no timing and needs no second
        // thread.
        const std::atomic<bool> cancelled{true};
        QCOMPARE(structure.pageFault(0, 1, &cancelled), std::nullopt);
        // The same object is asked again: the cancelled look must not have been kept as a verdict
        // that the page is fine.
        QCOMPARE(structure.pageFault(0, 1), std::optional<QString>(PdfStructure::pageMessage(0)));
    }
};

VELLUTARA_TEST_MAIN(TestPdfStructure)
#include "tst_pdf_structure.moc"
