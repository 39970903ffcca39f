// Pictures of the receipts page, light and dark, desktop and phone: the demo month with every
// kind of row, the empty month and the failing one, and a month too long to show whole, each
// checked for what a fault in the drawing would break (the theme, a legible client name and
// amount, rows that fit the width, a button that says what it adds).

#include "controls/tone_text.h"
#include "controls/v_button.h"
#include "core/app_fonts.h"
#include "registry_screens_app.h"
#include "screens/scontrini/scontrini_screen.h"
#include "shots.h"
#include "suite_main.h"

#include <QScrollArea>
#include <QTest>

using namespace vellutara;
using test::waitUntil;

namespace {

using service::Json;

QDate shownMonth(int months) {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1).addMonths(months);
}

}  // namespace

class TestScontriniShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() { test::addSizedThemeRows(QSize(1240, 860), QSize(390, 844)); }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        test::RegistryScreensApp app;
        // The dialogs are there, so their buttons are drawn as a person meets them.
        const ScontriniDialoghi dialoghi{
            .nuovoScontrino = [](QWidget*, std::vector<Cliente>, std::function<void()>) {},
            .collegaFile = [](QWidget*, const Rec&, std::function<void()>) {},
            .modulo = [](ModuloScontriniDati) -> QWidget* {
                return nullptr;
            }};
        QVERIFY(app.start([dialoghi] { return new ScontriniScreen(dialoghi); }, size,
                          demo::kOwnerEmail, demo::kTotpCode,
                          dark ? VTokens::darkTokens() : VTokens::light()));
        auto* screen = static_cast<ScontriniScreen*>(app.page);
        QVERIFY(waitUntil([&] {
            app.settle();
            return screen->body()->shown() == StatusViewBase::Shown::content &&
                   !screen->clienti().empty() && !screen->cantieri().empty() && screen->row(101);
        }));
        app.playOut();
        const QImage page = app.scope->grab().toImage();
        QVERIFY(test::saveShot(page, QStringLiteral("scontrini-page-") + name + ".png"));
        VERIFY_SHOT(test::themeFault(page, dark));
        // The first client's name and a receipt's amount read on their card.
        QWidget* card = nullptr;
        for (QWidget* shown : screen->cards()) {
            if (shown->objectName() == u"cliente-3")
                card = shown;
        }
        QVERIFY(card);
        auto* nome = card->findChild<ToneText*>(QStringLiteral("nome"));
        QVERIFY(nome && nome->isVisible());
        VERIFY_SHOT(test::contrastFault(page, test::placeIn(nome, app.scope.get()), 3));
        ScontrinoRow* row = screen->row(101);
        auto* importo = row->findChild<ToneText*>(QStringLiteral("importo"));
        VERIFY_SHOT(test::contrastFault(page, test::placeIn(importo, app.scope.get()), 3));
        // Every row fits the list's width: nothing of it is cut at the right.
        for (ScontrinoRow* shown : screen->rows()) {
            const QRect inList = test::placeIn(shown, app.scope.get());
            QVERIFY2(inList.right() <= app.scope->width(), qPrintable(shown->objectName()));
            QVERIFY2(
                test::placeIn(shown->deleteButton(), app.scope.get()).right() <= inList.right(),
                qPrintable(shown->objectName()));
        }
        // On a phone the two blocks of a row stand one above the other.
        QCOMPARE(row->isStacked(), size.width() < 600);
        // Each site's count and sum is drawn whole, under its name when the line is narrow.
        int sites = 0;
        for (QWidget* shown : screen->cards()) {
            for (auto* riepilogo : shown->findChildren<ToneText*>(QStringLiteral("riepilogo"))) {
                ++sites;
                QCOMPARE(riepilogo->shownLines(), QStringList{riepilogo->text()});
            }
        }
        QVERIFY(sites > 0);

        // A receipt whose description is long is cut, not allowed to push the row wider.
        ScontrinoRow* lunga = screen->row(107);
        QVERIFY(lunga);
        auto* descrizione = lunga->findChild<ToneText*>(QStringLiteral("descrizione"));
        QVERIFY(descrizione->width() <= ScontrinoRow::kDescriptionWidth);

        screen->setMonth(shownMonth(-2));
        QVERIFY(app.until(screen->body(), StatusViewBase::Shown::empty));
        app.playOut();
        const QImage empty = app.scope->grab().toImage();
        QVERIFY(test::saveShot(empty, QStringLiteral("scontrini-empty-") + name + ".png"));
        VERIFY_SHOT(test::themeFault(empty, dark));
        VERIFY_SHOT(test::blankFault(empty, test::placeIn(screen->body(), app.scope.get())));

        screen->setMonth(shownMonth(-3));
        QVERIFY(app.until(screen->body(), StatusViewBase::Shown::error));
        app.playOut();
        const QImage failed = app.scope->grab().toImage();
        QVERIFY(test::saveShot(failed, QStringLiteral("scontrini-error-") + name + ".png"));
        VERIFY_SHOT(test::blankFault(failed, test::placeIn(screen->body(), app.scope.get())));
    }

    // A month of more clients than one step shows, and a site of more receipts: the button
    // under each says what a press adds and how many are left, legibly, within the width.
    void steppedShots_data() { test::addSizedThemeRows(QSize(1240, 860), QSize(390, 844)); }
    void steppedShots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        const QDate month = shownMonth(0);
        Json receipts = Json::array();
        const auto receipt = [&](qint64 id, qint64 cliente, qint64 cantiere) {
            return Json{{"id", id},
                        {"data", month.addDays(int(id % 20)).toString(Qt::ISODate).toStdString()},
                        {"importo", 10 + id % 90},
                        {"categoria", "Materiali"},
                        {"descrizione", "Scontrino " + std::to_string(id)},
                        {"clienteId", cliente},
                        {"cantiereId", cantiere},
                        {"origine", "scontrino"}};
        };
        for (qint64 id = 1; id <= 55; ++id) receipts.push_back(receipt(id, 3, 4));
        for (qint64 id = 100; id < 160; ++id) receipts.push_back(receipt(id, id, id));
        test::RegistryScreensApp app;
        app.service.addRule(Json{{"method", "GET"},
                                 {"path", "/api/webchat/scontrini"},
                                 {"action", "status"},
                                 {"status", 200},
                                 {"body", {{"scontrini", receipts}}}});
        QVERIFY(app.start([] { return new ScontriniScreen(ScontriniDialoghi{}); }, size,
                          demo::kOwnerEmail, demo::kTotpCode,
                          dark ? VTokens::darkTokens() : VTokens::light()));
        auto* screen = static_cast<ScontriniScreen*>(app.page);
        // The button whose label is `label`, once made (it shows when the list's entrance
        // has played out).
        const auto button = [&](const QString& label) -> VButton* {
            for (auto* made : screen->findChildren<VButton*>()) {
                if (made->options().label == label)
                    return made;
            }
            return nullptr;
        };
        // Sixty-one clients and fifty-five receipts on the first one's site.
        const QString clients = QStringLiteral("Mostra altri 11 clienti (ne restano 11)");
        const QString rows = QStringLiteral("Mostra altri 5 scontrini (ne restano 5)");
        QVERIFY(waitUntil([&] {
            app.settle();
            return screen->body()->shown() == StatusViewBase::Shown::content && button(clients) &&
                   button(rows);
        }));
        app.playOut();
        auto* scroll = screen->findChild<QScrollArea*>();
        QVERIFY(scroll);
        for (const auto& [label, tag] : {std::pair{rows, "scontrini"}, {clients, "clienti"}}) {
            VButton* more = button(label);
            QVERIFY(more->isVisible());
            scroll->ensureWidgetVisible(more, 0, 120);
            app.playOut();
            const QImage page = app.scope->grab().toImage();
            QVERIFY(test::saveShot(
                page, QStringLiteral("scontrini-altri-%1-%2.png").arg(QLatin1String(tag), name)));
            VERIFY_SHOT(test::themeFault(page, dark));
            const QRect place = test::placeIn(more, app.scope.get());
            QVERIFY2(app.scope->rect().contains(place), qPrintable(label));
            VERIFY_SHOT(test::contrastFault(page, place, 3));
        }
    }
};

VELLUTARA_TEST_MAIN(TestScontriniShots)
#include "tst_scontrini_shots.moc"
