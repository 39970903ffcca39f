// Pictures of the two bells with their popovers open and of the company picker, in the light
// and the dark theme, over a demo set of notifications and companies. Saved when
// VELLUTARA_SHOTS names a folder; otherwise the suite checks that each scene was drawn.

#include "bells_app.h"
#include "controls/v_badge_ui.h"
#include "controls/v_popover.h"
#include "core/app_fonts.h"
#include "demo_accounts.h"
#include "layout/notification_bells.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/company_logo.h"
#include "widgets/company_picker.h"

#include <QBuffer>
#include <QPainter>
#include <QTest>

using namespace vellutara;
using test::BellsApp;

namespace {

// Builds a notification dated relative to the moment of the call, so the ages in the lists stay
// the same whenever the suite runs. With read set, readAt gets the current time; otherwise it
// stays unset and the notification counts as unread.
AppNotification pastNotification(qint64 id, const char* type, const char* category, Json payload,
                                 int minutesAgo, bool read = false) {
    AppNotification n;
    n.id = id;
    n.type = QString::fromLatin1(type);
    n.category = QString::fromLatin1(category);
    n.payload = std::move(payload);
    // addSecs counts in seconds and a negative value goes back in time: 95 minutes become -5700
    // seconds.
    n.createdAt = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    if (read)
        n.readAt = QDateTime::currentDateTime();
    return n;
}

// Each mail carries a different payload shape: sender name, subject and preview; a finished
// message alone; an address with a subject and an empty preview. Keep the three shapes apart when
// editing, since together they put the row's different text sources in the picture.
std::vector<AppNotification> demoMails() {
    return {
        pastNotification(1, "mail_ricevuta", "mail",
                         Json{{"mailId", "A1"},
                              {"connectorId", 3},
                              {"fromName", "Immobiliare Adda"},
                              {"subject", "Varianti lotto B"},
                              {"bodyPreview",
                               "Buongiorno, in allegato le tavole aggiornate con le "
                               "varianti richieste dal committente per il lotto B."}},
                         12),
        pastNotification(
            2, "mail_ricevuta", "mail",
            Json{{"mailId", "A2"},
                 {"connectorId", 3},
                 {"message", "Nuova mail da Condominio Le Betulle: Sopralluogo di venerdì"}},
            95),
        pastNotification(3, "mail_ricevuta", "mail",
                         Json{{"mailId", "A3"},
                              {"fromEmail", "ufficio.tecnico@comune.bg.it"},
                              {"subject", "Pratica SCIA 2026/118"},
                              {"bodyPreview", ""}},
                         60 * 26),
    };
}

// The ages are 30, 300 and 8 minutes, so the list is not in time order. Only number 11 is read,
// which leaves one unread notice in "gestione" and one in "errore"; the summary in demoOverrides()
// repeats those counts by hand and has to change with this list.
std::vector<AppNotification> demoSystem() {
    return {
        pastNotification(
            10, "fattura_ricevuta", "gestione",
            Json{{"fatturaId", 602},
                 {"message", "Ricevuta la fattura 118/2026 di Noleggi Orobici S.r.l."}},
            30),
        pastNotification(11, "scadenza_fiscale", "gestione",
                         Json{{"message", "Versamento IVA mensile in scadenza il 16 dicembre."}},
                         60 * 5, true),
        pastNotification(12, "sdi_scarto", "errore",
                         Json{{"fatturaId", 503},
                              {"message",
                               "La fattura 77/2026 è stata scartata: codice destinatario "
                               "non valido."}},
                         8),
    };
}

// The keys must equal the type strings used in demoSystem(), or a notice finds no label and icon
// here. The mail type has no entry.
std::map<QString, NotifTypeMeta> demoTypes() {
    return {{"fattura_ricevuta", {"Fattura ricevuta", "Receipt"}},
            {"scadenza_fiscale", {"Scadenza fiscale", "CalendarClock"}},
            {"sdi_scarto", {"Scarto SdI", "ShieldAlert"}}};
}

// Paints a logo twice as wide as it is tall and returns it as a base64 PNG data URI, so the picker
// has a real picture to show without a file or a network request.
QString logoData() {
    QImage image(160, 80, QImage::Format_ARGB32);
    image.fill(QColor(0xF59E0B));
    QPainter painter(&image);
    painter.setPen(Qt::white);
    QFont font(QStringLiteral("Inter"));
    font.setPixelSize(34);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("EF"));
    // Painting ends before the image is encoded, so the PNG is written from a finished picture.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// Stands in for the session controller: build() hands back the state given at construction, so the
// scenes start signed in without a login.
class BellsSession : public AuthController {
public:
    explicit BellsSession(AuthState state) : state_(std::move(state)) {}

protected:
    AuthState build() override { return state_; }

private:
    AuthState state_;
};

// The companies go from full to nearly empty: one with a logo and all contact fields, one without
// logo and telephone, one with a slug and a null name. The last argument has to match one of the
// slugs, here the first company's.
AuthState demoSession() {
    std::vector<UserCompany> companies{
        {.slug = "edil-ferri",
         .name = "Edil Ferri S.r.l.",
         .logoUrl = logoData(),
         .piva = "04821730167",
         .sedeLegale = "Via Bergamo 18, 24047 Treviglio (BG)",
         .telefono = "+39 0363 482190",
         .email = "amministrazione@edilferri.it",
         .accessRole = "Titolare"},
        {.slug = "ferri-restauri",
         .name = "Ferri Restauri e Costruzioni S.n.c.",
         .piva = "03915740165",
         .sedeLegale = "Viale Papa Giovanni XXIII 42, 24121 Bergamo (BG)",
         .email = "info@ferrirestauri.it",
         .accessRole = "Amministratore"},
        {.slug = "senza-nome", .name = QString()},
    };
    return AuthState::authenticated(Me{.id = 1, .email = demo::kOwnerEmail}, companies,
                                    QStringLiteral("edil-ferri"));
}

// The session is built once and captured by value, so the factory can run after this function has
// returned and gives each controller its own copy.
std::vector<kit::Override> demoOverrides() {
    const AuthState session = demoSession();
    return {
        mailNotificationsProvider.overrideWithValue(demoMails()),
        systemNotificationsProvider.overrideWithValue(demoSystem()),
        notificationsSummaryProvider.overrideWithValue({{"gestione", 1}, {"errore", 1}}),
        notificationTypeMetaProvider.overrideWithValue(demoTypes()),
        authProvider.overrideWith([session] { return std::make_unique<BellsSession>(session); })};
}

// Something lies over the page colour in the middle of the top half, where the surfaces are.
bool surfacesDrawn(const QImage& image, const VTokens& tokens) {
    // A null image is turned away first, because the samples below need real pixels.
    if (image.isNull())
        return false;
    int differing = 0;
    // Samples row 200 every 8 pixels, from the middle to 40 pixels before the right edge. A
    // 760-pixel image gives x from 380 to 716, which is 43 samples, and more than 10 of them must
    // differ from the page colour. The image has to be taller than 200 pixels.
    for (int x = image.width() / 2; x < image.width() - 40; x += 8)
        differing += image.pixelColor(x, 200).rgb() != tokens.background.rgb();
    return differing > 10;
}

// Each data row starts its own BellsApp, so an open popover or dialog does not carry over into the
// next picture.
class TestBellsShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the test functions; if the fonts cannot be registered, Qt Test does not go
    // on to them.
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void bellsOpen_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("mail");
        QTest::newRow("mail light") << false << true;
        QTest::newRow("mail dark") << true << true;
        QTest::newRow("system light") << false << false;
        QTest::newRow("system dark") << true << false;
    }
    void bellsOpen() {
        QFETCH(bool, dark);
        QFETCH(bool, mail);
        BellsApp app;
        QVERIFY(app.start(demoOverrides(), QSize(760, 720),
                          dark ? VTokens::darkTokens() : VTokens::light()));
        // Both bells are in every picture, and the row decides which one is opened.
        auto* mailBell = app.add(new MailNotifications);
        auto* systemBell = app.add(new SystemNotifications);
        // The two arms have unrelated pointer types for the conditional operator, so one is cast
        // to the shared base and the other then converts by itself.
        BellBase* bells = mail ? static_cast<BellBase*>(mailBell) : systemBell;
        bells->bell()->activate();
        // The opening is played to its end before the grab; otherwise the picture could catch the
        // popover halfway.
        app.playOut();
        QVERIFY(bells->popover().isOpen());
        const QImage shot = app.scope->grab().toImage();
        QVERIFY(surfacesDrawn(shot, VThemeScope::of(app.scope.get())));
        VERIFY_SHOT(test::themeFault(shot, dark));
        // The open list's notices read clearly over its glass.
        VERIFY_SHOT(
            test::contrastFault(shot, test::placeIn(bells->popover().surface(), app.scope.get())));
        // The two-argument arg() fills both places in one pass, giving for example
        // bells-mail-dark.png. Each row needs its own name or it would overwrite another picture.
        QVERIFY(test::saveShot(shot, QStringLiteral("bells-%1-%2.png")
                                         .arg(mail ? "mail" : "system", dark ? "dark" : "light")));
    }

    void companyPicker_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void companyPicker() {
        QFETCH(bool, dark);
        BellsApp app;
        QVERIFY(app.start(demoOverrides(), QSize(900, 820),
                          dark ? VTokens::darkTokens() : VTokens::light()));
        // The task is kept in a variable until the end of the function, so it outlives the checks
        // on the open dialog.
        auto task = showCompanyPicker(app.strip);
        app.playOut();
        QVERIFY(app.openDialog());
        const QImage shot = app.scope->grab().toImage();
        QVERIFY(surfacesDrawn(shot, VThemeScope::of(app.scope.get())));
        VERIFY_SHOT(
            test::contrastFault(shot, test::placeIn(app.openDialog()->page(), app.scope.get())));
        QVERIFY(test::saveShot(
            shot, QStringLiteral("company-picker-%1.png").arg(dark ? "dark" : "light")));
        // The dialog is closed and its closing played out while app and task still exist. They are
        // destroyed on return, task first.
        app.openDialog()->pop();
        app.playOut();
    }
};

}  // namespace

// The .moc include has to stay below the class, because it defines the meta-object code of a
// Q_OBJECT class declared in this source file.
VELLUTARA_TEST_MAIN(TestBellsShots)
#include "tst_bells_shots.moc"
