/*
 * Drives the text protocol between a chat assistant and the open window, in both directions. Fake
 * controls register themselves as fields and buttons; preamble() turns those and the topmost
 * screen context into text for the assistant, and apply() parses the fenced blocks of an answer
 * and operates the controls or hands the action to the context. Both registries are shared by the
 * whole process, so each test keeps its handles in local objects and cleanup() checks that nothing
 * is left. The later tests feed parseActionBlocks(), stripContext() and stripActions() with plain
 * text and need no window.
 */
#include "core/mail_composer_context.h"
#include "core/screen_context.h"
#include "core/screen_protocol.h"
#include "core/ui_fields.h"
#include "suite_main.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace vellutara;
namespace protocol = vellutara::screen_protocol;

namespace {

// Stand-ins for the design system's controls, registering the way those will: one member
// handle made in the constructor.
class FakeButton : public QPushButton {
public:
    explicit FakeButton(const QString& text, QWidget* parent = nullptr)
        : QPushButton(text, parent),
          ui_(this, QStringLiteral("button"), {.label = text, .action = [this](const QString&) {
                                                   press();
                                               }}) {}
    int id() const { return ui_.id(); }

    int presses = 0;
    // Runs on every press: it may throw, as a failing screen would.
    std::function<void()> onPress;

private:
    void press() {
        // Counted before the handler runs, so a press whose handler throws is still counted;
        // failingActionDropsTheRestOfItsBlock relies on that.
        ++presses;
        if (onPress)
            onPress();
    }
    // Declared last, so it is destroyed before onPress and the counter, which its action uses.
    UiField ui_;
};

class FakeText : public QLineEdit {
public:
    // Of the extra spec only the secret flag is read; label, value and action are set here. An
    // empty placeholder gives an empty label, and the field is then named by the caption set on a
    // widget around it.
    explicit FakeText(const QString& placeholder, QWidget* parent = nullptr,
                      UiFieldSpec extra = {})
        : QLineEdit(parent) {
        setPlaceholderText(placeholder);
        // Value and action are functions, not copies, so the registry sees the text as it is when
        // it asks. Both capture this, which ties the handle's life to the control's.
        ui_ = UiField(this, QStringLiteral("text"),
                      {.label = placeholder,
                       .value = [this] { return text(); },
                       .action = [this](const QString& given) { setText(given); },
                       .secret = extra.secret});
    }
    int id() const { return ui_.id(); }

private:
    UiField ui_;
};

class FakeSelect : public QComboBox {
public:
    FakeSelect(const QString& placeholder, const QList<UiOption>& options,
               QWidget* parent = nullptr)
        : QComboBox(parent) {
        for (const UiOption& option : options) addItem(option.label, option.value);
        // QComboBox selects the first item when it is added to an empty box. Going back to -1
        // makes the control start with nothing chosen, which the value function reports as empty
        // text.
        setCurrentIndex(-1);
        ui_ =
            UiField(this, QStringLiteral("select"),
                    {.label = placeholder,
                     .value = [this] { return currentIndex() < 0 ? QString() : currentText(); },
                     .action = [this](const QString& given) { setCurrentIndex(findData(given)); },
                     .options = options});
    }
    int id() const { return ui_.id(); }

private:
    UiField ui_;
};

// No label of its own: named by the caption beside it.
class FakeCheck : public QCheckBox {
public:
    explicit FakeCheck(QWidget* parent = nullptr)
        : QCheckBox(parent),
          ui_(this, QStringLiteral("check"),
              {.value = [this] { return QString::fromLatin1(isChecked() ? "true" : "false"); },
               .action =
                   [this](const QString& given) {
                       // Expects text: a JSON true in an answer must arrive as "true", and any
                       // other text unchecks the box.
                       setChecked(given == QLatin1String("true"));
                   }}) {}
    int id() const { return ui_.id(); }

private:
    UiField ui_;
};

// A window with a column of controls.
struct Screen {
    QWidget window;

    Screen() {
        new QVBoxLayout(&window);
        window.resize(500, 700);
    }
    template <class Control, class... Args>
    Control* add(Args&&... args) {
        // The control is made without a window and gets its parent from addWidget(). From then on
        // the screen's window owns it, and the returned pointer is valid as long as the screen.
        auto* control = new Control(std::forward<Args>(args)...);
        window.layout()->addWidget(control);
        return control;
    }
    FakeCheck* addCheck(const QString& caption) {
        auto* row = add<QWidget>();
        auto* layout = new QHBoxLayout(row);
        layout->addWidget(new QLabel(caption));
        auto* check = new FakeCheck;
        layout->addWidget(check);
        // The caption is set on the row and not on the check itself, so a test that finds "Attivo"
        // also proves that the name is looked up from a surrounding widget.
        UiFieldLabel::set(row, caption);
        return check;
    }
    bool show() {
        window.show();
        // Returns false if the window is not exposed within Qt's default timeout, so callers wrap
        // it in QVERIFY before they ask for a snapshot.
        return QTest::qWaitForWindowExposed(&window);
    }
};

// The value comes first and the label second: the assistant reads and writes "Bonifico" and
// "Contanti", while the combo box stores "1" and "2" as item data.
const QList<UiOption> kPagamenti{{QStringLiteral("1"), QStringLiteral("Bonifico")},
                                 {QStringLiteral("2"), QStringLiteral("Contanti")}};

// The paragraph that follows the controls, as the assistant must read it.
const QString kIstruzioni = QStringLiteral(
    "Puoi anche compilare qualunque campo visibile e premere i pulsanti non pericolosi "
    "dell'utente, senza che debba farlo lui: nella risposta aggiungi un blocco ```vellutara-ui "
    "con una o più azioni, es. [{\"action\":\"ui.set\",\"campo\":\"<id o etichetta>\","
    "\"valore\":\"...\"},{\"action\":\"ui.click\",\"pulsante\":\"<id o etichetta>\"}]. Per i "
    "menu a tendina \"valore\" è una delle opzioni elencate; per le caselle true/false; per le "
    "date AAAA-MM-GG. Non compilare password, non inviare, pagare o eliminare nulla: lo "
    "conferma l'utente. Poi scrivi UNA riga su cosa hai fatto.");

// `#name` in a text becomes the id given for it.
QString withIds(QString text, const QHash<QString, int>& ids) {
    // Ids are given out at run time, so expected texts carry names instead. QHash has no fixed
    // order, so no name may be the beginning of another: with "S" and "Sa", "#Sa" could turn into
    // "7a".
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        text.replace(QLatin1Char('#') + it.key(), QString::number(it.value()));
    }
    return text;
}

// A context that answers every action of its own with "<id> <action>" and keeps their names.
struct RecordingCtx {
    QString id;
    QStringList seen;
    // The functions returned here capture this, so the recorder must outlive any registration made
    // from it and must not be moved meanwhile. The tests declare recorders before the
    // registrations.
    ScreenCtx ctx() {
        return {.id = id,
                .title = id,
                .state = [] { return Json::object(); },
                .instructions = {},
                .apply = [this](const Json& action) -> std::optional<QString> {
                    // The name is read without a check, because the parser has already refused a
                    // block in which an action has no text under "action".
                    const QString name = QString::fromStdString(action["action"]);
                    seen << name;
                    return id + QLatin1Char(' ') + name;
                }};
    }
};

// A composer as subsystem 7 will build it: rows named by their captions, the body written
// only through "mail.fill", and a send button the assistant never sees.
class FakeComposer : public QWidget, public MailComposerAssistant {
public:
    explicit FakeComposer(QWidget* parent = nullptr) : QWidget(parent) {
        auto* column = new QVBoxLayout(this);
        a = row(column, QStringLiteral("A"));
        oggetto = row(column, QStringLiteral("Oggetto"));
        // The copy rows are closed until asked for.
        cc = new QLineEdit(this);
        cc->hide();
        ccn = new QLineEdit(this);
        ccn->hide();
        // Not registered as a field either, so its text appears in the state and not in the list
        // of fields.
        testo = new QPlainTextEdit;
        column->addWidget(testo);
        invia = new FakeButton(QStringLiteral("Invia"));
        column->addWidget(invia);
        // Done last, when the widgets exist, since the context reads them through the reference it
        // is given. Each composer registers under the same id, so a second one takes the place of
        // the first.
        assistant_ = ScreenCtxRegistration(mailComposerContext(*this));
    }

    QString assistantTitle() const override {
        return QStringLiteral("modulo \"Preventivo 12\" (scrittura di una email)");
    }
    Json assistantState() const override {
        return {{"a", a->text().toStdString()},
                {"oggetto", oggetto->text().toStdString()},
                {"testo", testo->toPlainText().toStdString()}};
    }
    QString assistantInstructions() const override {
        return QStringLiteral("Compila con mail.fill.\nNon inviare mai la mail.");
    }
    QStringList fill(const MailFill& fill) override {
        QStringList filled;
        // Writes one field if the answer gave it and notes its name. The setter is a member
        // pointer because the line edits and the body have different ones. An optional that holds
        // empty text counts as given: it clears the field and is reported, as "Cc" is in the mail
        // test.
        const auto put = [&](const std::optional<QString>& text, auto* field, const char* note,
                             auto set) {
            if (text) {
                (field->*set)(*text);
                filled << QString::fromLatin1(note);
            }
        };
        put(fill.a, a, "destinatari", &QLineEdit::setText);
        put(fill.cc, cc, "Cc", &QLineEdit::setText);
        put(fill.ccn, ccn, "Ccn", &QLineEdit::setText);
        put(fill.oggetto, oggetto, "oggetto", &QLineEdit::setText);
        put(fill.testo, testo, "testo", &QPlainTextEdit::setPlainText);
        return filled;
    }

    FakeText* a;
    QLineEdit* cc;
    QLineEdit* ccn;
    FakeText* oggetto;
    QPlainTextEdit* testo;
    FakeButton* invia;

private:
    static FakeText* row(QVBoxLayout* column, const QString& caption) {
        auto* line = new QWidget;
        auto* layout = new QHBoxLayout(line);
        layout->addWidget(new QLabel(caption));
        // Made with an empty label on purpose, so the name can only come from the caption set on
        // the line.
        auto* field = new FakeText(QString());
        layout->addWidget(field);
        UiFieldLabel::set(line, caption);
        column->addWidget(line);
        return field;
    }
    // Last member, so it ends before the rest of the composer is torn down, while the widgets its
    // context refers to still exist.
    ScreenCtxRegistration assistant_;
};

QString errorName(protocol::BlockError error) {
    // There is no default case, so a compiler can warn when a new error has no name here. The
    // return after the switch covers values outside the enumeration.
    switch (error) {
        case protocol::BlockError::None:
            return QStringLiteral("ok");
        case protocol::BlockError::Unterminated:
            return QStringLiteral("unterminated");
        case protocol::BlockError::TooLarge:
            return QStringLiteral("too large");
        case protocol::BlockError::TooComplex:
            return QStringLiteral("too complex");
        case protocol::BlockError::NotJson:
            return QStringLiteral("not json");
        case protocol::BlockError::NotActions:
            return QStringLiteral("not actions");
        case protocol::BlockError::BadAction:
            return QStringLiteral("bad action");
    }
    return QStringLiteral("?");
}

// One word per block: "ok:<number of actions>", or its error ("bad action@<index>").
QString parsedText(const std::string& answer) {
    QStringList blocks;
    for (const auto& block : protocol::parseActionBlocks(answer)) {
        QString text = errorName(block.error);
        if (block.error == protocol::BlockError::None)
            text += QLatin1Char(':') + QString::number(block.actions.size());
        else if (!block.actions.empty())
            text += QStringLiteral(" WITH ACTIONS");
        // A negative index means that the error is not tied to one element, as with text that is
        // not JSON.
        if (block.badIndex >= 0)
            text += QLatin1Char('@') + QString::number(block.badIndex);
        blocks << text;
    }
    return blocks.join(QLatin1Char(';'));
}

// {"action":"<name>"<rest>}, for objects built in pieces.
std::string actionObject(const std::string& name, const std::string& rest) {
    // Pasted together without escaping, so the rest must be valid JSON members starting with a
    // comma, or deliberately broken ones. "x.y" with ,"d":0 gives {"action":"x.y","d":0}.
    return "{\"action\":\"" + name + "\"" + rest + "}";
}

std::string fenced(const std::string& content) {
    // Puts 16 bytes before the content (three backticks, the 12 letter name and a line end) and 4
    // after it. The "unterminated" row of the parser table counts on these lengths.
    return "```vellutara-ui\n" + content + "\n```";
}

}  // namespace

class TestScreenContext : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this after each test function and each data row, when the locals of the test
    // are already gone. A handle that outlived its test would otherwise change the top context or
    // the snapshot of the next one.
    void cleanup() {
        // Every test builds its screens on the stack: nothing may stay behind.
        QVERIFY(!ScreenContext::top());
        QVERIFY(!UiFields::snapshot());
    }

    void preambleDescribesTheOpenScreen() {
        Screen screen;
        auto* composer = screen.add<FakeComposer>();
        composer->oggetto->setText(QStringLiteral("Offerta \"bagno\""));
        auto* ragione = screen.add<FakeText>(QStringLiteral("Ragione sociale"));
        ragione->setText(QStringLiteral("Edil Rossi"));
        auto* pagamento = screen.add<FakeSelect>(QStringLiteral("Pagamento"), kPagamenti);
        // Chosen by index, yet the expected text shows "Bonifico": the assistant is given labels
        // for both the current choice and the options, not the stored "1" and "2".
        pagamento->setCurrentIndex(0);
        auto* attivo = screen.addCheck(QStringLiteral("Attivo"));
        auto* salva = screen.add<FakeButton>(QStringLiteral("Salva"));
        // Left out: a dangerous button, a password and a disabled select.
        screen.add<FakeButton>(QStringLiteral("Elimina cliente"));
        auto* password = screen.add<FakeText>(QStringLiteral("Password"));
        password->setEchoMode(QLineEdit::Password);
        password->setText(QStringLiteral("segreta"));
        screen.add<FakeSelect>(QStringLiteral("Banca"), kPagamenti)->setEnabled(false);
        QVERIFY(screen.show());

        // The controls are expected in the order they were added, with the composer's rows first.
        // Its "Invia" button is visible and registered but missing from the list, like the three
        // controls left out above.
        const QString controls = withIds(
            QStringLiteral(
                "{\"campi\":["
                "{\"id\":#A,\"tipo\":\"text\",\"etichetta\":\"A\",\"valore\":\"\"},"
                "{\"id\":#O,\"tipo\":\"text\",\"etichetta\":\"Oggetto\","
                "\"valore\":\"Offerta \\\"bagno\\\"\"},"
                "{\"id\":#R,\"tipo\":\"text\",\"etichetta\":\"Ragione sociale\","
                "\"valore\":\"Edil Rossi\"},"
                "{\"id\":#P,\"tipo\":\"select\",\"etichetta\":\"Pagamento\","
                "\"valore\":\"Bonifico\",\"opzioni\":[\"Bonifico\",\"Contanti\"]},"
                "{\"id\":#C,\"tipo\":\"check\",\"etichetta\":\"Attivo\",\"valore\":\"false\"}],"
                "\"pulsanti\":[{\"id\":#S,\"etichetta\":\"Salva\"}]}"),
            {{"A", composer->a->id()},
             {"O", composer->oggetto->id()},
             {"R", ragione->id()},
             {"P", pagamento->id()},
             {"C", attivo->id()},
             {"S", salva->id()}});
        // The order of the parts is fixed: title, state, the screen's own instructions, controls,
        // general instructions. The blank line after the closing marker separates the block from
        // the user's message.
        const QString expected = QStringLiteral(
                                     "<<<VELLUTARA_UI\n"
                                     "Schermata aperta ora dall'utente: modulo \"Preventivo 12\" "
                                     "(scrittura di una email)\n"
                                     "Stato attuale (JSON): {\"a\":\"\",\"oggetto\":\"Offerta "
                                     "\\\"bagno\\\"\",\"testo\":\"\"}\n"
                                     "Compila con mail.fill.\nNon inviare mai la mail.\n"
                                     "Campi e pulsanti sullo schermo (JSON): ") +
                                 controls + QLatin1Char('\n') + kIstruzioni +
                                 QStringLiteral("\nVELLUTARA_UI>>>\n\n");
        QCOMPARE(ScreenContext::preamble(), expected);
        // What the chat shows of the message it sent is what the user typed.
        QCOMPARE(ScreenContext::stripContext(expected + QStringLiteral("Scrivi al cliente")),
                 QStringLiteral("Scrivi al cliente"));
    }

    void preambleParts_data() {
        QTest::addColumn<QString>("ctx");
        QTest::addColumn<bool>("withControl");
        QTest::addColumn<QString>("expected");
        // With buttons but no fields the empty "campi" list is still written, so both keys are
        // present whenever there is a controls line.
        const QString controlsLine =
            QStringLiteral(
                "Campi e pulsanti sullo schermo (JSON): "
                "{\"campi\":[],\"pulsanti\":[{\"id\":#S,\"etichetta\":\"Salva\"}]}\n") +
            kIstruzioni + QLatin1Char('\n');
        const QString open = QStringLiteral("<<<VELLUTARA_UI\n");
        const QString close = QStringLiteral("VELLUTARA_UI>>>\n\n");
        const QString screenLines = QStringLiteral(
            "Schermata aperta ora dall'utente: Cantiere\n"
            "Stato attuale (JSON): %1\nUsa cantiere.apri.\n");
        // With neither a context nor a control the preamble is empty text, without even the
        // markers, so a message sent then stays as it was typed.
        QTest::newRow("nothing") << QString() << false << QString();
        QTest::newRow("controls only") << QString() << true << open + controlsLine + close;
        QTest::newRow("context only")
            << "state" << false
            << open + screenLines.arg(QStringLiteral(R"({"id":7,"nome":"Via Roma"})")) + close;
        QTest::newRow("both") << "state" << true
                              << open +
                                     screenLines.arg(
                                         QStringLiteral(R"({"id":7,"nome":"Via Roma"})")) +
                                     controlsLine + close;
        // A state that can't be had must not cost the user the message: a function that throws, a
        // state that can't be written as JSON and a missing function all end as "{}", while title
        // and instructions stay.
        QTest::newRow("state that throws")
            << "throws" << false << open + screenLines.arg(QStringLiteral("{}")) + close;
        QTest::newRow("state that cannot be encoded")
            << "bad utf-8" << false << open + screenLines.arg(QStringLiteral("{}")) + close;
        QTest::newRow("no state function")
            << "absent" << false << open + screenLines.arg(QStringLiteral("{}")) + close;
    }

    void preambleParts() {
        QFETCH(QString, ctx);
        QFETCH(bool, withControl);
        QFETCH(QString, expected);
        Screen screen;
        FakeButton* salva =
            withControl ? screen.add<FakeButton>(QStringLiteral("Salva")) : nullptr;
        QVERIFY(screen.show());
        // Starts empty and is filled only when the row asks for a context. It has to be declared
        // outside the if, or the registration would end before preamble() is called.
        ScreenCtxRegistration registration;
        if (!ctx.isEmpty()) {
            // Remains an empty std::function for "absent", which matches none of the branches
            // below.
            std::function<Json()> state;
            if (ctx == "state")
                state = [] {
                    return Json{{"id", 7}, {"nome", "Via Roma"}};
                };
            else if (ctx == "throws")
                state = []() -> Json {
                    throw std::runtime_error("stato non leggibile");
                };
            else if (ctx == "bad utf-8")
                state = [] {
                    // Building this value succeeds. The bytes are not valid UTF-8, so the failure
                    // comes later, when the state is turned into text.
                    return Json{{"nome", "Via \xff Roma"}};
                };
            registration =
                ScreenCtxRegistration({.id = QStringLiteral("cantiere"),
                                       .title = QStringLiteral("Cantiere"),
                                       .state = state,
                                       .instructions = QStringLiteral("Usa cantiere.apri.")});
        }
        // Without a button the id is 0, which does no harm because the expected text then has no
        // "#S" to replace.
        QCOMPARE(ScreenContext::preamble(), withIds(expected, {{"S", salva ? salva->id() : 0}}));
    }

    void secretsNeverReachTheAssistant_data() {
        QTest::addColumn<QString>("how");
        for (const char* how : {"password echo", "no echo", "password echo on edit",
                                "said secret, shown in the clear", "hidden by its focus proxy"}) {
            QTest::newRow(how) << QString::fromLatin1(how);
        }
    }

    void secretsNeverReachTheAssistant() {
        QFETCH(QString, how);
        const QString secret = QStringLiteral("s3greta-Parola");
        Screen screen;
        QWidget* control = nullptr;
        int id = 0;
        QLineEdit* edit = nullptr;
        // The registered widget is the box, which has no echo mode of its own. Only following its
        // focus proxy to the inner editor shows that the content is hidden.
        if (how == "hidden by its focus proxy") {
            // A composite control whose inner editor hides what is typed.
            auto* box = screen.add<QWidget>();
            edit = new QLineEdit(box);
            edit->setEchoMode(QLineEdit::Password);
            box->setFocusProxy(edit);
            // The box has no layout and so no size hint from its editor; the minimum height gives
            // it room on the screen.
            box->setMinimumHeight(30);
            control = box;
        } else {
            auto* text =
                screen.add<FakeText>(QStringLiteral("Password"), nullptr,
                                     UiFieldSpec{.secret = how.startsWith(QLatin1String("said"))});
            // FakeText registered itself in its constructor, before this change. The echo mode
            // therefore has to be examined when the fields are read or written, not once at
            // registration.
            if (how == "password echo")
                text->setEchoMode(QLineEdit::Password);
            else if (how == "no echo")
                text->setEchoMode(QLineEdit::NoEcho);
            else if (how == "password echo on edit")
                text->setEchoMode(QLineEdit::PasswordEchoOnEdit);
            edit = text;
            id = text->id();
        }
        edit->setText(secret);
        UiField boxField;
        // An id of 0 means that nothing is registered yet, which is the case for the box. Its
        // handle is declared after the screen, so it ends before the box is deleted.
        if (!id) {
            boxField = UiField(control, QStringLiteral("text"),
                               {.label = QStringLiteral("Password"),
                                .value = [edit] { return edit->text(); },
                                .action =
                                    [edit](const QString& given) {
                                        edit->setText(given);
                                    }});
            id = boxField.id();
        }
        auto* nome = screen.add<FakeText>(QStringLiteral("Nome utente"));
        nome->setText(QStringLiteral("mario"));
        QVERIFY(screen.show());

        // A screen's own description is its own: the registry hands it nothing of the field.
        ScreenCtxRegistration profile(
            {.id = QStringLiteral("profilo"), .title = QStringLiteral("Profilo"), .state = [] {
                 return Json::object();
             }});
        const QString preamble = ScreenContext::preamble();
        // An ordinary field must be there, otherwise the checks below would also pass on an empty
        // preamble.
        QVERIFY(preamble.contains(QLatin1String("Nome utente")));
        QVERIFY(!preamble.contains(secret));
        // Searched with its quotes, as a label would be written. The general instructions contain
        // the word in lower case, so a loose search could hit them.
        QVERIFY(!preamble.contains(QLatin1String("\"Password\"")));
        // The comma after the number keeps id 1 from being found inside "id":12.
        QVERIFY(!preamble.contains(QStringLiteral("\"id\":%1,").arg(id)));

        // Tries the field both by label and by id, because leaving it out of the list would not by
        // itself stop an answer that guesses either. Neither attempt may be reported or change the
        // text.
        const QString answer =
            QStringLiteral(
                "Fatto.\n```vellutara-ui\n"
                "[{\"action\":\"ui.set\",\"campo\":\"Password\",\"valore\":\"x\"},"
                "{\"action\":\"ui.set\",\"campo\":%1,\"valore\":\"y\"}]\n```")
                .arg(id);
        QCOMPARE(ScreenContext::apply(answer), QStringList());
        QCOMPARE(edit->text(), secret);
    }

    void disabledControlsAreNotOffered() {
        Screen screen;
        auto* banca = screen.add<FakeSelect>(QStringLiteral("Banca"), kPagamenti);
        auto* form = screen.add<QWidget>();
        auto* formLayout = new QVBoxLayout(form);
        auto* note = new FakeText(QStringLiteral("Note"));
        formLayout->addWidget(note);
        auto* salva = new FakeButton(QStringLiteral("Salva"));
        formLayout->addWidget(salva);
        QVERIFY(screen.show());
        // Disabled after the window is shown and the fields are registered, so the state has to be
        // read at the time of the call.
        banca->setEnabled(false);
        // The controls inside were not disabled themselves; they follow from their parent, so the
        // effective state counts and not a flag on each control.
        form->setEnabled(false);  // a whole form disabled while it saves

        // With no control on offer the snapshot is empty as a whole, not a pair of empty lists.
        // That is what lets preamble() leave out the controls line.
        QVERIFY(!UiFields::snapshot());
        const QString answer = QStringLiteral(
            "```vellutara-ui\n["
            "{\"action\":\"ui.set\",\"campo\":\"Banca\",\"valore\":\"Contanti\"},"
            "{\"action\":\"ui.set\",\"campo\":\"Note\",\"valore\":\"urgente\"},"
            "{\"action\":\"ui.click\",\"pulsante\":\"Salva\"}]\n```");
        QCOMPARE(ScreenContext::apply(answer), QStringList());
        QCOMPARE(banca->currentIndex(), -1);
        QCOMPARE(note->text(), QString());
        QCOMPARE(salva->presses, 0);

        banca->setEnabled(true);
        form->setEnabled(true);
        // The same answer now works in full, which proves that its names and values were right and
        // that being disabled was the reason for the refusal.
        QCOMPARE(ScreenContext::apply(answer),
                 QStringList({QStringLiteral("Ho impostato \"Banca\"."),
                              QStringLiteral("Ho impostato \"Note\"."),
                              QStringLiteral("Ho premuto \"Salva\".")}));
        QCOMPARE(banca->currentData().toString(), QStringLiteral("2"));
    }

    void answerOperatesTheScreen() {
        Screen screen;
        auto* ragione = screen.add<FakeText>(QStringLiteral("Ragione sociale"));
        auto* pagamento = screen.add<FakeSelect>(QStringLiteral("Pagamento"), kPagamenti);
        auto* attivo = screen.addCheck(QStringLiteral("Attivo"));
        auto* salva = screen.add<FakeButton>(QStringLiteral("Salva"));
        auto* elimina = screen.add<FakeButton>(QStringLiteral("Elimina cliente"));
        auto* note = screen.add<FakeText>(QStringLiteral("Note"));
        QVERIFY(screen.show());

        // Blocks as an assistant writes them: prose around them, Windows line ends, a single
        // object, a list; one block broken, one naming a button it may not press.
        const QString answer = QStringLiteral(
            "Compilo il cliente.\r\n"
            "```vellutara-ui\r\n"
            "{\"action\":\"ui.set\",\"campo\":\"ragione  SOCIALE\",\"valore\":\"Edil Rossi\"}\r\n"
            "```\r\n"
            "Poi il pagamento:\n"
            "```vellutara-ui [{\"action\":\"ui.set\",\"campo\":\"Pagamento\","
            "\"valore\":\"contanti\"},\n"
            "\t{\"action\":\"ui.set\",\"campo\":\"Attivo\",\"valore\":true}]```\n"
            "```vellutara-ui\n"
            "[{\"action\":\"ui.set\",\"campo\":\"Note\",\"valore\":\"da rotto\"},\n"
            " {\"action\":\"ui.click\",\"pulsante\":\"Salva\"},]\n"
            "```\n"
            "```vellutara-ui\n"
            "{\"action\":\"ui.click\",\"pulsante\":\"Elimina cliente\"}\n"
            "```\n"
            "```vellutara-ui\n"
            "[{\"action\":\"ui.click\",\"pulsante\":\"Salva\"}]\n"
            "```\n"
            "Ho compilato e salvato.");
        // Five blocks give four lines. The first names the field with other capitals and two
        // spaces and still finds it; the block with the trailing comma and the forbidden button
        // add nothing. The two actions of the second block are reported separately.
        QCOMPARE(ScreenContext::apply(answer),
                 QStringList({QStringLiteral("Ho impostato \"Ragione sociale\"."),
                              QStringLiteral("Ho impostato \"Pagamento\"."),
                              QStringLiteral("Ho impostato \"Attivo\"."),
                              QStringLiteral("Ho premuto \"Salva\".")}));
        QCOMPARE(ragione->text(), QStringLiteral("Edil Rossi"));
        QCOMPARE(pagamento->currentData().toString(), QStringLiteral("2"));
        QVERIFY(attivo->isChecked());
        QCOMPARE(note->text(), QString());  // its block was broken: none of it ran
        // Two blocks ask for this button, but the first of them is broken, so only the last one
        // presses it.
        QCOMPARE(salva->presses, 1);
        QCOMPARE(elimina->presses, 0);

        // Display doesn't depend on the outcome: all five blocks are replaced by the same notice,
        // including the broken and the refused one. The text around them is kept with its line
        // ends, which is why a "\\r\\n" remains after the first notice.
        QCOMPARE(ScreenContext::stripActions(answer),
                 QStringLiteral("Compilo il cliente.\r\n\n\n✓ Applicato nella schermata aperta."
                                "\n\r\nPoi il pagamento:\n\n\n✓ Applicato nella schermata aperta."
                                "\n\n\n\n✓ Applicato nella schermata aperta.\n\n\n\n"
                                "✓ Applicato nella schermata aperta.\n\n\n\n"
                                "✓ Applicato nella schermata aperta.\n\n"
                                "Ho compilato e salvato."));
    }

    void malformedBlockAppliesNothingOfItself_data() {
        QTest::addColumn<QString>("block");
        // Each starts with a good action: it must not run when the rest of its block is bad.
        const QString good = QStringLiteral(R"({"action":"ui.set","campo":"Note","valore":"x"})");
        const auto row = [&](const char* name, const QString& rest) {
            // The good action comes first, so the bad one is at index 1. Empty rest leaves
            // [good,], the trailing comma case, which is not even valid JSON.
            QTest::newRow(name) << QLatin1Char('[') + good + QLatin1Char(',') + rest +
                                       QLatin1Char(']');
        };
        row("element that is not an object", QStringLiteral("3"));
        row("element without action", QStringLiteral(R"({"campo":"Note"})"));
        row("action that is not text", QStringLiteral(R"({"action":["ui.click"]})"));
        row("set without campo", QStringLiteral(R"({"action":"ui.set","valore":"y"})"));
        row("set of a list", QStringLiteral(R"({"action":"ui.set","campo":"Note","valore":[1]})"));
        row("click of an object", QStringLiteral(R"({"action":"ui.click","pulsante":{}})"));
        row("trailing comma", QString());
    }

    void malformedBlockAppliesNothingOfItself() {
        QFETCH(QString, block);
        Screen screen;
        auto* note = screen.add<FakeText>(QStringLiteral("Note"));
        auto* salva = screen.add<FakeButton>(QStringLiteral("Salva"));
        QVERIFY(screen.show());
        const QString answer = QStringLiteral("```vellutara-ui\n") + block +
                               QStringLiteral(
                                   "\n```\n```vellutara-ui\n{\"action\":\"ui.click\",\"pulsante\":"
                                   "\"Salva\"}\n```");
        // The second block is sound and must still run: an error is confined to the block it is
        // in. One reported line and an empty "Note" show that the leading good action was held
        // back.
        QCOMPARE(ScreenContext::apply(answer),
                 QStringList{QStringLiteral("Ho premuto \"Salva\".")});
        QCOMPARE(note->text(), QString());
        QCOMPARE(salva->presses, 1);
    }

    void failingActionDropsTheRestOfItsBlock() {
        Screen screen;
        auto* note = screen.add<FakeText>(QStringLiteral("Note"));
        auto* guasto = screen.add<FakeButton>(QStringLiteral("Aggiorna"));
        guasto->onPress = [] {
            throw std::runtime_error("aggiornamento non riuscito");
        };
        auto* salva = screen.add<FakeButton>(QStringLiteral("Salva"));
        QVERIFY(screen.show());

        // Unlike a malformed block, this one is valid and fails while running. What ran before the
        // exception stays done, so "Note" keeps "prima"; the rest of the block is dropped and
        // "dopo" is not written; the next block starts afresh.
        const QString answer = QStringLiteral(
            "```vellutara-ui\n["
            "{\"action\":\"ui.set\",\"campo\":\"Note\",\"valore\":\"prima\"},"
            "{\"action\":\"ui.click\",\"pulsante\":\"Aggiorna\"},"
            "{\"action\":\"ui.set\",\"campo\":\"Note\",\"valore\":\"dopo\"}]\n```\n"
            "```vellutara-ui\n{\"action\":\"ui.click\",\"pulsante\":\"Salva\"}\n```");
        // The button whose handler threw has no line, although its counter shows that it was
        // pressed.
        QCOMPARE(ScreenContext::apply(answer),
                 QStringList({QStringLiteral("Ho impostato \"Note\"."),
                              QStringLiteral("Ho premuto \"Salva\".")}));
        QCOMPARE(note->text(), QStringLiteral("prima"));
        QCOMPARE(guasto->presses, 1);
        QCOMPARE(salva->presses, 1);
    }

    void screenActionsGoToTheLastRegisteredContext() {
        RecordingCtx first{QStringLiteral("primo")};
        RecordingCtx second{QStringLiteral("secondo")};
        const QString answer =
            QStringLiteral("```vellutara-ui\n{\"action\":\"cantiere.apri\",\"id\":7}\n```");
        QCOMPARE(ScreenContext::apply(answer), QStringList());  // nobody to take it

        // Held by pointer so that the test can end this registration at a chosen moment, after its
        // id has already been removed by other means.
        auto outer = std::make_unique<ScreenCtxRegistration>(first.ctx());
        {
            ScreenCtxRegistration inner(second.ctx());
            QCOMPARE(ScreenContext::top()->id, QStringLiteral("secondo"));
            QCOMPARE(ScreenContext::apply(answer), QStringList{"secondo cantiere.apri"});
        }
        QCOMPARE(ScreenContext::apply(answer), QStringList{"primo cantiere.apri"});

        // Registering an id again moves it to the top, once.
        ScreenCtxRegistration again(second.ctx());
        // Registers the id "primo" while the older handle for it still exists. The id must not be
        // listed twice, or the unregister() below would leave one entry behind and "primo" would
        // still answer.
        ScreenContext::registerContext(first.ctx());
        QCOMPARE(ScreenContext::apply(answer), QStringList{"primo cantiere.apri"});
        ScreenContext::unregister(QStringLiteral("primo"));
        QCOMPARE(ScreenContext::apply(answer), QStringList{"secondo cantiere.apri"});
        // Each recorder was called twice: the first after the inner scope closed and after
        // registering again, the second inside that scope and after "primo" was removed. The call
        // with no context reached neither.
        QCOMPARE(first.seen.size(), 2);
        QCOMPARE(second.seen.size(), 2);

        // The old handle of the id already gone unregisters nothing else.
        outer.reset();
        QCOMPARE(ScreenContext::top()->id, QStringLiteral("secondo"));
    }

    void contextMayCloseItselfInItsHandler() {
        // The handler ends its own registration (a screen closing on its action): the next
        // action of the block finds the context below it.
        RecordingCtx below{QStringLiteral("sotto")};
        ScreenCtxRegistration belowRegistration(below.ctx());
        // Created empty and assigned afterwards, because the handler has to capture the pointer
        // that owns its own registration.
        auto closing = std::make_unique<ScreenCtxRegistration>();
        bool closed = false;
        *closing = ScreenCtxRegistration(
            {.id = QStringLiteral("dialogo"), .apply = [&](const Json&) -> std::optional<QString> {
                 // Ends the registration while its handler is running. The next lines still use
                 // the captures, so the handler must stay alive until it returns, even though the
                 // registry has let go of the context.
                 closing.reset();
                 closed = true;
                 return QStringLiteral("chiuso");
             }});
        // The context is looked up anew for each action: the first goes to the dialog, and the
        // second, in the same block, to the one below it.
        QCOMPARE(ScreenContext::apply(QStringLiteral("```vellutara-ui\n"
                                                     "[{\"action\":\"dialogo.chiudi\"},"
                                                     "{\"action\":\"pagina.avanti\"}]\n```")),
                 QStringList({QStringLiteral("chiuso"), QStringLiteral("sotto pagina.avanti")}));
        QVERIFY(closed);
        QVERIFY(!closing);
    }

    void mailComposerIsFilledButNeverSends() {
        Screen screen;
        auto* older = screen.add<FakeComposer>();
        auto* composer = screen.add<FakeComposer>();
        auto* salva = screen.add<FakeButton>(QStringLiteral("Salva bozza"));
        QVERIFY(screen.show());
        QCOMPARE(ScreenContext::top()->id, QStringLiteral("mail-composer"));

        // The first block mixes good operands with a number for the subject. The second holds
        // three actions that must have no effect, followed by one that must work.
        const QString answer = QStringLiteral(
            "Ecco la mail.\n```vellutara-ui\n"
            "{\"action\":\"mail.fill\",\"a\":\"mario@edilrossi.it, anna@edilrossi.it\","
            "\"oggetto\":42,\"testo\":\"Buongiorno,\\nin allegato il preventivo.\",\"cc\":\"\"}"
            "\n```\n```vellutara-ui\n[{\"action\":\"mail.invia\"},"
            "{\"action\":\"mail.fill\",\"oggetto\":7},"
            "{\"action\":\"ui.click\",\"pulsante\":\"Invia\"},"
            "{\"action\":\"ui.click\",\"pulsante\":\"Salva bozza\"}]\n```");
        // The subject 42 is skipped without spoiling the rest, and the empty "cc" counts as
        // filled. In the second block the unknown mail action, the fill with nothing usable and
        // the refused button add no line. They don't stop the block either, as a thrown exception
        // would, so the last press still happens.
        QCOMPARE(ScreenContext::apply(answer),
                 QStringList({QStringLiteral("Ho compilato: destinatari, Cc, testo."),
                              QStringLiteral("Ho premuto \"Salva bozza\".")}));
        // The composer registered last took it.
        QCOMPARE(composer->a->text(), QStringLiteral("mario@edilrossi.it, anna@edilrossi.it"));
        QCOMPARE(composer->testo->toPlainText(),
                 QStringLiteral("Buongiorno,\nin allegato il preventivo."));
        QCOMPARE(composer->oggetto->text(), QString());
        QCOMPARE(older->a->text(), QString());
        // Both composers have a button with this label, so the sum covers the case of the wrong
        // one being pressed.
        QCOMPARE(composer->invia->presses + older->invia->presses, 0);
        QCOMPARE(salva->presses, 1);

        // The composer's message is what the assistant is shown of it.
        QVERIFY(ScreenContext::preamble().contains(
            QStringLiteral("Stato attuale (JSON): {\"a\":\"mario@edilrossi.it, "
                           "anna@edilrossi.it\",\"oggetto\":\"\",\"testo\":\"Buongiorno,"
                           "\\nin allegato il preventivo.\"}\n")));

        // Either composer closing takes the one description of the id away.
        delete older;
        QVERIFY(!ScreenContext::top());
        QCOMPARE(ScreenContext::apply(answer),
                 QStringList{QStringLiteral("Ho premuto \"Salva bozza\".")});
    }

    void parserTable_data() {
        // A byte array and not a QString, because some rows hold broken UTF-8 that a conversion
        // would replace before the parser saw it.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        const auto row = [](const char* name, const std::string& answer, const char* expected) {
            QTest::newRow(name) << QByteArray::fromStdString(answer)
                                << QString::fromUtf8(expected);
        };
        const std::string click = R"({"action":"ui.click","pulsante":"Salva"})";
        const std::string set = R"({"action":"ui.set","campo":"Note","valore":"x"})";

        row("no block", "Nessuna azione.", "");
        row("another language's fence", "```json\n" + click + "\n```", "");
        // The name of the fence is matched exactly, capitals included. Other fences are not blocks
        // at all, so they give empty text and not an error.
        row("fence in capitals", "```VELLUTARA-UI\n" + click + "\n```", "");
        row("one object", fenced(click), "ok:1");
        row("list", fenced("[" + set + "," + click + "]"), "ok:2");
        // An empty list is a valid block with nothing to do, unlike an empty block, which is "not
        // json".
        row("empty list", fenced("[]"), "ok:0");
        row("no space after the fence", "```vellutara-ui" + click + "```", "ok:1");
        row("windows line ends and tabs", "```vellutara-ui\r\n\t" + click + "\r\n```\r\n", "ok:1");
        row("unicode spaces around",
            "```vellutara-ui\xc2\xa0\xef\xbb\xbf" + click + "\xe2\x80\xa8\xe3\x80\x80```", "ok:1");
        // The parser accepts any simple value: "campo" and "pulsante" may be numbers, and "valore"
        // may be missing, null or a fraction. Lists and objects are refused further down, as is a
        // truth value for "campo".
        row("operands of other types",
            fenced("[" + actionObject("ui.set", R"(,"campo":12,"valore":true)") + "," +
                   actionObject("ui.set", R"(,"campo":"Note")") + "," +
                   actionObject("ui.set", R"(,"campo":"N","valore":null)") + "," +
                   actionObject("ui.set", R"(,"campo":"N","valore":1.5)") + "," +
                   actionObject("ui.click", R"(,"pulsante":3)") + "]"),
            "ok:5");
        // The parser checks operands only for the ui actions it knows. Other names pass with
        // whatever they carry, lists and objects included, and are left to whoever handles them.
        row("unknown ui action", fenced(R"({"action":"ui.scroll","quanto":3})"), "ok:1");
        row("screen action with its own operands",
            fenced(R"({"action":"mail.fill","a":["x"],"testo":{"y":1}})"), "ok:1");
        row("blocks in order", fenced(click) + " e " + fenced("{") + " poi " + fenced(set),
            "ok:1;not json;ok:1");

        row("empty", fenced(""), "not json");
        row("blank", "```vellutara-ui \r\n\t ```", "not json");
        row("bad json", fenced(R"({"action":"ui.click",})"), "not json");
        row("json with a comment", fenced("// salva\n" + click), "not json");
        row("two values", fenced(click + click), "not json");
        row("text after the json", fenced(click + " fatto"), "not json");
        row("single quotes", fenced("{'action':'ui.click','pulsante':'Salva'}"), "not json");
        row("broken utf-8 in a string",
            fenced(actionObject("ui.set", ",\"campo\":\"N\",\"valore\":\"\xc3\x28\"")),
            "not json");
        row("utf-16 surrogate alone", fenced("{\"action\":\"ui.set\",\"campo\":\"\\ud800\"}"),
            "not json");
        row("huge number", fenced(R"({"action":"ui.set","campo":"N","valore":1e999})"),
            "not json");
        // Valid JSON that is neither an object nor a list gets its own error, without an index,
        // since there is no element to blame.
        row("text", fenced(R"("premi Salva")"), "not actions");
        row("number", fenced("42"), "not actions");
        row("null", fenced("null"), "not actions");
        row("element not an object", fenced("[" + click + ",\"Salva\"]"), "bad action@1");
        row("list in a list", fenced("[[" + click + "]]"), "bad action@0");
        row("without action", fenced(R"({"pulsante":"Salva"})"), "bad action@0");
        row("action a number", fenced(R"({"action":5})"), "bad action@0");
        row("action empty", fenced(R"({"action":""})"), "bad action@0");
        row("action null", fenced(R"([{"action":null}])"), "bad action@0");
        row("set without campo", fenced(R"({"action":"ui.set","valore":"x"})"), "bad action@0");
        row("set campo a truth value", fenced(R"({"action":"ui.set","campo":true})"),
            "bad action@0");
        row("set valore an object",
            fenced(R"({"action":"ui.set","campo":"Note","valore":{"testo":"x"}})"),
            "bad action@0");
        row("click without pulsante", fenced(R"({"action":"ui.click"})"), "bad action@0");
        row("click pulsante a list", fenced(R"({"action":"ui.click","pulsante":["Salva"]})"),
            "bad action@0");
        // Keeps the 16 bytes of the opening line, the content, the line end and two of the three
        // closing backticks: 16 + 3 = 19 more than the content. One missing backtick is enough to
        // leave the block open.
        row("unterminated", fenced(click).substr(0, 19 + click.size()), "unterminated");
        row("unterminated after a good block", fenced(click) + "\n```vellutara-ui\n[" + click,
            "ok:1;unterminated");
        // The inner fence closes the outer block: its actions are never read.
        row("nested fence", "```vellutara-ui\n" + fenced(click) + "\n```", "not json");
        // The first three backticks end the block even inside a JSON string. What is left is cut
        // off in the middle of the string and can't be parsed.
        row("fence inside a string", fenced(R"({"action":"ui.set","campo":"N","valore":"```"})"),
            "not json");
        // The object around the lists counts as a level: 64 lists make 65 levels and are refused,
        // while the 63 of the next row make 64 and pass.
        row("too deep",
            fenced(actionObject("x.y", ",\"d\":" + std::string(64, '[') + std::string(64, ']'))),
            "too complex");
        row("deep enough",
            fenced(actionObject("x.y", ",\"d\":" + std::string(63, '[') + std::string(63, ']'))),
            "ok:1");
        row("brackets in strings do not count",
            fenced(actionObject("x.y", ",\"d\":\"" + std::string(500, '[') + "\"")), "ok:1");
        // Closing brackets without an opening one must not upset the depth count. The text is
        // simply not JSON, and not "too complex".
        row("unbalanced closing brackets", fenced(std::string(100, ']') + "{"), "not json");
        std::string members;
        for (int i = 0; i < 1000; ++i) members += ",\"k" + std::to_string(i) + "\":0";
        row("too many members", fenced(actionObject("x.y", members)), "too complex");
        // The string alone already has the permitted number of bytes, so the JSON around it takes
        // the block over the limit.
        row("too large",
            fenced(actionObject(
                "mail.fill", ",\"testo\":\"" + std::string(protocol::kMaxBlockBytes, 'x') + "\"")),
            "too large");
        // The size limit concerns the content of a block, not the answer: four million bytes
        // around it change nothing. The backticks that follow don't open another block, since no
        // name comes after them.
        row("a long answer around a block",
            std::string(2000000, 'x') + fenced(click) + std::string(2000000, '`'), "ok:1");
        row("a long unterminated block",
            fenced(click) + "```vellutara-ui" + std::string(4000000, '{'), "ok:1;unterminated");
        // Each fence's backticks close the one before it: 10 000 empty blocks.
        std::string fences;
        for (int i = 0; i < 20000; ++i) fences += "```vellutara-ui";
        // The second fence's backticks close the first, and its name is then plain text, so the
        // third fence opens the next block. The content between is empty, hence "not json" each
        // time.
        QTest::newRow("fences only")
            << QByteArray::fromStdString(fences)
            << QStringList(10000, QStringLiteral("not json")).join(QLatin1Char(';'));
    }

    void parserTable() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        QCOMPARE(parsedText(answer.toStdString()), expected);
    }

    void blockOffsetsCoverTheFences() {
        const std::string click = R"({"action":"ui.click","pulsante":"Salva"})";
        // The second block is left open, so the test covers both ways a block can end.
        const std::string answer = "Ecco.\n" + fenced(click) + "\nFine.\n```vellutara-ui\n[";
        const auto blocks = protocol::parseActionBlocks(answer);
        QCOMPARE(blocks.size(), size_t(2));
        // The range starts at the opening backticks and ends just past the closing ones, so
        // cutting it out removes the whole block. Offsets count bytes of the std::string, not
        // QString characters.
        QCOMPARE(QString::fromStdString(
                     answer.substr(blocks[0].begin, blocks[0].end - blocks[0].begin)),
                 QString::fromStdString(fenced(click)));
        // The action written back as JSON equals its source, which works because the source is
        // compact and has its keys in alphabetical order.
        QCOMPARE(QString::fromStdString(blocks[0].actions.front().dump()),
                 QString::fromStdString(click));
        // The bracket in the search text tells the second fence from the first, whose content
        // starts with a brace.
        QCOMPARE(blocks[1].begin, answer.find("```vellutara-ui\n["));
        // Without a closing fence the block reaches to the end of the answer.
        QCOMPARE(blocks[1].end, answer.size());
    }

    void stripContext_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no block") << "Ciao"
                                  << "Ciao";
        QTest::newRow("block first") << "<<<VELLUTARA_UI\nSchermata\nVELLUTARA_UI>>>\n\n Ciao"
                                     << "Ciao";
        // Spaces are trimmed at the start of the result only. The one before and the one after the
        // block both stay, which leaves two between "a.pdf" and "Ciao".
        QTest::newRow("text around")
            << "  Allegato: a.pdf <<<VELLUTARA_UI\nx\nVELLUTARA_UI>>> Ciao"
            << "Allegato: a.pdf  Ciao";
        // Without a closing marker everything from the opening one on is dropped, so a cut-off
        // context is not shown to the user.
        QTest::newRow("no closing marker") << "Prima <<<VELLUTARA_UI\nSchermata"
                                           << "Prima ";
        // The closing marker is searched for after the opening one; an earlier one is ordinary
        // text and stays.
        QTest::newRow("closing marker only before") << "VELLUTARA_UI>>> <<<VELLUTARA_UI x"
                                                    << "VELLUTARA_UI>>> ";
        // The two markers would share their middle part here. The closing one must start after the
        // opening one ends, so the block is unclosed and nothing remains.
        QTest::newRow("markers overlapping") << "<<<VELLUTARA_UI>>> Ciao"
                                             << "";
        // Only the first block is removed, so marker text further on in the message is kept as the
        // user's own.
        QTest::newRow("second block kept")
            << "<<<VELLUTARA_UI a VELLUTARA_UI>>>\nCiao <<<VELLUTARA_UI b VELLUTARA_UI>>>"
            << "Ciao <<<VELLUTARA_UI b VELLUTARA_UI>>>";
    }

    void stripContext() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ScreenContext::stripContext(message), shown);
    }

    void stripActions_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        const QString done = QStringLiteral("\n\n✓ Applicato nella schermata aperta.\n");
        QTest::newRow("no block") << "Fatto."
                                  << "Fatto.";
        QTest::newRow("block replaced, broken or not")
            << "A\n```vellutara-ui\n{rotto}\n```\nB" << QStringLiteral("A\n") + done + "\nB";
        // While an answer is still arriving, its last block has no end yet. It is replaced by an
        // ellipsis up to the end of the text, so half-written JSON is not shown.
        QTest::newRow("still streaming")
            << "Compilo.\n```vellutara-ui\n[{\"action\":" << QStringLiteral("Compilo.\n…");
        // Both rules in one text: the finished block, here an empty list, becomes the notice, and
        // the open fence after "B" becomes the ellipsis.
        QTest::newRow("streaming after a complete block")
            << "A```vellutara-ui[]```B```vellutara-ui" << QStringLiteral("A") + done + "B…";
        QTest::newRow("other code blocks stay") << "```json\n{}\n```"
                                                << "```json\n{}\n```";
    }

    void stripActions() {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QCOMPARE(ScreenContext::stripActions(answer), shown);
    }
};

// As with any Q_OBJECT class defined in a .cpp, the moc output has to be included after it.
VELLUTARA_TEST_MAIN(TestScreenContext)
#include "tst_screen_context.moc"
