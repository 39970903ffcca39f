// The new-receipt dialog and the preparation of its file: what a photo, a PDF and a broken
// image become before the upload; the size limit at the choice and at the save; what enables
// "Registra scontrino"; the body the service receives; and a registration the service refuses,
// which keeps everything typed.

#include "controls/form_blocks.h"
#include "controls/tone_text.h"
#include "controls/v_checkbox.h"
#include "controls/v_currency_field.h"
#include "controls/v_date_field.h"
#include "controls/v_select.h"
#include "core/app_fonts.h"
#include "core/formatting.h"
#include "core/scontrini_api.h"
#include "core/scontrino_upload.h"
#include "models/app_error.h"
#include "scontrini_dialogs_app.h"
#include "screens/scontrini/nuovo_scontrino_dialog.h"
#include "suite_main.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace vellutara;
using test::kScontrini;
using test::waitUntil;

namespace {

// Encodes in memory, so the rows of compress_data() can carry plain bytes and need no files.
// `format` picks the codec, at its default quality.
QByteArray encodedImage(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// RGB32 has no transparency, so these pictures are opaque whatever format they are saved in.
QImage filled(QSize size, QColor colour) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Clear all over but for a red square in the middle.
QImage transparentWithSquare(QSize size) {
    // The alpha channel is the point of this one: in RGB32 the clear area could not be expressed.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The square is a quarter of each side, starting at three eighths. For 1200 × 800 it is 300 ×
    // 200 at (450, 300), so it covers the centre (600, 400) and leaves the corner (0, 0) clear:
    // the two pixels compress() looks at.
    painter.fillRect(
        QRect(QPoint(), size / 4).translated(size.width() * 3 / 8, size.height() * 3 / 8), Qt::red);
    return image;
}

// The CRC that PNG asks for after each chunk, computed bit by bit: it starts from all ones and is
// inverted at the end. `0u - (crc & 1u)` is a mask, all ones when the low bit is set and zero
// otherwise, so the polynomial is applied only when a 1 is shifted out.
quint32 crc32(const QByteArray& bytes) {
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes) {
        // Without the cast a byte such as 0x89 could be sign-extended and disturb the upper 24
        // bits too.
        crc ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A well-formed PNG declaring 30 000 × 30 000 pixels (3.6 GB decoded) in a few bytes.
QByteArray pngBomb() {
    // PNG stores its integers most significant byte first: 30000 is 0x7530 and becomes 00 00 75
    // 30. The length 4 is given because the zeros would end a plain C string.
    const auto big = [](quint32 value) {
        const quint32 ordered = qToBigEndian(value);
        return QByteArray(reinterpret_cast<const char*>(&ordered), 4);
    };
    // Each chunk is kept as type followed by data, the span its CRC covers. The explicit 5 keeps
    // the zero bytes at the end of the literal. In the data chunk below, mid(4) drops the length
    // qCompress puts in front of its output, since PNG wants the bare zlib stream.
    const QByteArray ihdr =
        QByteArray("IHDR") + big(30000) + big(30000) + QByteArray("\x08\x06\x00\x00\x00", 5);
    // A few rows of zeros, so the decoder gets past the header to its allocation.
    const QByteArray idat = QByteArray("IDAT") + qCompress(QByteArray(4096, 0)).mid(4);
    const QByteArray iend("IEND");
    // After the signature each chunk is length, type and data, CRC. The length counts the data
    // alone: 13 for the header, the array less its four type letters for IDAT, 0 for IEND, whose
    // CRC covers just its name. Correct CRCs matter: with a wrong one the decoder could reject the
    // file before it ever considers the declared size.
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + big(13) + ihdr + big(crc32(ihdr)) +
           big(quint32(idat.size() - 4)) + idat + big(crc32(idat)) + big(0) + iend +
           big(crc32(iend));
}

// The format is recognised from the content, and undecodable text gives a null image, whose size
// then fails the comparison.
QImage decodedBase64(const QString& base64) {
    return QImage::fromData(QByteArray::fromBase64(base64.toLatin1()));
}

// Compares each channel on its own, because JPEG is lossy and an exact match would fail. With the
// default 12, a red of 20 accepts 8 to 32.
bool nearColour(QColor a, QColor b, int tolerance = 12) {
    return std::abs(a.red() - b.red()) <= tolerance &&
           std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Calls the select's own callback, as a choice would, without opening its list. The variant must
// hold the type the dialog expects: qint64 for client and site, a string for the category.
void chooseOption(VSelect* select, const QVariant& value) {
    select->options().onChanged(value);
}

// Returns an empty path if the file cannot be opened or is written short. The file is closed on
// return, so the caller finds the content on disk.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return {};
    return path;
}

}  // namespace

// Each test that opens the dialog builds its own app and temporary folder, so requests, changes
// and files are counted from nothing.
class TestNuovoScontrino : public QObject {
    Q_OBJECT

    // The dialog opened over a fresh fixture, client 1 and its first site chosen, an amount,
    // a description and `path` as the chosen file: ready to register.
    NuovoScontrinoDialog* openFilled(test::ScontriniDialogsApp& app, const QString& path) {
        // Returns null when the dialog does not appear or the sites do not arrive, so callers must
        // check it before going on.
        apriNuovoScontrino(app.page, app.clienti(), app.onChanged());
        auto* dialog = app.shown<NuovoScontrinoDialog>();
        if (!dialog)
            return nullptr;
        // The client comes first, because the list of sites depends on it and is filled later;
        // choosing a site before the two have arrived would choose from an empty list.
        chooseOption(dialog->clienteSelect(), qint64(1));
        if (!waitUntil([&] {
                app.settle();
                return dialog->cantiereSelect()->options().items.size() == 2;
            }))
            return nullptr;
        chooseOption(dialog->cantiereSelect(), qint64(2));
        // Three decimals on purpose: bodySent() relies on them to see the amount rounded to cents.
        app.type(dialog->importoField()->textField(), QStringLiteral("12,345"));
        app.type(dialog->descrizioneField(), QStringLiteral(" Gasolio furgone "));
        // The answer of the file panel has to be in place before the press that opens it.
        app.platform.filePanels->openPaths = {path};
        app.click(dialog->fileButton());
        waitUntil([&] {
            app.settle();
            return dialog->file().has_value();
        });
        return dialog;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    // An empty `declared` means that no type is declared. The rows cover three outcomes: redrawn
    // as JPEG, passed through byte for byte, and which of declared type, name and content decides.
    void compress_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("declared");
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentType");
        // Invalid: the bytes go unchanged.
        QTest::addColumn<QSize>("sentSize");
        // The corner pixel of the picture sent.
        QTest::addColumn<QColor>("corner");

        const QColor blue(20, 40, 160);
        // The longer side is brought to 2000: 4000 × 3000 is halved to 2000 × 1500. The extension
        // becomes .jpg even from .jpeg.
        QTest::newRow("photo shrunk") << encodedImage(filled({4000, 3000}, blue), "JPEG")
                                      << "foto.jpeg" << QString() << "foto.jpg"
                                      << "image/jpeg" << QSize(2000, 1500) << blue;
        // JPEG has no transparency, so clear pixels must be laid on white; otherwise they could
        // come out black. At 1200 the picture is under the limit and keeps its size, and the
        // capital .PNG is replaced like a small one.
        QTest::newRow("transparent png on white")
            << encodedImage(transparentWithSquare({1200, 800}), "PNG") << "Scontrino.PNG"
            << QString() << "Scontrino.jpg"
            << "image/jpeg" << QSize(1200, 800) << QColor(Qt::white);
        // Here the height is the longer side: 6000 becomes 2000, a third, and the width follows
        // from 3000 to 1000.
        QTest::newRow("portrait") << encodedImage(filled({3000, 6000}, blue), "JPEG")
                                  << "IMG_0042.jpg" << QString() << "IMG_0042.jpg"
                                  << "image/jpeg" << QSize(1000, 2000) << blue;
        // Small pictures are not enlarged, but they are still encoded again as JPEG and renamed.
        QTest::newRow("small image keeps its size") << encodedImage(filled({640, 480}, blue), "BMP")
                                                    << "ricevuta.bmp" << QString() << "ricevuta.jpg"
                                                    << "image/jpeg" << QSize(640, 480) << blue;
        // With neither extension nor declared type, only the bytes can say it is a picture; .jpg
        // is then added to the bare name.
        QTest::newRow("no extension, image content")
            << encodedImage(filled({300, 200}, blue), "PNG") << "scan" << QString() << "scan.jpg"
            << "image/jpeg" << QSize(300, 200) << blue;
        // Only what follows the last dot goes: a.b.webp gives a.b.jpg, not a.jpg.
        QTest::newRow("last extension replaced") << encodedImage(filled({300, 200}, blue), "WEBP")
                                                 << "a.b.webp" << QString() << "a.b.jpg"
                                                 << "image/jpeg" << QSize(300, 200) << blue;
        // The invalid size makes compress() compare the bytes and stop there, so the corner colour
        // of such rows is never read.
        QTest::newRow("pdf as it is") << QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n")
                                      << "ricevuta.pdf" << QString() << "ricevuta.pdf"
                                      << "application/pdf" << QSize() << QColor();
        // The length 23 is needed because the literal contains zero bytes. It looks like a WebP
        // but cannot be decoded: name and bytes stay as they are, while the type sent is
        // image/jpeg.
        QTest::newRow("undecodable webp as it is")
            << QByteArray("RIFF\x10\x00\x00\x00WEBPVP8 garbage", 23) << "rotto.webp" << QString()
            << "rotto.webp"
            << "image/jpeg" << QSize() << QColor();
        // A declared SVG is not turned into a photo: its bytes, name and type all go through as
        // given.
        QTest::newRow("declared svg as it is")
            << QByteArray(
                   "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                   "<rect width='40' height='40' fill='red'/></svg>")
            << "logo.svg"
            << "image/svg+xml"
            << "logo.svg"
            << "image/svg+xml" << QSize() << QColor();
        // The name says PDF and the declared type says PNG. The type wins, so the file is treated
        // as a picture and ends as foto.jpg.
        QTest::newRow("declared type wins over the name")
            << encodedImage(filled({300, 200}, blue), "PNG") << "foto.pdf"
            << "image/png"
            << "foto.jpg"
            << "image/jpeg" << QSize(300, 200) << blue;
        // Decoding has to give up on the declared 30 000 × 30 000 and fall back to the original
        // bytes, with the type of a PNG, instead of failing the whole preparation.
        QTest::newRow("image bomb as it is")
            << pngBomb() << "enorme.png" << QString() << "enorme.png"
            << "image/png" << QSize() << QColor();
        // Told by the content: a drawing named like a photo is not drawn here.
        QTest::newRow("drawing named like a photo as it is")
            << QByteArray(
                   "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='40'>"
                   "<rect width='40' height='40' fill='red'/></svg>")
            << "ricevuta.png" << QString() << "ricevuta.png"
            << "image/png" << QSize() << QColor();
    }

    void compress() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);
        QFETCH(QString, declared);
        QFETCH(QString, sentName);
        QFETCH(QString, sentType);
        QFETCH(QSize, sentSize);
        QFETCH(QColor, corner);

        // The empty string of the rows becomes "no type declared", which is not the same as
        // declaring an empty one.
        const FileScontrino sent = compressScontrino(
            bytes, name, declared.isEmpty() ? std::nullopt : std::optional<QString>(declared));
        QCOMPARE(sent.fileName, sentName);
        QCOMPARE(sent.mimeType, sentType);
        // Decoding is lenient: fromBase64 skips characters outside the alphabet and does without
        // padding. Encoding again and comparing the text is what catches a line break or a missing
        // "=".
        const QByteArray content = QByteArray::fromBase64(sent.base64.toLatin1());
        // Standard alphabet with padding: the text decodes back to itself.
        QCOMPARE(QString::fromLatin1(content.toBase64()), sent.base64);
        if (!sentSize.isValid()) {
            QCOMPARE(content, bytes);
            return;
        }
        // Checks that the bytes really begin as a JPEG, since the type sent is only a label.
        QVERIFY(content.startsWith("\xff\xd8\xff"));
        const QImage picture = decodedBase64(sent.base64);
        QCOMPARE(picture.size(), sentSize);
        // On failure the colour found is printed, which a bare QVERIFY would not tell.
        QVERIFY2(nearColour(picture.pixelColor(0, 0), corner),
                 qPrintable(picture.pixelColor(0, 0).name()));
        // What was opaque stays where it was.
        if (corner == QColor(Qt::white))
            QVERIFY(nearColour(picture.pixelColor(sentSize.width() / 2, sentSize.height() / 2),
                               Qt::red, 40));
    }

    // The file is measured before it is read: the limit itself passes, a byte more is refused
    // with the sentence the dialog shows; a file that is not there says it cannot be read.
    void readFromDisk() {
        QTemporaryDir dir;
        QFile limit(dir.filePath(QStringLiteral("limite.pdf")));
        // resize() gives the file its exact length, filled with zeros, without building the
        // content in memory. It need not be a real PDF: only its name and size are compared.
        QVERIFY(limit.open(QIODevice::WriteOnly) && limit.resize(kMaxFileScontrinoBytes));
        limit.close();
        const FileScontrino sent = test::runTask(preparaFileScontrino(limit.fileName()), 20000);
        QCOMPARE(sent.fileName, QStringLiteral("limite.pdf"));
        QCOMPARE(QByteArray::fromBase64(sent.base64.toLatin1()).size(), kMaxFileScontrinoBytes);

        // ReadWrite opens the file without truncating it, so it only grows by the one byte that
        // takes it over the limit.
        QVERIFY(limit.open(QIODevice::ReadWrite) && limit.resize(kMaxFileScontrinoBytes + 1));
        limit.close();
        // Turns the outcome into text, so that a preparation that wrongly succeeds shows up in the
        // comparison as "(nessun errore)". An exception of another type is not caught and fails
        // the test.
        const auto failureOf = [](const QString& path) -> QString {
            try {
                test::runTask(preparaFileScontrino(path));
            } catch (const AppError& error) {
                return error.message();
            }
            return QStringLiteral("(nessun errore)");
        };
        QCOMPARE(failureOf(limit.fileName()), fileScontrinoTroppoGrande());
        // Pins the figure in the sentence, which comparing the function with itself could not do.
        QVERIFY(fileScontrinoTroppoGrande().contains(QStringLiteral("20 MB")));
        QCOMPARE(failureOf(dir.filePath(QStringLiteral("assente.jpg"))),
                 fileScontrinoIlleggibile());
    }

    // Client, site, amount, description and file are needed; the date comes filled, the
    // category is optional; another client clears the site; 0 is an amount; blanks are no
    // description.
    void enabling() {
        test::ScontriniDialogsApp app;
        QVERIFY(app.start());
        QTemporaryDir dir;
        const QString path = writeFile(dir, QStringLiteral("foto.png"),
                                       encodedImage(filled({80, 60}, Qt::gray), "PNG"));
        QVERIFY(!path.isEmpty());
        apriNuovoScontrino(app.page, app.clienti(), app.onChanged());
        auto* dialog = app.shown<NuovoScontrinoDialog>();
        QVERIFY(dialog);
        // The button counts as enabled when it has a handler. The options are read again at each
        // call, because they change with every entry.
        const auto enabled = [&] {
            return bool(dialog->saveButton()->options().onPressed);
        };

        // The stored date and the one in the field are checked separately, as one could be filled
        // without the other.
        QCOMPARE(dialog->data(), QDate::currentDate().toString(Qt::ISODate));
        QCOMPARE(dialog->dataField()->value(), QDate::currentDate().toString(Qt::ISODate));
        QVERIFY(dialog->rimborsabile());
        QVERIFY(!dialog->cantiereSelect()->isSelectActive());
        QVERIFY(dialog->cantiereSelect()->options().items.isEmpty());
        QCOMPARE(dialog->fileLabel()->text(), QStringLiteral("Nessun file selezionato"));
        QVERIFY(!enabled());

        // The site select wakes as soon as a client is chosen, while its list is still on the way;
        // hence the check before the wait.
        chooseOption(dialog->clienteSelect(), qint64(1));
        QVERIFY(dialog->cantiereSelect()->isSelectActive());
        QVERIFY(waitUntil([&] {
            app.settle();
            return dialog->cantiereSelect()->options().items.size() == 2;
        }));
        chooseOption(dialog->cantiereSelect(), qint64(2));
        app.type(dialog->importoField()->textField(), QStringLiteral("0"));
        // An amount of 0 is a value, distinct from the empty optional that an emptied field leaves
        // further down.
        QCOMPARE(dialog->importo(), std::optional<double>(0.0));
        // Blanks go in before the file is chosen, so once the file has arrived the description is
        // the only thing still missing and the button can be off for no other reason.
        app.type(dialog->descrizioneField(), QStringLiteral("   "));
        app.platform.filePanels->openPaths = {path};
        app.click(dialog->fileButton());
        QVERIFY(waitUntil([&] {
            app.settle();
            return dialog->file().has_value();
        }));
        QCOMPARE(dialog->fileLabel()->text(), QStringLiteral("foto.png"));
        QCOMPARE(app.platform.filePanels->openRequests.size(), size_t(1));
        const platform::FilePanels::TypeGroup group{
            QStringLiteral("Immagini e PDF"),
            {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
             QStringLiteral("webp"), QStringLiteral("gif"), QStringLiteral("bmp"),
             QStringLiteral("pdf")}};
        // The comparison covers the order of the extensions too, as both sides are vectors.
        QVERIFY(app.platform.filePanels->openRequests.front().types ==
                std::vector<platform::FilePanels::TypeGroup>{group});
        QVERIFY(!app.platform.filePanels->openRequests.front().multiple);
        QVERIFY2(!enabled(), "a description of blanks");

        app.type(dialog->descrizioneField(), QStringLiteral("Pranzo"));
        QVERIFY(enabled());
        // Checked with the button already enabled: this is what shows the category to be optional.
        QCOMPARE(dialog->categoria(), std::nullopt);

        // Cancelling the panel keeps the file chosen before.
        app.platform.filePanels->openPaths = {};
        // An empty list of paths is how a cancelled panel answers. Nothing should change, so there
        // is no condition to wait for: the fixed advance gives a wrong change the time to appear.
        app.click(dialog->fileButton());
        app.advance(50);
        QCOMPARE(dialog->fileLabel()->text(), QStringLiteral("foto.png"));
        QVERIFY(enabled());

        // Only the amount is taken away and put back, so the button's going off and on again can
        // depend on nothing else.
        app.type(dialog->importoField()->textField(), QString());
        QVERIFY2(!enabled(), "no amount");
        app.type(dialog->importoField()->textField(), QStringLiteral("5"));
        QVERIFY(enabled());

        // Both the dialog's site and the value shown by the select must be cleared. If either kept
        // site 2, a receipt for client 3 could carry, or seem to carry, a site of client 1.
        chooseOption(dialog->clienteSelect(), qint64(3));
        QCOMPARE(dialog->cantiereId(), std::nullopt);
        QVERIFY(!dialog->cantiereSelect()->options().value.isValid());
        QVERIFY(!enabled());
        // The count alone would not do: client 1 also had two sites, so the old list would pass.
        // The first id, 4, tells that the new one has arrived.
        QVERIFY(waitUntil([&] {
            app.settle();
            const auto& items = dialog->cantiereSelect()->options().items;
            return items.size() == 2 && items.front().value.toLongLong() == 4;
        }));
        // Amount, description and file survived the change of client: a site is all it takes to
        // enable the button again.
        chooseOption(dialog->cantiereSelect(), qint64(5));
        QVERIFY(enabled());
    }

    // Everything chosen reaches the service: the amount in cents, no category as null, the
    // description as typed, the refund flag turned off by a press on its caption, the photo
    // prepared; while it runs the button says so; then the toast, one re-read and the close.
    void bodySent() {
        test::ScontriniDialogsApp app;
        QVERIFY(app.start());
        QTemporaryDir dir;
        // Wider than 2000 on purpose, so the picture received shows that it was prepared: 2400 ×
        // 1200 has to arrive as 2000 × 1000.
        const QString path = writeFile(dir, QStringLiteral("cassa.png"),
                                       encodedImage(filled({2400, 1200}, Qt::darkGreen), "PNG"));
        NuovoScontrinoDialog* dialog = openFilled(app, path);
        QVERIFY(dialog);
        QWidget* pair = dialog->rimborsabilePair();
        // Presses near the right end of the pair, over the caption and away from the box, to show
        // that the caption toggles it as well.
        QTest::mouseClick(pair, Qt::LeftButton, {}, QPoint(pair->width() - 4, pair->height() - 10));
        app.settle();
        QVERIFY(!dialog->rimborsabile());
        QVERIFY(!dialog->rimborsabileBox()->value());
        // Off by the caption, on by the box, off by the caption again. The flag must end off,
        // since it starts on and the body below is expected to carry false.
        app.click(dialog->rimborsabileBox());
        QVERIFY(dialog->rimborsabile());
        QTest::mouseClick(pair, Qt::LeftButton, {}, QPoint(pair->width() - 4, pair->height() - 10));
        app.settle();
        QVERIFY(!dialog->rimborsabile());

        // Typed last, the amount keeps its three decimals until the press.
        app.type(dialog->importoField()->textField(), QStringLiteral("12,345"));
        // The dialog still holds 12.345 here; the rounding to 12.35 belongs to the body that is
        // sent.
        QCOMPARE(dialog->importo(), std::optional<double>(12.345));
        app.service.clearReceived();
        // Added before the press: the late answer keeps the request open long enough to look at
        // the dialog while it saves.
        app.service.addRule(service::Json{{"method", "POST"},
                                          {"path", kScontrini.toStdString()},
                                          {"action", "delay"},
                                          {"ms", 1500}});
        QVERIFY(app.press(dialog->saveButton()));
        // The photo is prepared before the request leaves, hence the longer limit. The checks of
        // the busy state must come straight after, before the delayed answer arrives.
        QVERIFY(waitUntil(
            [&] {
                app.settle();
                return !app.sent(QStringLiteral("POST"), kScontrini).isEmpty();
            },
            10000));
        QVERIFY(dialog->isSaving());
        QCOMPARE(dialog->saveButton()->options().label, QStringLiteral("Caricamento..."));
        QVERIFY(dialog->saveButton()->options().loading);
        // Without a handler a second press cannot register the same receipt twice.
        QVERIFY(!dialog->saveButton()->options().onPressed);
        QVERIFY(app.dialogClosed());
        // Exactly one: a registration tells the page once, after which the list is read again.
        QCOMPARE(app.changes, 1);
        QVERIFY(app.toasts().contains(QStringLiteral("Scontrino registrato.")));

        const service::Json body = app.sentBody(QStringLiteral("POST"), kScontrini);
        QCOMPARE(body.value("clienteId", 0), 1);
        QCOMPARE(body.value("cantiereId", 0), 2);
        // The number's type is checked apart, because value() with a default of 0.0 would convert
        // an integer without complaint.
        QVERIFY(body["importo"].is_number_float());
        QCOMPARE(body.value("importo", 0.0), 12.35);
        QCOMPARE(body.value("data", std::string()),
                 QDate::currentDate().toString(Qt::ISODate).toStdString());
        // The key must be there and hold null. contains() also has to come first: on a constant
        // Json, reading a missing key with [] is undefined.
        QVERIFY(body.contains("categoria") && body["categoria"].is_null());
        // The default is true, the opposite of what is expected, so a missing key fails instead of
        // passing for false.
        QCOMPARE(body.value("rimborsabile", true), false);
        QCOMPARE(body.value("descrizione", std::string()), std::string(" Gasolio furgone "));
        QCOMPARE(body.value("fileName", std::string()), std::string("cassa.jpg"));
        QCOMPARE(body.value("mimeType", std::string()), std::string("image/jpeg"));
        const QImage sent =
            decodedBase64(QString::fromStdString(body.value("fileBase64", std::string())));
        QCOMPARE(sent.size(), QSize(2000, 1000));

        // The stand-in keeps it: the month lists it with the photo filed on the drive.
        const QString today = isoToday();
        const auto api = app.container().read(scontriniApiProvider);
        // Both ends are today, so the range is a single day and has to include its limits.
        const std::vector<Rec> mese =
            test::runTask(api->elenco({.dataInizio = today, .dataFine = today}));
        // Found by its description, blanks included, since the list may hold other receipts of the
        // day.
        const auto stored = std::find_if(mese.begin(), mese.end(), [](const Rec& receipt) {
            return receipt.s("descrizione") == QStringLiteral(" Gasolio furgone ");
        });
        QVERIFY(stored != mese.end());
        QCOMPARE(stored->dbl("importo"), 12.35);
        QCOMPARE(stored->s("fileName"), QStringLiteral("cassa.jpg"));
        QVERIFY(scontrino::haFile(*stored));
        QVERIFY(!scontrino::rimborsabile(*stored));
    }

    // The first three answers succeed as requests and refuse in their content; the last fails as a
    // request. `line` is the sentence the dialog must show.
    void refused_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("line");
        QTest::newRow("service's reason") << 200 << R"({"ok": false, "error": "Commessa chiusa."})"
                                          << "Commessa chiusa.";
        // With no reason given the dialog falls back on its own sentence.
        QTest::newRow("no reason") << 200 << R"({"ok": false})"
                                   << "Impossibile registrare lo scontrino.";
        // Only a boolean true counts as success: the text "true" is a refusal.
        QTest::newRow("ok not true") << 200 << R"({"ok": "true"})"
                                     << "Impossibile registrare lo scontrino.";
        // A failed request carries its reason under "message", not under "error" as the refusals
        // above.
        QTest::newRow("failed request") << 422 << R"({"message": "Importo non valido."})"
                                        << "Importo non valido.";
    }

    // A refusal stays in the dialog's error line with every entry kept and nothing re-read;
    // pressing again sends again.
    void refused() {
        QFETCH(int, status);
        QFETCH(QString, answer);
        QFETCH(QString, line);
        test::ScontriniDialogsApp app;
        QVERIFY(app.start());
        QTemporaryDir dir;
        // A PDF goes through unchanged, so the file in the body can be compared byte for byte.
        const QString path = writeFile(dir, QStringLiteral("ricevuta.pdf"), "%PDF-1.4\n");
        NuovoScontrinoDialog* dialog = openFilled(app, path);
        QVERIFY(dialog);
        // Here a category is chosen, to see it sent as text; bodySent() covers the null.
        chooseOption(dialog->categoriaSelect(), QStringLiteral("Carburante"));
        // The text is taken as the field shows it after the other entries, and compared with
        // itself after the refusal. The check that it is not empty keeps an emptied field from
        // matching.
        const QString importo = dialog->importoField()->text();
        QVERIFY(!importo.isEmpty());
        app.service.clearReceived();
        app.answer(QStringLiteral("POST"), kScontrini, service::Json::parse(answer.toStdString()),
                   status);
        QVERIFY(app.press(dialog->saveButton()));
        QVERIFY(waitUntil([&] {
            app.settle();
            return dialog->errorLine()->message().has_value();
        }));
        QCOMPARE(*dialog->errorLine()->message(), line);
        QVERIFY(dialog->errorLine()->isVisible());
        QVERIFY(!dialog->isSaving());
        QCOMPARE(dialog->saveButton()->options().label, QStringLiteral("Registra scontrino"));
        QVERIFY(app.openDialog() && app.openDialog()->isOpen());
        // Nothing was registered, so the page must not be told to read again.
        QCOMPARE(app.changes, 0);
        QCOMPARE(dialog->clienteId(), std::optional<qint64>(1));
        QCOMPARE(dialog->cantiereId(), std::optional<qint64>(2));
        QCOMPARE(dialog->importoField()->text(), importo);
        QVERIFY(dialog->importo().has_value());
        QCOMPARE(dialog->descrizione(), QStringLiteral(" Gasolio furgone "));
        QCOMPARE(dialog->categoria(), std::optional<QString>(QStringLiteral("Carburante")));
        QCOMPARE(dialog->fileLabel()->text(), QStringLiteral("ricevuta.pdf"));
        const service::Json body = app.sentBody(QStringLiteral("POST"), kScontrini);
        QCOMPARE(body.value("categoria", std::string()), std::string("Carburante"));
        QCOMPARE(body.value("mimeType", std::string()), std::string("application/pdf"));
        QCOMPARE(QByteArray::fromBase64(
                     QByteArray::fromStdString(body.value("fileBase64", std::string()))),
                 QByteArray("%PDF-1.4\n"));

        // From here the service accepts. The record of requests is not cleared in between, so the
        // count of 2 below is the refused press plus this one, and the single change belongs to
        // the second.
        app.answer(QStringLiteral("POST"), kScontrini, {{"ok", true}});
        QVERIFY(app.press(dialog->saveButton()));
        QVERIFY(app.dialogClosed());
        QCOMPARE(app.sent(QStringLiteral("POST"), kScontrini).size(), 2);
        QCOMPARE(app.changes, 1);
    }

    // Over the limit a file is refused when chosen, and again when it grew after the choice:
    // the line says why and nothing is sent.
    void sizeLimit() {
        test::ScontriniDialogsApp app;
        QVERIFY(app.start());
        QTemporaryDir dir;
        const QString small = writeFile(dir, QStringLiteral("piccolo.pdf"), "%PDF-1.4\n");
        // Starts from a file that was accepted, so there is an earlier choice for the refusal to
        // leave in place.
        NuovoScontrinoDialog* dialog = openFilled(app, small);
        QVERIFY(dialog);

        QFile large(dir.filePath(QStringLiteral("enorme.jpg")));
        QVERIFY(large.open(QIODevice::WriteOnly) && large.resize(kMaxFileScontrinoBytes + 1));
        large.close();
        app.platform.filePanels->openPaths = {large.fileName()};
        app.click(dialog->fileButton());
        // An error line without a message never equals the sentence, so the wait ends only on the
        // right refusal.
        QVERIFY(waitUntil([&] {
            app.settle();
            return dialog->errorLine()->message() == fileScontrinoTroppoGrande();
        }));
        QCOMPARE(dialog->fileLabel()->text(), QStringLiteral("piccolo.pdf"));

        QFile grown(small);
        // The same path the dialog already holds grows on disk after being chosen. Only a second
        // measurement at the save can notice it.
        QVERIFY(grown.open(QIODevice::ReadWrite) && grown.resize(kMaxFileScontrinoBytes + 10));
        grown.close();
        app.service.clearReceived();
        QVERIFY(app.press(dialog->saveButton()));
        // Waits for the saving to end, not for the message: the line may still show the same
        // sentence from the earlier refusal, and a wait on it could end before the save had done
        // anything.
        QVERIFY(waitUntil([&] {
            app.settle();
            return !dialog->isSaving();
        }));
        QCOMPARE(dialog->errorLine()->message(), std::optional(fileScontrinoTroppoGrande()));
        // The refusal comes before the upload, so no request at all may have been received.
        QVERIFY(app.sent(QStringLiteral("POST"), kScontrini).isEmpty());
        QVERIFY(app.openDialog() && app.openDialog()->isOpen());
    }

    // The two widths lie on either side of the 600 that shots() uses to tell stacked fields from
    // fields in a row.
    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        QTest::newRow("light desktop") << false << QSize(1200, 820);
        QTest::newRow("dark desktop") << true << QSize(1200, 820);
        QTest::newRow("light phone") << false << QSize(390, 844);
        QTest::newRow("dark phone") << true << QSize(390, 844);
    }

    // The dialog filled in and refused, in each theme and width: it reads as its theme, the
    // refusal stands out, and on a phone the fields stack.
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        test::ScontriniDialogsApp app;
        QVERIFY(app.start(dark ? VTokens::darkTokens() : VTokens::light(), size));
        QTemporaryDir dir;
        // The long file name tries the file label at its hardest, on the 390-pixel width.
        const QString path =
            writeFile(dir, QStringLiteral("scontrino-benzinaio-via-roma-2025-03-14.jpg"),
                      encodedImage(filled({80, 60}, Qt::gray), "JPEG"));
        NuovoScontrinoDialog* dialog = openFilled(app, path);
        QVERIFY(dialog);
        chooseOption(dialog->categoriaSelect(), QStringLiteral("Carburante"));
        // The refusal is arranged before the press, so the picture includes the error line with a
        // long sentence in it.
        app.answer(QStringLiteral("POST"), kScontrini,
                   {{"ok", false}, {"error", "Nessuna cartella OneDrive per questa commessa."}});
        QVERIFY(app.press(dialog->saveButton()));
        QVERIFY(waitUntil([&] {
            app.settle();
            return dialog->errorLine()->message().has_value();
        }));
        app.playOut();
        const QImage shot = app.scope->grab().toImage();
        QVERIFY(
            test::saveShot(shot, QStringLiteral("nuovo_scontrino_%1_%2.png")
                                     .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))
                                     .arg(size.width())));
        // The picture is of the whole scope, so the dialog's rectangle has to be mapped into the
        // scope's coordinates. The theme is then judged on the dialog alone, without the page
        // around it.
        const QRect area(dialog->mapTo(app.scope.get(), QPoint()), dialog->size());
        VERIFY_SHOT(test::themeFault(shot, dark, area));
        // The label with the words is measured, not the whole line, so the contrast is that of the
        // text on its own ground.
        QWidget* line = dialog->errorLine()->messageLabel();
        VERIFY_SHOT(test::contrastFault(
            shot, QRect(line->mapTo(app.scope.get(), QPoint()), line->size()), 3.0));
        const auto rows = dialog->findChildren<FieldRow*>();
        // With no rows found the loop below would pass without checking anything.
        QVERIFY(!rows.isEmpty());
        // At 390 each row must be stacked, at 1200 none.
        for (FieldRow* row : rows) QCOMPARE(row->isStacked(), size.width() < 600);
    }
};

VELLUTARA_TEST_MAIN(TestNuovoScontrino)
#include "tst_nuovo_scontrino.moc"
