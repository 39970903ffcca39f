// Pictures of the address fields with the municipality list open and of the recipients
// picker open, in a form section, light and dark, at desktop and phone width, saved when
// VELLUTARA_SHOTS names a folder. What a picture cannot show by accident is checked: the
// list hangs below its box at the box's width, and the recipients list at its own.

#include "controls/form_blocks.h"
#include "controls/v_button.h"
#include "controls/v_field_box.h"
#include "controls/v_menu.h"
#include "controls/v_popover.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "pointer_window.h"
#include "registry_window.h"
#include "shots.h"
#include "suite_main.h"
#include "widgets/address_fields.h"
#include "widgets/cliente_email_picker.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace vellutara;
using test::rectInWindow;
using test::RegistryWindow;
using test::waitUntil;

namespace {

QString addressShotName(const char* what, bool phone, bool dark) {
    return QStringLiteral("%1-%2-%3.png")
        .arg(QString::fromLatin1(what), phone ? QStringLiteral("phone") : QStringLiteral("desktop"),
             dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

class TestAddressShots : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }

    void shots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QSize>("size");
        for (const bool dark : {false, true}) {
            const char* theme = dark ? "dark" : "light";
            QTest::addRow("desktop %s", theme) << dark << QSize(820, 720);
            QTest::addRow("phone %s", theme) << dark << QSize(390, 780);
        }
    }
    void shots() {
        QFETCH(bool, dark);
        QFETCH(QSize, size);
        const bool phone = size.width() < 600;
        RegistryWindow window;
        QVERIFY(window.start({}, size, test::paletteTokens(u"indaco", dark)));

        // A municipality already chosen: the box shows it and the list ticks it.
        auto* fields = new AddressFields({.via = QStringLiteral("Via dei Mille 42"),
                                          .citta = QStringLiteral("Treviglio"),
                                          .provincia = QStringLiteral("BG"),
                                          .cap = QStringLiteral("24047")});
        auto* destinatari =
            new ClienteEmailPicker({.clienteId = 1,
                                    .email = QStringLiteral("amministratore@lebetulle.it"),
                                    .value = QStringLiteral("amministratore@lebetulle.it")});
        destinatari->setOnChanged(
            [destinatari](const QString& text) { destinatari->setValue(text); });
        auto* mail = new QWidget;
        auto* mailRow = new QHBoxLayout(mail);
        mailRow->setContentsMargins(0, 0, 0, 0);
        mailRow->setSpacing(8);
        // The list opens at the button's start, so the button leads the row.
        mailRow->addWidget(destinatari, 0, Qt::AlignBottom);
        mailRow->addWidget(
            new LField(
                QStringLiteral("A"),
                new VTextField({.initialValue = QStringLiteral("amministratore@lebetulle.it"),
                                .placeholder = QStringLiteral("Destinatario")})),
            1);

        auto* form = new QWidget;
        auto* column = new QVBoxLayout(form);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(18);
        column->addWidget(fields);
        column->addWidget(mail);
        window.add(new VSection({.title = QStringLiteral("Ubicazione del lavoro"),
                                 .child = form,
                                 .padding = {22, 20, 22, 20}}));
        window.playOut();

        // The municipality list, open on a search.
        ComunePicker* picker = fields->comunePicker();
        test::clickThroughWindow(picker->box());
        window.playOut();
        ComuneSearch* search = picker->search();
        QVERIFY(search);
        QSignalSpy settled(search, &ComuneSearch::searchSettled);
        QTest::keyClicks(search->field()->editor(), QStringLiteral("Tre"));
        window.advance(ComuneSearch::kDebounceMs);
        QVERIFY(waitUntil([&] { return !settled.isEmpty(); }));
        QVERIFY(search->items().size() > 4);
        QVERIFY(search->items().at(2)->options().selected);
        window.playOut();
        QWidget* surface = picker->popover()->state().surface();
        const QRect box = rectInWindow(picker->box());
        QCOMPARE(rectInWindow(surface).left(), box.left());
        QCOMPARE(rectInWindow(surface).top(), box.bottom() + 1 + int(ComunePicker::kGap));
        QCOMPARE(surface->width(), box.width());
        QVERIFY(surface->height() <= int(ComunePicker::kMaxHeight));
        const QImage listShot = window.scope->grab().toImage();
        VERIFY_SHOT(test::themeFault(listShot, dark));
        // The names in the open list read clearly over its surface.
        VERIFY_SHOT(test::contrastFault(listShot, rectInWindow(search->items().at(0))));
        QVERIFY(test::saveShot(listShot, addressShotName("address", phone, dark)));

        // The recipients list.
        QTest::keyClick(search->field()->editor(), Qt::Key_Escape);
        window.playOut();
        QVERIFY(waitUntil([&] { return destinatari->entries().size() == 4; }));
        window.settle();
        test::clickThroughWindow(destinatari->button());
        window.playOut();
        QVERIFY(destinatari->popover()->state().isOpen());
        QCOMPARE(destinatari->rows().size(), 4);
        surface = destinatari->popover()->state().surface();
        if (!phone)
            QCOMPARE(surface->width(), int(ClienteEmailPicker::kPopoverWidth));
        const QImage recipientsShot = window.scope->grab().toImage();
        VERIFY_SHOT(test::contrastFault(recipientsShot, rectInWindow(destinatari->rows().at(0))));
        QVERIFY(test::saveShot(recipientsShot, addressShotName("recipients", phone, dark)));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestAddressShots)
#include "tst_address_shots.moc"
