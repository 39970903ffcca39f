// The hostile mails of a user's test drawn light and dark, on a desktop window and on a phone:
// an HTML body whose textarea of nested tables is left out between its greeting and its
// closing, and the 5 MB plain body opened and then read some way down, where its parts meet
// with no gap or overlap a reader could see; a body whose style sheet's link stands before its
// paragraphs, all of them shown; a chain of tables nested past what the reader lays out,
// flattened; a photo refitted to a narrower and a wider column. VELLUTARA_SHOTS keeps the
// pictures.

#include "controls/embedded_pictures.h"
#include "controls/html_filter.h"
#include "controls/parts_cut_line.h"
#include "controls/safe_html_view.h"
#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/app_fonts.h"
#include "hostile_mail.h"
#include "hostile_pictures.h"
#include "labelled.h"
#include "mail_window.h"
#include "pixel_colours.h"
#include "screens/mail/compose_window.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/message_card.h"
#include "screens/mail/signature_dialog.h"
#include "shots.h"
#include "suite_main.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>

#include <algorithm>

using namespace vellutara;
using test::waitUntil;

namespace {

QString hostileShotName(const char* what, bool phone, bool dark) {
    return test::shotName(QStringLiteral("mail-hostile"), what, phone, dark);
}

// A window of `size` in the theme, its column with no margins, with no mail read before.
bool startShotWindow(test::MailWindow& window, QSize size, bool dark) {
    MailReadCache::instance().clear();
    if (!window.start(size, dark ? VTokens::darkTokens() : VTokens::light()))
        return false;
    window.column->setContentsMargins(0, 0, 0, 0);
    return true;
}

// How deep the tables of a shown body nest.
int shownTableDepth(const QTextFrame* frame) {
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames()) {
        const bool table = qobject_cast<const QTextTable*>(child) != nullptr;
        const int below = shownTableDepth(child) + (table ? 1 : 0);
        deepest = std::max(deepest, below);
    }
    return deepest;
}

// A site photo stand-in: sky over a brick-red wall, 3000 × 900 pixels, as PNG bytes.
const QColor kSky(90, 160, 220);
QByteArray sitePhoto() {
    QImage photo(3000, 900, QImage::Format_RGB32);
    photo.fill(kSky);
    QPainter(&photo).fillRect(QRect(0, 500, 3000, 400), QColor(170, 70, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "PNG");
    return bytes;
}

// How many pixels of the area, every other one each way, are the photo's sky.
int skyPixels(const QImage& shot, const QRect& area) {
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2)
            count += test::colourDistance(shot.pixelColor(x, y), kSky) < 12;
    }
    return count;
}

}  // namespace

class TestHostileMailShots : public QObject {
    Q_OBJECT

    MailReader* openFiled(test::MailWindow& window, const QString& id, const QString& type,
                          const QString& content) {
        test::hostile::fileInInbox(window.service.service().store(), test::MailWindow::kUfficio,
                                   test::hostile::message(id, type, content));
        auto* reader = window.add(
            new MailReader({.accountId = test::MailWindow::kUfficio,
                            .message = Rec::of(test::hostile::message(id, type, QString())),
                            .folder = QStringLiteral("inbox")}));
        waitUntil([reader] { return !reader->isLoading() && !reader->cards().empty(); });
        window.playOut();
        return reader;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addThemeRows(); }
    void shots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        test::MailWindow window;
        QVERIFY(startShotWindow(window, phone ? QSize(390, 780) : QSize(980, 760), dark));

        MailReader* html =
            openFiled(window, QStringLiteral("AAMkHostile/Shot+1="), QStringLiteral("html"),
                      QStringLiteral("<p>Buongiorno,</p><p>vi inoltro il modulo compilato.</p>") +
                          test::hostile::textareaTables() +
                          QStringLiteral("<p>Cordiali saluti,<br><b>Collaudo Utente</b></p>"));
        QVERIFY(!html->cards().empty() && html->cards().front()->bodyComplete());
        const QImage htmlShot = window.scope->grab().toImage();
        QVERIFY(test::saveShot(htmlShot, hostileShotName("html", phone, dark)));
        const QRect chrome(0, 0, htmlShot.width(),
                           test::placeIn(html->conversation(), window.scope.get()).top());
        VERIFY_SHOT(test::themeFault(htmlShot, dark, chrome));
        VERIFY_SHOT(test::blankFault(
            htmlShot, test::placeIn(html->cards().front()->sheet(), window.scope.get())));
        delete html;

        MailReader* plain = openFiled(window, QStringLiteral("AAMkHostile/Shot+2="),
                                      QStringLiteral("text"), test::hostile::longPlainText());
        MessageCard* card = plain->cards().front();
        QVERIFY(card->plainBody());
        const QImage opened = window.scope->grab().toImage();
        QVERIFY(test::saveShot(opened, hostileShotName("plain", phone, dark)));
        VERIFY_SHOT(test::themeFault(opened, dark, chrome));
        VERIFY_SHOT(test::blankFault(opened, test::placeIn(card->plainBody(), window.scope.get())));

        // Read on a few screens, then the meeting of two parts in the middle of the window.
        QScrollBar* bar = plain->conversation()->verticalScrollBar();
        for (int page = 0; page < 4; ++page) {
            bar->setValue(bar->maximum());
            window.playOut();
        }
        QVERIFY(card->plainParts().size() > 2);
        const QLabel* second = card->plainParts()[1];
        bar->setValue(second->mapTo(plain->conversation()->widget(), QPoint(0, 0)).y() -
                      plain->conversation()->viewport()->height() / 2);
        window.playOut();
        const QImage read = window.scope->grab().toImage();
        QVERIFY(test::saveShot(read, hostileShotName("plain-read", phone, dark)));
        VERIFY_SHOT(test::themeFault(read, dark, chrome));
        VERIFY_SHOT(test::blankFault(
            read, test::placeIn(second, window.scope.get())
                      .intersected(test::placeIn(plain->conversation(), window.scope.get()))));
    }

    // Head elements: a mail whose body holds a style sheet's link, as a newsletter pasted into
    // a reply does, shows every paragraph after it.
    void linkShots_data() { test::addThemeRows(); }
    void linkShots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        test::MailWindow window;
        QVERIFY(startShotWindow(window, phone ? QSize(390, 780) : QSize(1440, 900), dark));
        MailReader* reader = openFiled(
            window, QStringLiteral("AAMkHostile/Shot+3="), QStringLiteral("html"),
            QStringLiteral("<p>Buongiorno,</p><link rel=stylesheet href=\"https://esempio.it/"
                           "stile.css\"><p>vi inoltro l'offerta per i ponteggi del cantiere di "
                           "via Roma.</p><p>Cordiali saluti,<br><b>Collaudo Utente</b></p>"));
        QVERIFY(!reader->cards().empty() && reader->cards().front()->bodyComplete());
        const QImage shot = window.scope->grab().toImage();
        QVERIFY(test::saveShot(shot, hostileShotName("link", phone, dark)));
        const SafeHtmlView* sheet = reader->cards().front()->sheet();
        QVERIFY(sheet->toPlainText().contains(QStringLiteral("Collaudo Utente")));
        const QRect chrome(0, 0, shot.width(),
                           test::placeIn(reader->conversation(), window.scope.get()).top());
        VERIFY_SHOT(test::themeFault(shot, dark, chrome));
        // The paragraphs after the link are drawn: the lower half of the body is not blank.
        const QRect body = test::placeIn(sheet, window.scope.get());
        VERIFY_SHOT(test::blankFault(shot, body.adjusted(0, body.height() / 2, 0, 0)));
        delete reader;
    }

    // Long HTML bodies: a list too long to show whole stops after a few parts with the line
    // that says so and its button, on the card under the white sheet, read in both themes.
    void cutLineShots_data() { test::addThemeRows(); }
    void cutLineShots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        test::MailWindow window;
        QVERIFY(startShotWindow(window, phone ? QSize(390, 780) : QSize(1440, 900), dark));
        MailReader* reader = openFiled(window, QStringLiteral("AAMkHostile/Shot+3="),
                                       QStringLiteral("html"), test::hostile::htmlListItems(3000));
        MessageCard* card = reader->cards().front();
        QVERIFY(waitUntil([card] { return card->bodyCut() || card->bodyComplete(); }, 60000));
        QVERIFY(card->bodyCut());
        reader->conversation()->ensureWidgetVisible(card->cutLine(), 0, 120);
        window.playOut();
        const QImage shot = window.scope->grab().toImage();
        QVERIFY(test::saveShot(shot, hostileShotName("html-cut", phone, dark)));
        const QRect line = test::placeIn(card->cutLine(), window.scope.get());
        QVERIFY(test::placeIn(reader->conversation(), window.scope.get()).contains(line));
        VERIFY_SHOT(test::blankFault(shot, line));
        const auto* text = card->cutLine()->findChild<ToneText*>();
        QVERIFY(text && text->isVisible());
        VERIFY_SHOT(test::contrastFault(shot, test::placeIn(text, window.scope.get()), 4.5));
        const auto* more = test::labelled<VButton>(card, MessageCard::showMoreLabel());
        QVERIFY(more);
        VERIFY_SHOT(test::contrastFault(shot, test::placeIn(more, window.scope.get()), 3.0));
    }

    // A signature as long: the signature dialog's preview and the composer show its start with
    // the line that says so, read in both themes.
    void longSignatureShots_data() { test::addThemeRows(); }
    void longSignatureShots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        const QSize size = phone ? QSize(390, 780) : QSize(1440, 900);
        test::MailWindow window;
        QVERIFY(window.start(size, dark ? VTokens::darkTokens() : VTokens::light()));
        window.service.service().store().area(QStringLiteral("mailbox"))["signatures"]["3"] =
            test::hostile::htmlListItems(3000).toStdString();

        auto* compose = window.add(new Compose({.accountId = test::MailWindow::kUfficio}));
        QVERIFY(waitUntil([compose] { return !compose->signature().isEmpty(); }, 60000));
        window.playOut();
        auto* composeCut = test::labelled<ToneText>(
            compose, QStringLiteral("La firma è troppo lunga: qui ne è mostrato solo l'inizio, il "
                                    "messaggio la porta per intero."));
        QVERIFY(composeCut);
        QWidget* scroll = compose->signaturePreview()->parentWidget();
        while (scroll && !qobject_cast<QScrollArea*>(scroll)) scroll = scroll->parentWidget();
        QVERIFY(scroll);
        static_cast<QScrollArea*>(scroll)->ensureWidgetVisible(composeCut, 0, 60);
        window.playOut();
        const QImage composeShot = window.scope->grab().toImage();
        QVERIFY(test::saveShot(composeShot, hostileShotName("signature-composer", phone, dark)));
        VERIFY_SHOT(
            test::contrastFault(composeShot, test::placeIn(composeCut, window.scope.get()), 4.5));
        delete compose;

        showSignatureDialog(window.page, test::MailWindow::kUfficio);
        SignatureDialog* dialog = test::loadedSignatureDialog(60000);
        QVERIFY(dialog);
        window.playOut();
        QVERIFY(dialog->previewCut() && dialog->previewCut()->isVisible());
        const QImage dialogShot = window.scope->grab().toImage();
        QVERIFY(test::saveShot(dialogShot, hostileShotName("signature-dialog", phone, dark)));
        VERIFY_SHOT(test::contrastFault(
            dialogShot, test::placeIn(dialog->previewCut(), window.scope.get()), 4.5));
        VERIFY_SHOT(
            test::blankFault(dialogShot, test::placeIn(dialog->preview(), window.scope.get())));
    }

    // A forwarded chain of twenty tables, each in the last one's cell: those past the nesting
    // the reader lays out are flattened, their text shown in the innermost table kept, the
    // greeting before and the closing after it, on a column that does not scroll sideways.
    void deepTableShots_data() { test::addThemeRows(); }
    void deepTableShots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        test::MailWindow window;
        QVERIFY(startShotWindow(window, phone ? QSize(390, 844) : QSize(1440, 900), dark));
        QString chain;
        for (int level = 1; level <= 20; ++level) {
            chain += QStringLiteral(
                         "<table border=1 cellpadding=4><tr><td>Inoltro %1: "
                         "messaggio precedente.")
                         .arg(level);
        }
        chain += QStringLiteral("<p>Il preventivo del ponteggio è approvato.</p>") +
                 QStringLiteral("</td></tr></table>").repeated(20);
        MailReader* reader =
            openFiled(window, QStringLiteral("AAMkHostile/Shot+5="), QStringLiteral("html"),
                      QStringLiteral("<p>Buongiorno,</p>") + chain +
                          QStringLiteral("<p>Cordiali saluti,<br><b>Collaudo Utente</b></p>"));
        QVERIFY(!reader->cards().empty() && reader->cards().front()->bodyComplete());
        const SafeHtmlView* sheet = reader->cards().front()->sheet();
        const QString text = sheet->toPlainText();
        for (const QString& shown :
             {QStringLiteral("Buongiorno,"), QStringLiteral("Inoltro 1:"),
              QStringLiteral("Inoltro 20:"), QStringLiteral("Il preventivo del ponteggio"),
              QStringLiteral("Collaudo Utente")})
            QVERIFY2(text.contains(shown), qPrintable(shown));
        QCOMPARE(shownTableDepth(sheet->document()->rootFrame()), html::kMaxTableDepth);
        QVERIFY2(sheet->document()->size().width() <= sheet->viewport()->width() + 0.5,
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(sheet->document()->size().width())
                                .arg(sheet->viewport()->width())));
        const QImage shot = window.scope->grab().toImage();
        QVERIFY(test::saveShot(shot, hostileShotName("deep-table", phone, dark)));
        const QRect chrome(0, 0, shot.width(),
                           test::placeIn(reader->conversation(), window.scope.get()).top());
        VERIFY_SHOT(test::themeFault(shot, dark, chrome));
        VERIFY_SHOT(test::blankFault(shot, test::placeIn(sheet, window.scope.get())));
    }

    // The photo of a mail refitted when its column changes: a desktop window made as narrow as
    // a phone takes a smaller copy, and a phone's widened to a desktop a sharper one; either
    // way the photo is drawn whole in the column, with nothing to scroll sideways.
    void refitShots_data() {
        QTest::addColumn<bool>("narrower");
        QTest::addColumn<bool>("dark");
        for (const bool narrower : {true, false}) {
            for (const bool dark : {false, true}) {
                QTest::addRow("%s %s", narrower ? "narrower" : "wider", dark ? "dark" : "light")
                    << narrower << dark;
            }
        }
    }
    void refitShots() {
        QFETCH(bool, narrower);
        QFETCH(bool, dark);
        const QSize desktop(1440, 900);
        const QSize phone(390, 844);
        test::MailWindow window;
        QVERIFY(startShotWindow(window, narrower ? desktop : phone, dark));
        const QString address = test::hostile::pictureAddress(sitePhoto());
        MailReader* reader = openFiled(
            window, QStringLiteral("AAMkHostile/Shot+6="), QStringLiteral("html"),
            QStringLiteral("<p>Buongiorno,</p><p>ecco la foto del cantiere:</p><p><img src=\"%1\">"
                           "</p><p>Cordiali saluti,<br><b>Collaudo Utente</b></p>")
                .arg(address));
        SafeHtmlView* sheet = reader->cards().front()->sheet();
        const QUrl url = QUrl::fromEncoded(address.toUtf8());
        const auto decodedWidth = [&] {
            const EmbeddedPictures::Picture* picture = sheet->pictures()->find(url);
            return picture && picture->state == EmbeddedPictures::State::shown
                       ? picture->pixmap.width()
                       : 0;
        };
        QVERIFY(waitUntil([&] { return decodedWidth() > 0 && sheet->pictures()->settled(); }));
        const int first = decodedWidth();

        window.scope->resize(narrower ? phone : desktop);
        QVERIFY2(waitUntil([&] {
                     window.playOut();
                     const int now = decodedWidth();
                     return sheet->pictures()->settled() &&
                            (narrower ? now > 0 && now < first : now > first * 1.2);
                 }),
                 qPrintable(QStringLiteral("%1 then %2").arg(first).arg(decodedWidth())));
        window.playOut();
        const QImage shot = window.scope->grab().toImage();
        // Named by where it ends: the narrower column on a phone, the wider on a desktop.
        QVERIFY(test::saveShot(
            shot, hostileShotName(narrower ? "refit-narrower" : "refit-wider", narrower, dark)));
        QVERIFY2(sheet->document()->size().width() <= sheet->viewport()->width() + 0.5,
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(sheet->document()->size().width())
                                .arg(sheet->viewport()->width())));
        const QRect chrome(0, 0, shot.width(),
                           test::placeIn(reader->conversation(), window.scope.get()).top());
        VERIFY_SHOT(test::themeFault(shot, dark, chrome));
        const int sky = skyPixels(shot, test::placeIn(sheet, window.scope.get()));
        QVERIFY2(sky > 500, qPrintable(QString::number(sky)));
    }

    // A mail of a photo far wider than the column and a picture claiming to be too large to
    // decode: the photo fitted to the column, nothing to scroll sideways, and in the other's
    // place the text that says why, read in both themes on the white sheet.
    void pictureShots_data() { test::addThemeRows(); }
    void pictureShots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        test::MailWindow window;
        QVERIFY(startShotWindow(window, phone ? QSize(390, 780) : QSize(1440, 900), dark));
        const QByteArray photoBytes = sitePhoto();
        MailReader* reader = openFiled(
            window, QStringLiteral("AAMkHostile/Shot+4="), QStringLiteral("html"),
            QStringLiteral("<p>Buongiorno,</p><p>ecco la foto del cantiere:</p><p><img src=\"%1\">"
                           "</p><p>e la pianta:</p><p><img src=\"%2\"></p><p>Cordiali saluti,"
                           "<br><b>Collaudo Utente</b></p>")
                .arg(test::hostile::pictureAddress(photoBytes),
                     test::hostile::pictureAddress(test::pngClaiming({100000, 100000}))));
        SafeHtmlView* sheet = reader->cards().front()->sheet();
        QTextDocument* document = sheet->document();
        // Both drawn: the photo, and the text in the other's place.
        const MessageCard* card = reader->cards().front();
        const auto drawn = [card] {
            const std::vector<QPixmap> pictures = test::hostile::picturesOf(card);
            return std::count_if(pictures.begin(), pictures.end(),
                                 [](const QPixmap& picture) { return picture.width() > 1; });
        };
        QVERIFY2(waitUntil([&] { return drawn() == 2; }, 30000),
                 qPrintable(QString::number(drawn())));
        window.playOut();
        const QImage shot = window.scope->grab().toImage();
        QVERIFY(test::saveShot(shot, hostileShotName("pictures", phone, dark)));

        // The photo as wide as the column at most: nothing scrolls sideways.
        QVERIFY2(document->size().width() <= sheet->viewport()->width() + 0.5,
                 qPrintable(QStringLiteral("%1 in %2")
                                .arg(document->size().width())
                                .arg(sheet->viewport()->width())));
        const int sky = skyPixels(shot, test::placeIn(sheet, window.scope.get()));
        QVERIFY2(sky > 500, qPrintable(QString::number(sky)));
        // The other's text, in the block that holds it.
        QTextBlock refused = document->begin();
        for (int images = 0; refused.isValid(); refused = refused.next()) {
            for (auto fragment = refused.begin(); !fragment.atEnd(); ++fragment)
                images += fragment.fragment().charFormat().isImageFormat();
            if (images == 2)
                break;
        }
        QVERIFY(refused.isValid());
        const QRectF block = document->documentLayout()->blockBoundingRect(refused);
        const QPoint origin = sheet->viewport()->mapTo(window.scope.get(), QPoint(0, 0));
        const QRect place = block.toAlignedRect().translated(origin);
        VERIFY_SHOT(test::blankFault(shot, place));
        VERIFY_SHOT(test::contrastFault(shot, place, 4.5));
    }
};

VELLUTARA_TEST_MAIN(TestHostileMailShots)
#include "tst_hostile_mail_shots.moc"
