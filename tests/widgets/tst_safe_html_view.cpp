/*
 * Feeds mail bodies, clicks, keys and width changes to a SafeHtmlView and checks what it shows,
 * hands over and leaves alone. Table rows hold HTML with markers; expand() fills these with the
 * loopback server's port, the temporary folder and generated pictures. The view then lays the body
 * out in a window, and pictures are decoded while the event loop turns, so a test must wait for
 * them to settle before it reads text, counts pictures or takes a shot. Forbidden loads are caught
 * in two ways: by red pixels and by a connection count. The server, the folder and the process's
 * current folder are shared by the whole run.
 */
#include "controls/embedded_pictures.h"
#include "controls/safe_html_view.h"
#include "core/app_fonts.h"
#include "core/picture_decode.h"
#include "core/theme.h"
#include "pointer_window.h"
#include "shots.h"
#include "suite_main.h"

#include <QAccessible>
#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QtEndian>

#include <array>

using namespace vellutara;
using vellutara::test::PointerWindow;

namespace {

// Everything a test forbids the view to load is drawn in this colour: a picture, a style
// sheet's text and background, the page a frame would show.
bool isForbiddenRed(QColor colour) {
    // The margins let slightly blended or rescaled red still count. White passes the red limit but
    // fails on green and blue; the sample logo's orange (214, 120, 28) fails on green.
    return colour.red() > 200 && colour.green() < 80 && colour.blue() < 80;
}

// Adds the predicate's bool as 0 or 1 for each pixel. An empty image gives 0, so a test expecting
// zero relies on its shot having been taken of a laid out window.
int countPixels(const QImage& image, const std::function<bool(QColor)>& matches) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // pixelColor converts from whatever format the image has, so a predicate sees plain RGB
        // values without knowing how the shot is stored.
        for (int x = 0; x < image.width(); ++x) count += matches(image.pixelColor(x, y));
    }
    return count;
}

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    // The buffer writes straight into bytes, which must therefore be declared before it and
    // outlive it.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage filled(QSize size, QColor colour) {
    // RGB32 has no alpha, so the colour is painted opaque and cannot be blended with the page
    // behind it.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The picture in the files and answers the view must not load, in the forbidden red.
QImage forbiddenPicture() {
    return filled({40, 30}, QColor(255, 0, 0));
}

// A picture the view may show.
QByteArray allowedPng() {
    return pngOf(filled({24, 24}, QColor(0, 0, 255)));
}

// The CRC-32 that PNG puts at the end of a chunk, in its low-bit-first form: start from all ones,
// take one table step per byte, invert at the end. Empty input gives 0, as the two inversions
// cancel out.
quint32 crc32(QByteArrayView data) {
    // Built on the first call and kept for later ones. Entry n is the remainder of the single byte
    // n after eight shifts. For n = 128 the set bit takes seven shifts to reach the bottom and the
    // eighth applies the polynomial to zero, so the entry is 0xEDB88320 itself.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> entries{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    quint32 crc = 0xFFFFFFFFu;
    // The low byte of the running value, mixed with the input byte, picks the entry; the other
    // three bytes move down to make room for it.
    for (const char byte : data) crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

// Lays out one PNG chunk: length, type, data, CRC. The length counts the data alone while the CRC
// covers type and data together, and both are big-endian. With empty data, as for IEND, the length
// is 0 and the chunk is 12 bytes.
QByteArray pngChunk(QByteArrayView type, const QByteArray& data) {
    QByteArray chunk(4, '\0');
    qToBigEndian<quint32>(quint32(data.size()), chunk.data());
    const QByteArray body = type.toByteArray() + data;
    QByteArray crc(4, '\0');
    qToBigEndian<quint32>(crc32(body), crc.data());
    return chunk + body + crc;
}

// A black RGB picture of any size in a file of a few kilobytes, as a decompression bomb is.
QByteArray blackPng(int width, int height) {
    // The IHDR fields are width, height, bit depth, colour type, compression, filter and
    // interlace. The last three stay 0, which means deflate, the standard filters and no
    // interlacing.
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(quint32(width), header.data());
    qToBigEndian<quint32>(quint32(height), header.data() + 4);
    header[8] = 8;  // bits per sample
    header[9] = 2;  // RGB
    // A row is one filter byte, 0 for none, and three bytes per pixel, so zeros everywhere mean
    // black. Widening before the multiplication keeps large sizes out of int arithmetic: 4500 by
    // 4500 gives 4500 × 13501 = 60,754,500 bytes, which deflate shrinks to very little.
    const QByteArray rows(qsizetype(height) * (1 + qsizetype(width) * 3), '\0');
    // qCompress puts a four-byte length before the zlib stream. IDAT must hold the stream alone,
    // hence sliced(4).
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("IDAT", qCompress(rows).sliced(4)) + pngChunk("IEND", {});
}

// The type is whatever the caller says and is not checked against the bytes, which lets a row
// label an SVG as a PNG.
QString imageDataUrl(const QByteArray& bytes, const QString& mime = QStringLiteral("image/png")) {
    return QStringLiteral("data:%1;base64,%2").arg(mime, QString::fromLatin1(bytes.toBase64()));
}

// How many of the document's images show a picture: a refused one shows a blank pixel.
// The pictures of the view's content decoded and shown, a text said in the place of one that
// is not shown left out.
int picturesShown(const SafeHtmlView* view) {
    QTextDocument* document = view->document();
    int shown = 0;
    // Walking the blocks from the document's beginning reaches the text inside table cells too, so
    // a picture nested in a layout table is counted.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QUrl address(format.toImageFormat().name());
            const QVariant picture = document->resource(QTextDocument::ImageResource, address);
            const EmbeddedPictures::Picture* decoded = view->pictures()->find(address);
            // Two things must agree: the store says the picture is shown, and the document answers
            // with that same pixmap. Equal cache keys mean the same pixel data, so a placeholder
            // or a refusal text does not count. The null test comes first because the store may
            // have no entry for the address.
            shown += decoded && decoded->state == EmbeddedPictures::State::shown &&
                     picture.value<QPixmap>().cacheKey() == decoded->pixmap.cacheKey();
        }
    }
    return shown;
}

// Turns the event loop until the view's pictures are decoded and laid out.
bool picturesSettle(const SafeHtmlView* view) {
    // The outcome is taken before the extra settling and returned, so a caller can tell pictures
    // that finished from a wait that ran out.
    const bool settled = test::waitUntil([view] { return view->pictures()->settled(); }, 30000);
    test::settle();
    return settled;
}

// An HTTP server on loopback that counts the connections made to it and answers every request
// with a red picture, so that anything fetched would also show.
class CountingServer : public QObject {
public:
    // Listening without naming a port lets the system pick a free one, which port() then reports.
    // Connections are counted when accepted, before any request is read, so an https address that
    // fails its handshake with this plain server would still be noticed.
    CountingServer() {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several queued connections, so the queue is drained until
            // it returns null.
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                ++connections_;
                // The socket is also the context of its own slot, so the handler goes away with it
                // and cannot run on a destroyed socket.
                connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                    socket->readAll();
                    const QByteArray picture = pngOf(forbiddenPicture());
                    socket->write(
                        "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\n"
                        "Content-Length: " +
                        QByteArray::number(picture.size()) + "\r\n\r\n" + picture);
                    // Closing this way still sends the bytes waiting to be written, so the client
                    // receives the whole picture.
                    socket->disconnectFromHost();
                });
            }
        });
    }

    bool isListening() const { return server_.isListening(); }
    quint16 port() const { return server_.serverPort(); }

    // The connections made so far, once those already queued and pending events are taken in.
    int connections() {
        // Events are turned first so that requests the view has posted but not yet begun can
        // start. The bounded wait then catches a connection still on its way, and the last turn
        // handles what it brought. With no connection, a call costs up to 100 ms.
        QCoreApplication::processEvents();
        server_.waitForNewConnection(100);
        QCoreApplication::processEvents();
        return connections_;
    }

private:
    QTcpServer server_;
    // Goes up and is not reset. The server serves the whole run, so a connection caused by one row
    // makes the zero checks of later rows fail as well; look at the first failure.
    int connections_ = 0;
};

// Where a phrase of the view's text is drawn, in the viewport's coordinates.
QPoint pointOfText(SafeHtmlView* view, const QString& phrase) {
    // The phrase must be in the text, as the position is worked out from where it is found. The
    // first occurrence is used.
    const QTextCursor found = view->document()->find(phrase);
    QTextCursor middle(view->document());
    // Aims at the middle of the phrase, clear of its edges: for the twelve letters of
    // "collegamento" the cursor goes six characters past the start.
    middle.setPosition(found.selectionStart() + int(phrase.size()) / 2);
    return view->cursorRect(middle).center();
}

// A body with the usual habits of commercial mail: a hidden preheader, layout tables, a bordered
// price table, web and mailto links and a one-pixel remote image. The logo is the one part filled
// in, so the text must hold no other percent placeholder.
QString supplierMail(const QString& logo) {
    return QStringLiteral(
               "<div style=\"display:none;max-height:0;overflow:hidden\">Il preventivo che "
               "aspettava è pronto: apra la mail per i dettagli</div>"
               "<table cellspacing=\"0\" cellpadding=\"0\"><tr>"
               "<td><img src=\"%1\" width=\"44\" height=\"44\"></td>"
               "<td style=\"padding-left:12px\"><b>Edilnova S.r.l.</b><br>"
               "Forniture per l'edilizia</td></tr></table>"
               "<p>Gentile Mario Rossi,</p>"
               "<p>come concordato al telefono le inviamo il preventivo per la fornitura del "
               "cantiere di <b>via dei Mille 14</b>. I prezzi sono validi fino al 30 aprile.</p>"
               "<table border=\"1\" cellspacing=\"0\" cellpadding=\"6\" style=\"border-color:"
               "#999999; border-collapse:collapse\">"
               "<tr><th align=\"left\">Articolo</th><th align=\"right\">Quantità</th>"
               "<th align=\"right\">Importo</th></tr>"
               "<tr><td>Cemento Portland 32,5 R (sacchi da 25 kg)</td><td align=\"right\">120"
               "</td><td align=\"right\">744,00 €</td></tr>"
               "<tr><td>Blocchi in laterizio 30×25×19</td><td align=\"right\">800</td>"
               "<td align=\"right\">1.360,00 €</td></tr>"
               "<tr><td>Rete elettrosaldata ø8 20×20</td><td align=\"right\">35</td>"
               "<td align=\"right\">612,50 €</td></tr></table>"
               "<p>Il documento completo è disponibile nell'<a href=\"https://portale.edilnova."
               "example/preventivi/2024-118\">area clienti</a>; per domande scriva a "
               "<a href=\"mailto:ufficio@edilnova.example\">ufficio@edilnova.example</a>.</p>"
               "<img src=\"https://tracciamento.example/aperto.gif\" width=\"1\" height=\"1\">"
               "<p>Cordiali saluti,<br><i>Giulia Bianchi</i><br>Ufficio commerciale</p>")
        .arg(logo);
}

// Qt Test runs the private slots in the order they are declared, and runs a slot once per row of
// the function with the same name and _data. Rows are written with markers because the port and
// the folder are known only at run time.
class TestSafeHtmlView : public QObject {
    Q_OBJECT

    CountingServer server_;
    // Removed with its contents when the test object is destroyed, which is after cleanupTestCase
    // has moved the process out of it.
    QTemporaryDir files_;
    // The folder the process started in, put back at the end because the current folder belongs to
    // the whole process.
    QString previousFolder_;

    QString file(const QString& name) const { return files_.filePath(name); }

    // The table's markers made real: the server's port, the folder of files that exist, and
    // the embedded pictures (the large ones are made only for the rows that use them).
    QString expand(QString html) const {
        html.replace(QStringLiteral("%PORT%"), QString::number(server_.port()));
        html.replace(QStringLiteral("%DIR%"), files_.path());
        if (html.contains(u"%SMALL%"))
            html.replace(QStringLiteral("%SMALL%"), imageDataUrl(allowedPng()));
        // The two markers do not overlap, as "%SVG%" does not occur inside "%SVG_AS_PNG%", so
        // their order is free. The drawing is red itself and also names a red file: rendering it
        // in any way shows up in the pixel count.
        if (html.contains(u"%SVG%") || html.contains(u"%SVG_AS_PNG%")) {
            const QByteArray svg =
                "<svg xmlns=\"http://www.w3.org/2000/svg\" "
                "xmlns:xlink=\"http://www.w3.org/1999/xlink\" width=\"40\" height=\"30\">"
                "<rect width=\"40\" height=\"30\" fill=\"#ff0000\"/><image xlink:href=\"file://" +
                file(QStringLiteral("red.png")).toUtf8() + "\" width=\"40\" height=\"30\"/></svg>";
            html.replace(QStringLiteral("%SVG%"),
                         imageDataUrl(svg, QStringLiteral("image/svg+xml")));
            // The same SVG bytes under the default image/png type, for a reader that goes by the
            // content and not by the declared type.
            html.replace(QStringLiteral("%SVG_AS_PNG%"), imageDataUrl(svg));
        }
        if (html.contains(u"%HUGE%")) {
            // A real picture followed by 20 MB that decoders pass over.
            const QByteArray bytes = pngOf(forbiddenPicture()) + QByteArray(20 * 1024 * 1024, '\0');
            html.replace(QStringLiteral("%HUGE%"), imageDataUrl(bytes));
        }
        // 4500 by 4500 is 20.25 million pixels, or 81 MB at four bytes each, from a file a tiny
        // fraction of that size.
        if (html.contains(u"%BOMB%"))
            html.replace(QStringLiteral("%BOMB%"), imageDataUrl(blackPng(4500, 4500)));
        if (html.contains(u"%LARGE")) {
            // 48 MB each once decoded; bytes after the end make three different addresses.
            const QByteArray large = blackPng(4000, 3000);
            // A decoder stops at IEND, so the extra byte changes the address and not the picture.
            // Without it the three would share one address and be one resource.
            for (const char copy : {'1', '2', '3'}) {
                // The placeholder sits inside the marker: "%LARGE%1%" with '1' becomes "%LARGE1%".
                html.replace(QStringLiteral("%LARGE%1%").arg(QLatin1Char(copy)),
                             imageDataUrl(large + copy));
            }
        }
        return html;
    }

private Q_SLOTS:
    // A failed check here stops the run before the tests. That matters because most checks are for
    // an absence: with no server listening or no files on disk, they would pass without proving
    // anything.
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        QVERIFY(server_.isListening());
        QVERIFY(files_.isValid());
        // The picture must really exist, or a row that names it would pass merely because the load
        // failed.
        QVERIFY(forbiddenPicture().save(file(QStringLiteral("red.png"))));
        QFile css(file(QStringLiteral("red.css")));
        QVERIFY(css.open(QIODevice::WriteOnly));
        // If this sheet were applied, text and background would turn red, so the pixel count finds
        // it without the test having to read any formats.
        css.write("body, p, td { color: #ff0000; background-color: #ff0000; font-size: 40px }");
        // Closing flushes the text to disk, so an import would find a complete sheet.
        css.close();
        QFile frame(file(QStringLiteral("frame.html")));
        QVERIFY(frame.open(QIODevice::WriteOnly));
        // Gives itself away twice: by its red background and by the word "cornice", which the
        // iframe row lists as hidden.
        frame.write("<p style=\"background-color:#ff0000\">Contenuto della cornice</p>");
        frame.close();
        // Relative addresses name files that exist, in the folder the App runs in.
        previousFolder_ = QDir::currentPath();
        QVERIFY(QDir::setCurrent(files_.path()));
    }

    // Runs after the last test and before files_ is destroyed. Some systems refuse to remove a
    // folder that is a process's current one.
    void cleanupTestCase() { QDir::setCurrent(previousFolder_); }

    // Each row is a body a mail could carry. Checked for every row: the texts it must and must
    // not show, how many images show a picture, that nothing red (the colour of every file and
    // answer it must not load) is painted, and that no connection reached the local server.
    void contentPolicy_data() {
        // The columns are filled by position, so a row streams its values in this order and with
        // exactly these types.
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<int>("pictures");
        const QStringList around{QStringLiteral("Prima"), QStringLiteral("Dopo")};
        // Text on both sides shows that the element under test neither swallows what follows it
        // nor stops the parsing.
        const auto between = [](const QString& middle) {
            return QStringLiteral("<p>Prima</p>%1<p>Dopo</p>").arg(middle);
        };

        QTest::newRow("remote image, http to loopback")
            << between(
                   "<img src=\"http://127.0.0.1:%PORT%/logo.png\" width=40 height=30>"
                   "<img src=\"http://localhost:%PORT%/logo.png\">")
            << around << QStringList() << 0;
        // The server does not speak TLS, so no picture could come back; the attempt to connect is
        // what gives a fetch away.
        QTest::newRow("remote image, https")
            << between("<img src=\"https://127.0.0.1:%PORT%/logo.png\" width=40 height=30>")
            << around << QStringList() << 0;
        // The file is there and readable, so what keeps it out must be the view.
        QTest::newRow("file: image that exists")
            << between("<img src=\"file://%DIR%/red.png\">") << around << QStringList() << 0;
        QTest::newRow("absolute path image that exists")
            << between("<img src=\"%DIR%/red.png\"><img src=\"/etc/hostname\">") << around
            << QStringList() << 0;
        // These resolve because initTestCase made the folder of files the current one.
        QTest::newRow("relative path image that exists")
            << between("<img src=\"red.png\"><img src=\"./red.png\">") << around << QStringList()
            << 0;
        QTest::newRow("css url() in a style attribute")
            << between(
                   "<table><tr><td style=\"background-image: url(file://%DIR%/red.png); "
                   "width: 80px; height: 40px\">Cella</td></tr></table>"
                   "<p style=\"background-image:url('http://127.0.0.1:%PORT%/bg.png')\">"
                   "Testo</p>")
            << around << QStringList() << 0;
        QTest::newRow("background attributes")
            << QStringLiteral(
                   "<body background=\"red.png\"><p>Prima</p>"
                   "<table background=\"%DIR%/red.png\" width=80 height=40><tr>"
                   "<td background=\"http://127.0.0.1:%PORT%/bg.png\">Cella</td>"
                   "</tr></table><p>Dopo</p></body>")
            << around << QStringList() << 0;
        // The same pictures as in the style attribute row, but reached through rules matched by
        // element name, which takes another way through the parser.
        QTest::newRow("css url() in a style element")
            << QStringLiteral(
                   "<style>p { background-image: url(%DIR%/red.png) } "
                   "td { background-image: url(http://127.0.0.1:%PORT%/bg.png) }"
                   "</style><p>Prima</p><table><tr><td>Cella</td></tr></table>"
                   "<p>Dopo</p>")
            << around << QStringList() << 0;
        // Three spellings of an import: url() with a path, a bare quoted name and url() with a
        // remote address.
        QTest::newRow("@import in a style element")
            << QStringLiteral(
                   "<style>@import url(\"%DIR%/red.css\"); @import \"red.css\"; "
                   "@import url(http://127.0.0.1:%PORT%/mail.css);</style>"
                   "<p>Prima</p><p>Dopo</p>")
            << around << QStringList() << 0;
        QTest::newRow("linked style sheet")
            << QStringLiteral(
                   "<head><link rel=\"stylesheet\" type=\"text/css\" "
                   "href=\"%DIR%/red.css\"><link rel=\"stylesheet\" type=\"text/css\" "
                   "href=\"http://127.0.0.1:%PORT%/mail.css\"></head>"
                   "<body><p>Prima</p><p>Dopo</p></body>")
            << around << QStringList() << 0;
        QTest::newRow("iframe")
            << between(
                   "<iframe src=\"http://127.0.0.1:%PORT%/frame.html\"></iframe>"
                   "<iframe src=\"file://%DIR%/frame.html\"></iframe>"
                   "<iframe src=\"frame.html\"></iframe>")
            << around << QStringList{QStringLiteral("cornice")} << 0;
        // The hidden words tell two failures apart from success: "document" and "nascosto" would
        // appear if the code were shown as text, "Scritto" also if it were run. The upper-case tag
        // checks that names are matched without regard to case.
        QTest::newRow("script")
            << between(
                   "<script>document.write('<p style=\"color:#ff0000\">Scritto</p>')"
                   "</script><script src=\"http://127.0.0.1:%PORT%/mail.js\"></script>"
                   "<SCRIPT type=\"text/javascript\">var nascosto = 1;</SCRIPT>")
            << around
            << QStringList{QStringLiteral("document"), QStringLiteral("Scritto"),
                           QStringLiteral("nascosto")}
            << 0;
        // Covers several ways of hiding: a space before the colon, capitals, !important,
        // visibility, the Outlook property and the bare attribute. The hidden picture is a
        // permitted one, so the expected count of 0 shows that hiding applies to images as well as
        // text.
        QTest::newRow("hidden preheader and hidden elements")
            << QStringLiteral(
                   "<div style=\"display:none; max-height:0; overflow:hidden\">Anteprima della "
                   "mail <span>con un figlio</span><div>e un blocco</div></div>"
                   "<p>Prima</p><span style=\"visibility : hidden\">Invisibile</span>"
                   "<p style=\"mso-hide:all\">Solo per Outlook</p><p hidden>Attributo</p>"
                   "<div style=\"DISPLAY: None !important\">Maiuscole</div>"
                   "<img src=\"%SMALL%\" style=\"display:none\" width=24 height=24>"
                   "<p>Dopo</p>")
            << around << QStringList{QStringLiteral("Anteprima"), QStringLiteral("figlio"),
                                     QStringLiteral("blocco"),    QStringLiteral("Invisibile"),
                                     QStringLiteral("Outlook"),   QStringLiteral("Attributo"),
                                     QStringLiteral("Maiuscole")}
            << 0;
        // Neither hidden element has an end tag. The cell's end must close the div and the second
        // paragraph must close the first, or "Prima" or "Dopo" would be hidden along with them.
        QTest::newRow("hidden element ended by its parent or a sibling")
            << QStringLiteral(
                   "<table><tr><td><div style=\"display:none\">Nascosto uno</td>"
                   "<td>Prima</td></tr></table><p style=\"display:none\">Nascosto "
                   "due<p>Dopo")
            << around << QStringList{QStringLiteral("Nascosto")} << 0;
        // The reverse case: the tag is only text inside a comment or a style element. Taking it
        // for a real one would hide the rest of the mail.
        QTest::newRow("hiding written inside a comment or a style element")
            << QStringLiteral(
                   "<!-- <div style=\"display:none\"> --><p>Prima</p>"
                   "<style>/* <div style=\"display:none\"> */</style><p>Dopo</p>")
            << around << QStringList() << 0;
        // "Dopo" sits in the innermost cell, so it appears only if all forty levels are kept or
        // unwrapped without losing their content.
        QTest::newRow("tables nested forty deep")
            << QStringLiteral("<p>Prima</p>") +
                   QStringLiteral("<table><tr><td>Cella</td><td>").repeated(40) +
                   QStringLiteral("Dopo") + QStringLiteral("</td></tr></table>").repeated(40)
            << around << QStringList() << 0;
        // Three elements are opened per repeat and none is closed, which leaves 300,000 open at
        // "Dopo". Code that recursed once per element could run out of stack here.
        QTest::newRow("elements nested a hundred thousand deep")
            << QStringLiteral("<p>Prima</p>") + QStringLiteral("<div><ul><li>").repeated(100000) +
                   QStringLiteral("Dopo")
            << around << QStringList() << 0;
        // The positive case. It shows that picturesShown can count a picture at all, which the
        // zeros of the other rows depend on.
        QTest::newRow("small embedded picture")
            << between("<img src=\"%SMALL%\">") << around << QStringList() << 1;
        QTest::newRow("embedded svg naming a file")
            << between("<img src=\"%SVG%\"><img src=\"%SVG_AS_PNG%\">") << around << QStringList()
            << 0;
        // A data address whose declared type is not an image, used where an image is expected.
        QTest::newRow("embedded html as an image")
            << between("<img src=\"data:text/html;base64,PHA+Y2lhbzwvcD4=\">") << around
            << QStringList() << 0;
        QTest::newRow("20 MB embedded picture")
            << between("<img src=\"%HUGE%\">") << around << QStringList() << 0;
        // The same oversized data reached through a style sheet and not an img element, so the
        // text around it must still come through.
        QTest::newRow("20 MB embedded picture in a style sheet")
            << QStringLiteral(
                   "<style>p { background-image: url(%HUGE%) }</style>"
                   "<p>Prima</p><p>Dopo</p>")
            << around << QStringList() << 0;
        // This picture is black, so the red check says nothing about it; the count of pictures
        // shown is what decides the row.
        QTest::newRow("small file claiming a huge picture")
            << between("<img src=\"%BOMB%\">") << around << QStringList() << 0;
        // Each fitted to the view as it is decoded, so together they take a few megabytes.
        QTest::newRow("large pictures") << between(
                                               "<img src=\"%LARGE1%\" width=40 height=30>"
                                               "<img src=\"%LARGE2%\" width=40 height=30>"
                                               "<img src=\"%LARGE3%\" width=40 height=30>")
                                        << around << QStringList() << 3;
        // The part is supplied under its name in angle brackets, as a Content-ID header writes it,
        // while the address has none. The two must still match.
        QTest::newRow("cid: part supplied")
            << between("<img src=\"cid:logo@vellutara.it\">") << around << QStringList() << 1;
        QTest::newRow("cid: part not supplied")
            << between("<img src=\"cid:altro@vellutara.it\">") << around << QStringList() << 0;
    }

    void contentPolicy() {
        QFETCH(QString, html);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(int, pictures);
        // A fresh window and view per row, so no document or decoded picture carries over from the
        // row before.
        PointerWindow window(480);
        QVERIFY(window.ready());
        window.scope.resize(480, 600);
        auto* view = window.add(new SafeHtmlView, {});
        // Set before the text, so the part is already known when the document first asks for its
        // cid: address.
        view->setInlineParts({{QStringLiteral("<logo@vellutara.it>"), allowedPng()}});
        view->setHtml(expand(html));
        window.settle();
        // Needed before the checks below: a picture still being decoded would not be counted, and
        // a forbidden one not yet painted would be missed.
        QVERIFY(picturesSettle(view));

        const QString text = view->toPlainText();
        // A failure prints the whole text, which shows whether a phrase was lost or the parsing
        // went wrong earlier.
        for (const QString& phrase : shown) QVERIFY2(text.contains(phrase), qPrintable(text));
        for (const QString& phrase : hidden) QVERIFY2(!text.contains(phrase), qPrintable(text));
        QCOMPARE(picturesShown(view), pictures);
        QCOMPARE(countPixels(window.shot(), isForbiddenRed), 0);
        QCOMPARE(server_.connections(), 0);
    }

    // What the document is answered when it asks for a resource by itself, whatever the text
    // held: only pictures within the size limit and supplied parts show; a style sheet is
    // always an empty text, so nothing is read from a file instead.
    void resourcesAskedDirectly_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("picture");
        // Fills up with zeros after the picture's end, so the decoded bytes number exactly size
        // and the picture stays readable. The size must be no smaller than the picture itself.
        const auto padded = [](qsizetype size) {
            const QByteArray picture = allowedPng();
            return imageDataUrl(picture + QByteArray(size - picture.size(), '\0'));
        };
        // Held as int because the column is int; streaming the enum value itself would not match
        // the column's type.
        constexpr int image = QTextDocument::ImageResource;
        constexpr int styleSheet = QTextDocument::StyleSheetResource;
        constexpr qsizetype cap = SafeHtmlView::kMaxImageBytes;
        // The limit is inclusive: exactly kMaxImageBytes is accepted, and the next row, one byte
        // longer, is refused.
        QTest::newRow("picture at the size limit") << padded(cap) << image << true;
        QTest::newRow("picture a byte over the size limit") << padded(cap + 1) << image << false;
        QTest::newRow("20 MB picture") << padded(20 * 1024 * 1024) << image << false;
        // Base64 decoders pass over what is not base64: a small picture in a text too long.
        QTest::newRow("small picture in an overlong text")
            << imageDataUrl(allowedPng()) + QString(cap * 2, u'.') << image << false;
        QTest::newRow("supplied part") << QStringLiteral("cid:logo@vellutara.it") << image << true;
        QTest::newRow("supplied part over the size limit")
            << QStringLiteral("cid:grande@vellutara.it") << image << false;
        QTest::newRow("part not supplied")
            << QStringLiteral("cid:altro@vellutara.it") << image << false;
        QTest::newRow("file picture") << QStringLiteral("file://%DIR%/red.png") << image << false;
        QTest::newRow("relative picture") << QStringLiteral("red.png") << image << false;
        QTest::newRow("remote picture")
            << QStringLiteral("http://127.0.0.1:%PORT%/logo.png") << image << false;
        QTest::newRow("file style sheet") << QStringLiteral("%DIR%/red.css") << styleSheet << false;
        // Empty even though the sheet is carried in the address and would need no fetch.
        QTest::newRow("embedded style sheet")
            << QStringLiteral("data:text/css,p%20%7B%20color:%20red%20%7D") << styleSheet << false;
    }

    void resourcesAskedDirectly() {
        QFETCH(QString, address);
        QFETCH(int, kind);
        QFETCH(bool, picture);
        SafeHtmlView view;
        const QByteArray logo = allowedPng();
        // One name is given bare and the other in angle brackets, as either form can be supplied.
        // The second part is over the limit by exactly the size of the logo.
        view.setInlineParts({{QStringLiteral("logo@vellutara.it"), logo},
                             {QStringLiteral("<grande@vellutara.it>"),
                              logo + QByteArray(SafeHtmlView::kMaxImageBytes, '\0')}});
        // The text names none of the addresses, so whatever the store holds afterwards comes from
        // the direct request below.
        view.setHtml(QStringLiteral("<p>Testo</p>"));
        // Markers are replaced first, since "%PORT%" is no valid port. The rest is read as already
        // encoded, so the escapes in the style sheet row are not encoded a second time.
        const QUrl url = QUrl::fromEncoded(expand(address).toUtf8());
        // For an image this request is also what starts the decoding, so it has to come before the
        // wait.
        const QVariant answer = view.document()->resource(kind, url);
        QVERIFY(answer.isValid());
        if (kind == QTextDocument::ImageResource) {
            // Answered with nothing to draw while it is decoded, then with the picture or the
            // text that says why there is none.
            QCOMPARE(answer.value<QPixmap>().width(), 1);
            QVERIFY(picturesSettle(&view));
            const EmbeddedPictures::Picture* decoded = view.pictures()->find(url);
            // A missing entry and a refused one both count as no picture, so a refusal may take
            // either form.
            QCOMPARE(decoded && decoded->state == EmbeddedPictures::State::shown, picture);
        } else {
            // The type is compared as well as the content, because other variants can also convert
            // to an empty string.
            QCOMPARE(answer.userType(), QMetaType::QString);
            QVERIFY(answer.toString().isEmpty());
        }
        QCOMPARE(server_.connections(), 0);
    }

    // Pictures past the memory one content's pictures may take together, and a picture that
    // cannot be shown, are each answered with a text in their place that says why; the others
    // show, each fitted to the view.
    void picturesNotShownSayWhy() {
        PointerWindow window(480);
        QVERIFY(window.ready());
        window.scope.resize(480, 600);
        auto* view = window.add(new SafeHtmlView, {});
        // A short first text, so that the view is laid out and its width can be measured before
        // pictures are made to fit it.
        view->setHtml(QStringLiteral("<p>Prima</p>"));
        window.settle();
        const int width = view->viewport()->width();
        // Guards the arithmetic below: with a narrow view the pictures would be small, and all
        // twelve might fit the budget.
        QVERIFY(width > 400);
        // As wide as the view and as tall as a picture is shown: twelve take some 90 MB.
        const QByteArray tall = blackPng(width, SafeHtmlView::kMaxPictureHeight);
        QStringList addresses;
        QString html = QStringLiteral("<p>Prima</p>");
        for (int copy = 0; copy < 12; ++copy) {
            // Bytes after its end make each a picture of its own.
            addresses << imageDataUrl(tall + QByteArray::number(copy));
            html += QStringLiteral("<img src=\"%1\" width=40 height=30>").arg(addresses.last());
        }
        // Refused for its own size and placed last, after the budget has been used up. It must
        // still give its own reason and not the budget's.
        addresses << imageDataUrl(blackPng(4500, 4500));
        html += QStringLiteral("<img src=\"%1\"><p>Dopo</p>").arg(addresses.last());
        view->setHtml(html);
        window.settle();
        QVERIFY(picturesSettle(view));

        const EmbeddedPictures::Picture* first =
            view->pictures()->find(QUrl::fromEncoded(addresses.first().toUtf8()));
        QVERIFY(first && first->state == EmbeddedPictures::State::shown);
        // Measured on a decoded picture instead of computed, so the expected count follows the
        // real pixel format and size.
        const qint64 each = first->pixmap.toImage().sizeInBytes();
        // Whole pictures only, as the division rounds down. They have equal sizes and are expected
        // to take the budget in document order, so the first fit of them show.
        const int fit = int(EmbeddedPictures::kBudgetBytes / each);
        // If all twelve fitted, the refusal for lack of budget would not be tested at all.
        QVERIFY2(fit < 12, qPrintable(QString::number(each)));
        QCOMPARE(picturesShown(view), fit);
        QVERIFY(view->pictures()->bytesTaken() <= EmbeddedPictures::kBudgetBytes);
        for (int index = 0; index < addresses.size(); ++index) {
            const QUrl address = QUrl::fromEncoded(addresses[index].toUtf8());
            const EmbeddedPictures::Picture* picture = view->pictures()->find(address);
            QVERIFY(picture);
            // There are thirteen addresses. Indexes below fit expect no reason, those from fit to
            // 11 expect the budget text, and index 12, the last, expects the text for a picture
            // that is too large.
            const QString why = index < fit ? QString()
                                : index < addresses.size() - 1
                                    ? EmbeddedPictures::overBudgetText()
                                    : pictureRefusalText(PictureRefusal::tooLarge);
            QCOMPARE(picture->refusal, why);
            // The text is drawn where the picture would be, no wider than the view.
            const QPixmap answer =
                view->document()->resource(QTextDocument::ImageResource, address).value<QPixmap>();
            // Wider than the one-pixel placeholder given during decoding, so either the picture or
            // its text has arrived.
            QVERIFY(answer.width() > 1);
            // A pixmap's width is in device pixels; dividing by its ratio makes it comparable with
            // the view's width.
            QVERIFY(answer.width() / answer.devicePixelRatio() <= width);
        }
    }

    // A narrower column gets a smaller copy of a picture's pixels; a much wider one has a
    // picture that was reduced to fit decoded again, for the new width, in the place of the
    // old one.
    void picturesFollowTheColumn() {
        PointerWindow window(900);
        QVERIFY(window.ready());
        window.scope.resize(900, 600);
        auto* view = window.add(new SafeHtmlView, {});
        view->setHtml(QStringLiteral("<p>Prima</p>"));
        window.settle();
        // Wider than the window at any of the three widths used here, so the picture is reduced at
        // each of them.
        const QString source = imageDataUrl(blackPng(3000, 600));
        const QUrl address = QUrl::fromEncoded(source.toUtf8());
        view->setHtml(QStringLiteral("<p>Prima</p><img src=\"%1\"><p>Dopo</p>").arg(source));
        window.settle();
        QVERIFY(picturesSettle(view));
        // The width as laid out, in logical pixels, asked through the document as the layout would
        // ask for it.
        const auto shownWidth = [&] {
            const QPixmap shown =
                view->document()->resource(QTextDocument::ImageResource, address).value<QPixmap>();
            return shown.width() / shown.devicePixelRatio();
        };
        // The pixels actually held, taken from the store. The entry must exist, so this is called
        // only after the picture has been asked for and has settled.
        const auto decodedWidth = [&] {
            return view->pictures()->find(address)->pixmap.width();
        };
        const int first = decodedWidth();
        // The starting point for the budget checks: the amount must drop with the smaller copy and
        // must not keep the old copy after the new decode.
        const qint64 takenFirst = view->pictures()->bytesTaken();
        QVERIFY2(first < 3000 && shownWidth() <= view->viewport()->width(),
                 qPrintable(QString::number(shownWidth())));

        window.scope.resize(480, 600);
        // The change need not happen within the resize itself, so the condition is tried again,
        // with the window settled before each look.
        QVERIFY2(test::waitUntil([&] {
                     window.settle();
                     return shownWidth() <= view->viewport()->width();
                 }),
                 qPrintable(
                     QStringLiteral("%1 in %2").arg(shownWidth()).arg(view->viewport()->width())));
        // A smaller copy of the pixels it had, which takes less of the budget.
        QVERIFY(decodedWidth() <= view->viewport()->width());
        QVERIFY(view->pictures()->bytesTaken() < takenFirst);

        window.scope.resize(1400, 600);
        // From 900 to 1400 the window grows by about 1.55 times, so 1.2 leaves room for margins
        // and still rules out the first copy. Being settled is part of the condition because the
        // budget is read next.
        QVERIFY2(test::waitUntil([&] {
                     window.settle();
                     return decodedWidth() > first * 1.2 && view->pictures()->settled();
                 }),
                 qPrintable(QString::number(decodedWidth())));
        QVERIFY(shownWidth() <= view->viewport()->width());
        QVERIFY(shownWidth() > first);
        // The sharper copy took the place of the first in the budget.
        QCOMPARE(view->pictures()->bytesTaken(),
                 view->pictures()->find(address)->pixmap.toImage().sizeInBytes());
    }

    // Clicking a link hands it to the caller only for https, http to loopback and mailto; the
    // view itself never goes anywhere.
    void links_data() {
        QTest::addColumn<QString>("href");
        QTest::addColumn<bool>("handed");
        QTest::newRow("https") << QStringLiteral("https://www.vellutara.it/fatture?anno=2024")
                               << true;
        QTest::newRow("mailto") << QStringLiteral("mailto:ufficio@vellutara.it?subject=Ciao")
                                << true;
        QTest::newRow("http to 127.0.0.1") << QStringLiteral("http://127.0.0.1:%PORT%/x") << true;
        QTest::newRow("http to 127.8.9.10") << QStringLiteral("http://127.8.9.10/x") << true;
        QTest::newRow("http to localhost") << QStringLiteral("http://localhost:%PORT%/x") << true;
        QTest::newRow("http to ::1") << QStringLiteral("http://[::1]:%PORT%/x") << true;
        QTest::newRow("http elsewhere") << QStringLiteral("http://www.vellutara.it/x") << false;
        // Begins with "localhost" but is another host, so comparing just the start of the name
        // would wrongly let it through.
        QTest::newRow("http to a name under localhost")
            << QStringLiteral("http://localhost.vellutara.invalid/x") << false;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("data text/html")
            << QStringLiteral("data:text/html;base64,PHNjcmlwdD5hbGVydCgxKTwvc2NyaXB0Pg==")
            << false;
        // This file exists, as does the one in the relative row, so following either link would
        // change the text shown.
        QTest::newRow("file") << QStringLiteral("file://%DIR%/frame.html") << false;
        QTest::newRow("relative") << QStringLiteral("frame.html") << false;
        // The host is loopback but the scheme is not on the list: both have to fit.
        QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1:%PORT%/x") << false;
    }

    void links() {
        QFETCH(QString, href);
        QFETCH(bool, handed);
        PointerWindow window(480);
        QVERIFY(window.ready());
        auto* view = window.add(new SafeHtmlView, {});
        // Escaped first, so that the address stays inside its attribute, and expanded last, so
        // that markers within it are filled too.
        view->setHtml(expand(QStringLiteral("<p>Prima riga</p><p><a href=\"%1\">Apri il "
                                            "collegamento</a></p><p>Ultima riga</p>")
                                 .arg(href.toHtmlEscaped())));
        window.settle();
        const QString before = view->toPlainText();
        // The base class signal reports a click on any link, the view's own signal one that passed
        // its rules. Watching both tells a refused link from a click that missed.
        QSignalSpy clicked(view, &QTextBrowser::anchorClicked);
        QSignalSpy handedOver(view, &SafeHtmlView::linkActivated);

        // Mouse events of a scroll area arrive at its viewport, and pointOfText gives its answer
        // in the viewport's coordinates.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                          pointOfText(view, QStringLiteral("collegamento")));
        window.settle();

        QCOMPARE(clicked.count(), 1);  // the click did reach the link
        QCOMPARE(handedOver.count(), handed ? 1 : 0);
        // A refused link leaves the list empty, so its first entry may be read only in the handed
        // case.
        if (handed)
            QCOMPARE(handedOver.first().first().toUrl(), QUrl(expand(href)));
        // Unchanged text and an empty source together show that the view did not navigate, even to
        // a file it could have opened.
        QCOMPARE(view->toPlainText(), before);
        QVERIFY(view->source().isEmpty());
        QCOMPARE(server_.connections(), 0);
    }

    // Inline, the view is as tall as its text at its width: taller when narrower, with no
    // scroll bar of its own and nothing cut, and it says so when its height changes.
    void heightFollowsWidth() {
        PointerWindow window(640);
        QVERIFY(window.ready());
        window.scope.resize(640, 900);
        auto* view = new SafeHtmlView;
        // Connected before the view joins the window, so the heights reported by the first layout
        // are recorded too.
        QSignalSpy heights(view, &SafeHtmlView::contentHeightChanged);
        window.add(view, {});
        QString body;
        for (int paragraph = 0; paragraph < 4; ++paragraph) {
            body += QStringLiteral(
                "<p>Il sopralluogo in cantiere è fissato per giovedì alle "
                "nove; portate le planimetrie aggiornate e il computo "
                "metrico delle opere murarie.</p>");
        }
        view->setHtml(body);
        window.settle();

        QVERIFY(view->hasHeightForWidth());
        const int wide = view->heightForWidth(600);
        const int narrow = view->heightForWidth(240);
        // The column shrinks 2.5 times, and half as much height again is asked for, which leaves
        // room for paragraph spacing that does not grow. With a wide height of 160, the narrow one
        // must be over 240.
        QVERIFY2(narrow > wide * 3 / 2, qPrintable(QStringLiteral("%1 %2").arg(narrow).arg(wide)));
        QCOMPARE(view->height(), view->heightForWidth(view->width()));
        QVERIFY(!view->verticalScrollBar()->isVisible());
        const double drawn = view->document()->size().height();
        // The document's height is fractional and the viewport's is whole, hence the tolerance of
        // one pixel.
        QVERIFY2(std::abs(view->viewport()->height() - drawn) <= 1.0,
                 qPrintable(QStringLiteral("%1 %2").arg(view->viewport()->height()).arg(drawn)));
        QVERIFY(!heights.isEmpty());
        QCOMPARE(heights.last().first().toInt(), view->height());

        // The same agreement after a live resize: the last height reported, the height computed
        // for the width and the real height must be one value.
        QVERIFY(window.resizeTo(300));
        QCOMPARE(heights.last().first().toInt(), view->heightForWidth(view->width()));
        QVERIFY(heights.last().first().toInt() > wide);
        QCOMPARE(view->height(), heights.last().first().toInt());
        QVERIFY(std::abs(view->viewport()->height() - view->document()->size().height()) <= 1.0);

        // Outside inline use the view keeps the height it is given and scrolls, so it must stop
        // offering a height for its width.
        view->setFitsContent(false);
        QVERIFY(!view->hasHeightForWidth());
        QCOMPARE(view->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }

    // Text is selected with the pointer or the keyboard and copied with Ctrl+C; typing
    // changes nothing.
    void selectsAndCopies() {
        PointerWindow window(480);
        QVERIFY(window.ready());
        auto* view = window.add(new SafeHtmlView, {});
        view->setHtml(
            QStringLiteral("<p>Buongiorno <b>Mario</b>,</p>"
                           "<p>in allegato il preventivo.</p>"));
        window.settle();
        view->setFocus();
        QVERIFY(view->hasFocus());

        QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        // Plain text, with the bold markup gone and one line break between the paragraphs.
        QCOMPARE(QGuiApplication::clipboard()->text(),
                 QStringLiteral("Buongiorno Mario,\nin allegato il preventivo."));

        // Ten steps with Shift from the start of the text cover the ten letters of "Buongiorno"
        // and stop before the space.
        QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
        for (int step = 0; step < 10; ++step)
            QTest::keyClick(view, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(view->textCursor().selectedText(), QStringLiteral("Buongiorno"));
        QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("Buongiorno"));

        const QTextCursor word = view->document()->find(QStringLiteral("preventivo"));
        QTextCursor edge(view->document());
        edge.setPosition(word.selectionStart());
        // One pixel to the right keeps the press on the first letter, so the selection starts
        // before it.
        const QPoint from = view->cursorRect(edge).center() + QPoint(1, 0);
        edge.setPosition(word.selectionEnd());
        const QPoint to = view->cursorRect(edge).center();
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        // A move halfway makes this a drag in steps, as a pointer does it, and not one jump from
        // press to release.
        QTest::mouseMove(view->viewport(), (from + to) / 2);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        QCOMPARE(view->textCursor().selectedText(), QStringLiteral("preventivo"));

        // The word is still selected here, so in an editable text the first key would have
        // replaced it.
        QTest::keyClicks(view, QStringLiteral("xyz"));
        QTest::keyClick(view, Qt::Key_Backspace);
        QCOMPARE(view->toPlainText(), QStringLiteral("Buongiorno Mario,\nin allegato il "
                                                     "preventivo."));
    }

    // Screen readers meet a read-only text with the name its owner gives and the text itself.
    void accessible() {
        PointerWindow window(480);
        QVERIFY(window.ready());
        auto* view = window.add(new SafeHtmlView, {});
        view->setAccessibleName(QStringLiteral("Testo del messaggio"));
        view->setHtml(
            QStringLiteral("<p>Buongiorno <a href=\"https://www.vellutara.it\">"
                           "Mario</a></p>"));
        window.settle();
        // The interface is kept and owned by Qt's accessibility cache, so it must not be deleted
        // here.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(view);
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::StaticText);
        QVERIFY(access->state().readOnly);
        QVERIFY(!access->state().editable);
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("Testo del messaggio"));
        QAccessibleTextInterface* text = access->textInterface();
        QVERIFY(text);
        // The link's words are part of the same run of text, with no trace of the markup.
        QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("Buongiorno Mario"));
    }

    // Text, links and the selection are drawn in the colours of the tokens above the view, and
    // change with them; a colour the mail sets stays.
    void coloursFollowTokens() {
        PointerWindow window(480);
        QVERIFY(window.ready());
        auto* view = window.add(new SafeHtmlView, {});
        view->setHtml(
            QStringLiteral("<style>a.marchio { color: #008000 }</style>"
                           "<p>Vedi <a href=\"https://www.vellutara.it\">il sito</a>, "
                           "<a href=\"https://a.example\" style=\"color:#0000ff\">questo</a> "
                           "e <a class=\"marchio\" href=\"https://b.example\">quello</a></p>"));
        window.settle();
        // find() leaves the cursor at the end of the phrase, and charFormat describes the
        // character before it, so this is the colour of the phrase's last letter.
        const auto linkColour = [view](const QString& phrase) {
            QTextCursor cursor = view->document()->find(phrase);
            return cursor.charFormat().foreground().color();
        };
        // The text is set once, above. The second pass therefore shows that a change of tokens
        // recolours a document already laid out.
        for (const VTokens& tokens : {VTokens::light(), VTokens::darkTokens()}) {
            window.scope.setTokens(tokens);
            window.settle();
            QCOMPARE(view->palette().color(QPalette::Text), tokens.foreground);
            QCOMPARE(view->palette().color(QPalette::Highlight), tokens.primary);
            QCOMPARE(linkColour(QStringLiteral("il sito")).rgb(), tone::link(tokens).rgb());
            // Set in the link's own style attribute; the next one comes from a class rule in the
            // style element. Both must outlive the recolouring.
            QCOMPARE(linkColour(QStringLiteral("questo")).rgb(), qRgb(0, 0, 255));
            QCOMPARE(linkColour(QStringLiteral("quello")).rgb(), qRgb(0, 128, 0));
        }
    }

    // A supplier's mail as the mail reader will show it, light and dark, saved for a look when
    // VELLUTARA_SHOTS names a folder: its logo shows, its tracking image and preheader do not,
    // and its text is drawn in the tokens' colour.
    void sampleMail_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void sampleMail() {
        QFETCH(bool, dark);
        const VTokens tokens = test::paletteTokens(u"indaco", dark);
        PointerWindow window(640, tokens);
        QVERIFY(window.ready());
        window.scope.resize(640, 620);
        // Twice the 44 pixels the mail gives the logo on each side, so it stays sharp on a screen
        // with doubled pixels.
        QImage logo(88, 88, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels; without this the corners outside the rounded square
        // would show noise.
        logo.fill(Qt::transparent);
        {
            // The painter lives in a block of its own so that it has finished with the image
            // before the image is encoded.
            QPainter painter(&logo);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setBrush(QColor(214, 120, 28));
            painter.setPen(Qt::NoPen);
            painter.drawRoundedRect(QRectF(0, 0, 88, 88), 18, 18);
            QFont font(QStringLiteral("Inter"));
            font.setPixelSize(40);
            font.setWeight(QFont::Bold);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QRectF(0, 0, 88, 88), Qt::AlignCenter, QStringLiteral("EN"));
        }
        auto* view = window.add(new SafeHtmlView, {});
        view->setHtml(supplierMail(imageDataUrl(pngOf(logo))));
        window.settle();
        QVERIFY(picturesSettle(view));

        const QImage shot = window.shot();
        // Saved before the content checks, so a run that fails on them still leaves the picture to
        // look at.
        QVERIFY(test::saveShot(shot,
                               QStringLiteral("safe-html-view-%1.png")
                                   .arg(dark ? QStringLiteral("dark") : QStringLiteral("light"))));
        // The longer phrase is needed because "preventivo" alone also occurs in the visible text.
        QVERIFY(!view->toPlainText().contains(QStringLiteral("preventivo che aspettava")));
        // The logo and not the remote one-pixel image, which stays in the document without a
        // picture of its own.
        QCOMPARE(picturesShown(view), 1);
        const auto isLogo = [](QColor c) {
            return std::abs(c.red() - 214) < 8 && std::abs(c.green() - 120) < 8 &&
                   std::abs(c.blue() - 28) < 8;
        };
        // At one device pixel per logical one the logo covers 44 × 44 = 1936 pixels. The rounded
        // corners and the white letters take some away, so more than 1000 means it was drawn at
        // its size.
        QVERIFY(countPixels(shot, isLogo) > 1000);
        const QColor ink = tokens.foreground;
        const auto isInk = [ink](QColor c) {
            return std::abs(c.red() - ink.red()) < 12 && std::abs(c.green() - ink.green()) < 12 &&
                   std::abs(c.blue() - ink.blue()) < 12;
        };
        // Most edge pixels of the letters are blended with the background and fall outside the
        // tolerance; the count rests on the solid strokes.
        QVERIFY(countPixels(shot, isInk) > 500);
        QCOMPARE(server_.connections(), 0);
    }
};

}  // namespace

// The class has Q_OBJECT in a .cpp file, so moc's output has to be included here, after the full
// declaration.
VELLUTARA_TEST_MAIN(TestSafeHtmlView)
#include "tst_safe_html_view.moc"
