// The reading pane drawn light and dark, on a desktop window and on a phone: a conversation of
// three messages opened on the last, with the quoted history cut, the attachment rows, the
// inline pictures on the white sheets and the quick reply open. Each picture reads as its theme,
// the sheet stays white in both and the pictures are drawn; and the newsletter whose link may
// not open, before and after the click, with the notice that says so; and a link that shows a
// bank's address and opens another host, with its tip and the question asked before it opens.
// VELLUTARA_SHOTS keeps them.

#include "controls/safe_html_view.h"
#include "controls/toast.h"
#include "controls/v_button.h"
#include "controls/v_dialog.h"
#include "controls/v_text_field.h"
#include "controls/v_tooltip.h"
#include "core/app_fonts.h"
#include "dialogs.h"
#include "hostile_mail.h"
#include "kit/overlay_layer.h"
#include "kit/url_encoding.h"
#include "labelled.h"
#include "mail_window.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/message_card.h"
#include "shots.h"
#include "suite_main.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

// A reader of one of the stand-in's messages, alone in a shown window at the size and in the
// theme of the row; null when the window did not start.
MailReader* openReader(test::MailWindow& window, bool phone, bool dark, QStringView id,
                       QStringView folder) {
    MailReadCache::instance().clear();
    if (!window.start(phone ? QSize(390, 780) : QSize(980, 760),
                      dark ? VTokens::darkTokens() : VTokens::light()))
        return nullptr;
    window.column->setContentsMargins(0, 0, 0, 0);
    const Rec message = Rec::of(test::runTask(window.client->get(
        QStringLiteral("/api/webchat/connectors/microsoft365/3/mail/") + kit::percentEncoded(id))));
    return window.add(
        new MailReader({.accountId = 3, .message = message, .folder = folder.toString()}));
}

QString readerShotName(const char* what, bool phone, bool dark) {
    return test::shotName(QStringLiteral("mail"), what, phone, dark);
}

}  // namespace

class TestMailReaderShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addThemeRows(); }
    void shots() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        MailReadCache::instance().clear();
        const QSize size = phone ? QSize(390, 780) : QSize(980, 760);
        test::MailWindow window;
        QVERIFY(window.start(size, dark ? VTokens::darkTokens() : VTokens::light()));
        window.column->setContentsMargins(0, 0, 0, 0);
        const QString open = QStringLiteral("AAMkAGT1/Bg+Cc=");
        const Rec message = Rec::of(test::runTask(
            window.client->get(QStringLiteral("/api/webchat/connectors/microsoft365/3/mail/") +
                               kit::percentEncoded(open))));
        auto* reader = window.add(new MailReader(
            {.accountId = 3, .message = message, .folder = QStringLiteral("inbox")}));
        QVERIFY(waitUntil([&] {
            const auto cards = reader->cards();
            return cards.size() == 3 && cards[0]->pictures().size() == 1 &&
                   cards[2]->pictures().size() == 2;
        }));
        window.playOut();
        MessageCard* last = reader->cards()[2];
        reader->conversation()->verticalScrollBar()->setValue(last->y());
        window.playOut();
        const QImage shot = window.scope->grab().toImage();
        QVERIFY(test::saveShot(shot, readerShotName("reader", phone, dark)));
        // The sheets are white in both themes, so the theme is read above the conversation.
        const QRect chrome(0, 0, shot.width(),
                           test::placeIn(reader->conversation(), window.scope.get()).top());
        VERIFY_SHOT(test::themeFault(shot, dark, chrome));
        const QRect sheet =
            test::placeIn(last->sheet(), window.scope.get())
                .intersected(test::placeIn(reader->conversation(), window.scope.get()));
        VERIFY_SHOT(test::blankFault(shot, sheet));
        // The whole body is shown, also when it is wider than a phone's column, on white paper in
        // both themes.
        QVERIFY(last->sheet()->height() >= int(last->sheet()->document()->size().height()));
        QVERIFY(test::luminance(test::groundColour(shot, sheet)) > 0.9);

        // The top of the conversation: the header, the first message and its attachments.
        reader->conversation()->verticalScrollBar()->setValue(0);
        window.playOut();
        const QImage top = window.scope->grab().toImage();
        QVERIFY(test::saveShot(top, readerShotName("reader-top", phone, dark)));
        VERIFY_SHOT(test::themeFault(top, dark, chrome));

        // The quick reply open under the conversation.
        test::clickThroughWindow(test::labelled<VButton>(reader, QStringLiteral("Rispondi")));
        reader->replyText()->setText(QStringLiteral("Perfetto, a giovedì."));
        window.playOut();
        reader->conversation()->ensureWidgetVisible(reader->sendButton(), 0, 12);
        window.playOut();
        const QImage reply = window.scope->grab().toImage();
        QVERIFY(test::saveShot(reply, readerShotName("reader-reply", phone, dark)));
        VERIFY_SHOT(test::themeFault(reply, dark, chrome));
        VERIFY_SHOT(
            test::blankFault(reply, test::placeIn(reader->replyField(), window.scope.get())));
    }

    // The sender's links on the white paper and the initials on the card read in either theme:
    // the paper stays white in the dark theme, so its links keep the light theme's colour.
    void linksAndInitialsRead_data() { test::addThemeRows(); }
    void linksAndInitialsRead() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        test::MailWindow window;
        MailReader* reader = openReader(window, phone, dark, u"AAMkAGA1/Ar+Bb=", u"archive");
        QVERIFY(reader);
        QVERIFY(waitUntil([&] { return !reader->cards().empty() && reader->cards()[0]->sheet(); }));
        window.playOut();
        const QImage shot = window.scope->grab().toImage();
        QVERIFY(test::saveShot(shot, readerShotName("links", phone, dark)));

        SafeHtmlView* sheet = reader->cards()[0]->sheet();
        QWidget* viewport = sheet->viewport();
        QRect links;
        for (int y = 0; y < viewport->height(); y += 2) {
            for (int x = 0; x < viewport->width(); x += 2) {
                if (!sheet->anchorAt(QPoint(x, y)).isEmpty())
                    links |= QRect(x, y, 2, 2);
            }
        }
        QVERIFY2(!links.isEmpty(), "no link on screen");
        links.translate(viewport->mapTo(window.scope.get(), QPoint()));
        QCOMPARE(test::contrastFault(shot, links, 4.5), QString());

        auto* initials = reader->cards()[0]->findChild<QWidget*>(QStringLiteral("iniziali"));
        QVERIFY(initials && initials->isVisible());
        QCOMPARE(test::contrastFault(shot, test::placeIn(initials, window.scope.get()), 4.5),
                 QString());
    }

    // A click on a link the reader may not open (here javascript:) shows the notice.
    void refusedLink_data() { test::addThemeRows(); }
    void refusedLink() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        test::MailWindow window;
        MailReader* reader = openReader(window, phone, dark, u"AAMkAGA1/Ar+Bb=", u"archive");
        QVERIFY(reader);
        QVERIFY(waitUntil([&] { return !reader->cards().empty() && reader->cards()[0]->sheet(); }));
        window.playOut();
        SafeHtmlView* sheet = reader->cards()[0]->sheet();
        const QImage before = window.scope->grab().toImage();
        QVERIFY(test::saveShot(before, readerShotName("link-before", phone, dark)));
        QPoint at(-1, -1);
        QWidget* viewport = sheet->viewport();
        for (int y = 0; y < viewport->height() && at.x() < 0; y += 2) {
            for (int x = 0; x < viewport->width(); x += 2) {
                if (sheet->anchorAt(QPoint(x, y)).startsWith(QStringLiteral("javascript:"))) {
                    at = QPoint(x, y);
                    break;
                }
            }
        }
        QVERIFY2(at.x() >= 0, "the link is not on screen");
        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        window.playOut();
        const QImage after = window.scope->grab().toImage();
        QVERIFY(test::saveShot(after, readerShotName("link-refused", phone, dark)));
        VToast* notice = nullptr;
        for (VToast* toast : window.scope->findChildren<VToast*>())
            if (toast->message() == MessageCard::linkRefused() && toast->isVisible())
                notice = toast;
        QVERIFY(notice);
        VERIFY_SHOT(test::blankFault(after, test::placeIn(notice, window.scope.get())));
    }

    // A link that shows a bank's address and opens another host: resting on it shows where it
    // goes, a click asks "Il collegamento porta altrove" before anything opens.
    void linkElsewhere_data() { test::addThemeRows(); }
    void linkElsewhere() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        MailReadCache::instance().clear();
        test::MailWindow window;
        QVERIFY(window.start(phone ? QSize(390, 844) : QSize(1440, 900),
                             dark ? VTokens::darkTokens() : VTokens::light()));
        window.column->setContentsMargins(0, 0, 0, 0);
        const QString id = QStringLiteral("AAMkAltrove/Link=");
        test::hostile::fileInInbox(
            window.service.service().store(), test::MailWindow::kUfficio,
            test::hostile::message(
                id, QStringLiteral("html"),
                QStringLiteral("<p>Gentile cliente,</p><p>per motivi di sicurezza verifichi il "
                               "suo conto entro oggi:</p><p><a href=\"https://accesso-banca."
                               "example/login?sessione=7f3a\">https://www.banca.example/login"
                               "</a></p><p>Servizio clienti</p>")));
        auto* reader =
            window.add(new MailReader({.accountId = test::MailWindow::kUfficio,
                                       .message = Rec::of(Json{{"id", id.toStdString()}}),
                                       .folder = QStringLiteral("inbox")}));
        QVERIFY(waitUntil([&] { return !reader->cards().empty() && reader->cards()[0]->sheet(); }));
        window.playOut();
        SafeHtmlView* sheet = reader->cards()[0]->sheet();
        QWidget* viewport = sheet->viewport();
        QPoint at(-1, -1);
        for (int y = 0; y < viewport->height() && at.x() < 0; y += 2) {
            for (int x = 0; x < viewport->width(); x += 2) {
                if (!sheet->anchorAt(QPoint(x, y)).isEmpty()) {
                    at = QPoint(x + 30, y + 4);
                    break;
                }
            }
        }
        QVERIFY2(at.x() >= 0 && !sheet->anchorAt(at).isEmpty(), "the link is not on screen");

        // From off the link, as the pointer of the row before may rest where this one's link is.
        QTest::mouseMove(viewport, QPoint(1, 1));
        QTest::mouseMove(viewport, at);
        window.advance(VTooltip::kShowDelayMs + 50);
        window.playOut();
        QVERIFY(sheet->linkTip()->entry());
        const QImage tip = window.scope->grab().toImage();
        QVERIFY(test::saveShot(tip, readerShotName("link-tip", phone, dark)));
        VERIFY_SHOT(test::blankFault(
            tip, test::placeIn(sheet->linkTip()->entry()->content(), window.scope.get())));

        QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
        window.playOut();
        VDialogRoute* question = window.openDialog();
        QVERIFY(question);
        QWidget* card = question->page()->findChild<QWidget*>(QStringLiteral("confirm-card"));
        QVERIFY(card && card->isVisible());
        QCOMPARE(card->accessibleName(), SafeHtmlView::elsewhereTitle());
        const QImage asked = window.scope->grab().toImage();
        QVERIFY(test::saveShot(asked, readerShotName("link-elsewhere", phone, dark)));
        VERIFY_SHOT(test::blankFault(asked, test::placeIn(card, window.scope.get())));
        // The answers stand whole inside the card, at a phone's width too.
        const QRect inside = test::placeIn(card, window.scope.get());
        for (const VButton* answer : card->findChildren<VButton*>()) {
            const QRect place = test::placeIn(answer, window.scope.get());
            QVERIFY2(inside.contains(place) && answer->width() >= answer->sizeHint().width(),
                     qPrintable(answer->accessibleName()));
        }
    }

    // The action row's buttons keep their whole labels and height at every width: a narrow
    // pane scrolls the row sideways rather than cutting "Rispondi" to "Rispo…".
    void actionsKeepTheirLabels_data() { test::addThemeRows(); }
    void actionsKeepTheirLabels() {
        QFETCH(bool, phone);
        QFETCH(bool, dark);
        test::MailWindow window;
        MailReader* reader = openReader(window, phone, dark, u"AAMkAGT1/Bg+Cc=", u"inbox");
        QVERIFY(reader);
        QVERIFY(waitUntil([&] { return reader->cards().size() == 3; }));
        window.playOut();
        QVERIFY(test::saveShot(window.scope->grab().toImage(),
                               readerShotName("reader-actions", phone, dark)));
        QWidget* row = reader->findChild<QWidget*>(QStringLiteral("azioni"));
        QVERIFY(row);
        auto* strip = qobject_cast<QScrollArea*>(row->parentWidget()->parentWidget());
        QVERIFY(strip);
        QStringList labels;
        for (VButton* button : row->findChildren<VButton*>()) {
            if (!button->isVisibleTo(row))
                continue;
            labels << button->options().label;
            const QSize wanted = button->sizeHint();
            QVERIFY2(button->width() >= wanted.width() && button->height() >= wanted.height(),
                     qPrintable(button->options().label));
            const QRect box(button->mapTo(strip->viewport(), QPoint()), button->size());
            QVERIFY2(box.top() >= 0 && box.bottom() < strip->viewport()->height(),
                     qPrintable(button->options().label));
        }
        QCOMPARE(labels, (QStringList{"Rispondi", "Rispondi a tutti", "Archivia", "Elimina"}));
    }
};

VELLUTARA_TEST_MAIN(TestMailReaderShots)
#include "tst_mail_reader_shots.moc"
