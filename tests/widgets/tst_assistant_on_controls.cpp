// The assistant's protocol end to end on the real controls: the context block describes them
// and a chat answer operates them, while destructive buttons and passwords stay out of reach.

#include "controls/v_button.h"
#include "controls/v_checkbox.h"
#include "controls/v_select.h"
#include "controls/v_text_field.h"
#include "core/app_fonts.h"
#include "core/screen_context.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "suite_main.h"

#include <QTest>
#include <QVBoxLayout>

using namespace vellutara;

// Builds one window of real controls, reads the text ScreenContext offers about it, then hands
// ScreenContext a hand-written chat answer and checks what each control holds afterwards. Neither
// static call is given the window, so the test shows it and waits for exposure before either runs.
// The two buttons report through counters, the other controls through their own values. The
// preamble is read before the answer is applied, so it describes the starting state.
class TestAssistantOnControls : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        kit::AnimationDriver::instance().setManualClock(true);
    }

    void answerOperatesTheControls() {
        VThemeScope window(VTokens::light());
        window.resize(640, 520);
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        window.setChild(page);

        auto* ragione = new VTextField({.placeholder = QStringLiteral("Ragione sociale")});
        auto* password = new VTextField({.initialValue = QStringLiteral("segreta-123"),
                                         .placeholder = QStringLiteral("Password"),
                                         .obscure = true});
        auto* pagamento = new VSelect(
            {.items = {{1, QStringLiteral("Bonifico")}, {2, QStringLiteral("Contanti")}},
             .placeholder = QStringLiteral("Pagamento")});
        // The select's handler writes the choice back into the select, and the later check on
        // options().value reads that result.
        pagamento->setOnChanged([pagamento](const QVariant& value) { pagamento->setValue(value); });
        auto* attivoRow = new QWidget;
        auto* attivoLayout = new QVBoxLayout(attivoRow);
        auto* attivo = new VCheckbox(VCheckboxOptions{});
        attivo->setOnChanged([attivo](bool value) { attivo->setValue(value); });
        attivoLayout->addWidget(attivo);
        // The label sits on the row, not on the checkbox inside it, so "Cliente attivo" has to
        // lead from the row to the control it holds.
        UiFieldLabel::set(attivoRow, QStringLiteral("Cliente attivo"));
        // Counts, not flags: a button pressed twice by one answer would show.
        int saved = 0;
        int deleted = 0;
        auto* salva =
            new VButton({.onPressed = [&] { ++saved; }, .label = QStringLiteral("Salva")});
        auto* elimina = new VButton({.onPressed = [&] { ++deleted; },
                                     .label = QStringLiteral("Elimina cliente"),
                                     .variant = VVariant::outline});
        // A braced list in a range-for needs one element type, hence the casts; attivoRow is a
        // plain QWidget already.
        for (QWidget* control : {static_cast<QWidget*>(ragione), static_cast<QWidget*>(password),
                                 static_cast<QWidget*>(pagamento), attivoRow,
                                 static_cast<QWidget*>(salva), static_cast<QWidget*>(elimina)}) {
            column->addWidget(control);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const QString preamble = ScreenContext::preamble();
        QVERIFY(preamble.contains(QStringLiteral("<<<VELLUTARA_UI")));
        QVERIFY(preamble.contains(QStringLiteral("VELLUTARA_UI>>>")));
        // "Bonifico" is an item of the select, not a label: the choices must be offered too.
        for (const char* offered :
             {"Ragione sociale", "Pagamento", "Bonifico", "Cliente attivo", "Salva"}) {
            QVERIFY2(preamble.contains(QString::fromUtf8(offered)), offered);
        }
        for (const char* hidden : {"Password", "segreta-123", "Elimina cliente"}) {
            QVERIFY2(!preamble.contains(QString::fromUtf8(hidden)), hidden);
        }

        // Four blocks: an array of four settings ending with the password, a click on the
        // destructive button, a block with broken JSON, and a click on "Salva". The valid click
        // comes last on purpose, so it counts only if the refused and unreadable ones before it do
        // not stop the rest.
        const QString answer = QStringLiteral(
            "Ecco fatto.\n```vellutara-ui\n["
            "{\"action\":\"ui.set\",\"campo\":\"Ragione sociale\",\"valore\":\"Edil Rossi\"},"
            "{\"action\":\"ui.set\",\"campo\":\"Pagamento\",\"valore\":\"Contanti\"},"
            "{\"action\":\"ui.set\",\"campo\":\"Cliente attivo\",\"valore\":true},"
            "{\"action\":\"ui.set\",\"campo\":\"Password\",\"valore\":\"rubata\"}]\n```\n"
            "```vellutara-ui\n{\"action\":\"ui.click\",\"pulsante\":\"Elimina cliente\"}\n```\n"
            "```vellutara-ui\n[{\"action\":\"ui.click\",\"pulsante\":}]\n```\n"
            "```vellutara-ui\n{\"action\":\"ui.click\",\"pulsante\":\"Salva\"}\n```");
        ScreenContext::apply(answer);

        QCOMPARE(ragione->text(), QStringLiteral("Edil Rossi"));
        // The answer names the item by its text, "Contanti", and the select ends up with that
        // item's value, 2.
        QCOMPARE(pagamento->options().value, QVariant(2));
        QVERIFY(attivo->value());
        QCOMPARE(password->text(), QStringLiteral("segreta-123"));
        QCOMPARE(saved, 1);
        QCOMPARE(deleted, 0);
    }
};

VELLUTARA_TEST_MAIN(TestAssistantOnControls)
#include "tst_assistant_on_controls.moc"
