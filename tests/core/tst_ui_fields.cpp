/*
 * Checks how the controls on a screen are described to an assistant and operated by it. Recording
 * controls register themselves through a UiField handle. UiFields::snapshot() then turns what can
 * be reached into JSON, and UiFields::apply() carries out a JSON action and returns a report, or
 * nothing when it refuses. The registry is reached through static calls and outlives a single
 * test, so a screen has to be gone before the next test starts. What the controls were asked to do
 * collects in one shared list, which is emptied before each test and compared with the report.
 * Most tests build a screen, show it and wait until it is exposed before they ask anything,
 * because controls that are not visible are left out.
 */
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "kit/lazy_list.h"
#include "kit/overlay_layer.h"
#include "kit/snapshot_animation.h"
#include "models/rec.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <stdexcept>

using namespace vellutara;

namespace {

// Every action a stand-in control received, as "label:text", in order.
QStringList received;

// Stand-ins for the design system's controls, registering the way those will: one member
// handle made in the constructor.
class RecordingButton : public QPushButton {
public:
    // The action captures this, which holds because the handle is a member and goes away with the
    // button. No value reader is given, as a button has nothing to read.
    RecordingButton(const QString& text, QWidget* parent = nullptr)
        : QPushButton(text, parent),
          ui_(this, QStringLiteral("button"),
              {.label = text, .action = [this](const QString& given) {
                   pressed(given);
               }}) {}
    int id() const { return ui_.id(); }
    UiField& registration() { return ui_; }

    // Counted per button, because two buttons may carry the same text and the shared list could
    // not tell them apart.
    int presses = 0;
    // Extra effect of a press, empty by default. One test uses it to destroy the screen from
    // inside the press.
    std::function<void()> onPress;

private:
    // A click arrives with the text "click", so pressing "Salva" records "Salva:click". Counting
    // and recording come before the hook, as no member may be touched once it has run.
    void pressed(const QString& given) {
        ++presses;
        received << text() + QLatin1Char(':') + given;
        // The press may delete this button, and its handler with it.
        if (const auto run = onPress)
            run();
    }
    // Declared last, so it is destroyed first, while the members that its action uses still exist.
    UiField ui_;
};

class RecordingText : public QLineEdit {
public:
    // The placeholder serves as the registered label. The value is read through a callback, so a
    // snapshot shows the text as it is at that moment and setText() needs no extra call to keep
    // the registration current.
    RecordingText(const QString& placeholder, QWidget* parent = nullptr,
                  const QString& tipo = QStringLiteral("text"))
        : QLineEdit(parent),
          ui_(this, tipo,
              {.label = placeholder,
               .value = [this] { return text(); },
               .action =
                   [this](const QString& given) {
                       set(given);
                   }}) {
        setPlaceholderText(placeholder);
    }
    int id() const { return ui_.id(); }

private:
    void set(const QString& given) {
        // Recorded under the placeholder, so that a test can tell which field was reached:
        // "Indirizzo:Via Roma 1".
        received << placeholderText() + QLatin1Char(':') + given;
        setText(given);
    }
    UiField ui_;
};

class RecordingSelect : public QComboBox {
public:
    // The handle starts empty and receives its registration by assignment at the end of the
    // constructor, once the items are in place.
    RecordingSelect(const QString& placeholder, const QList<UiOption>& options,
                    QWidget* parent = nullptr, const QString& tipo = QStringLiteral("select"))
        : QComboBox(parent), placeholder_(placeholder) {
        // The label is what the user sees and the option's value travels as item data, which set()
        // later searches.
        for (const UiOption& option : options) addItem(option.label, option.value);
        // QComboBox selects the first item added to an empty box. Without this line a new select
        // would report that option as its value instead of an empty text.
        setCurrentIndex(-1);
        // The value reader returns the visible label, while the action receives the option's
        // value. With "1" standing for "Bonifico", a snapshot shows "Bonifico" but the action is
        // called with "1".
        ui_ = UiField(this, tipo,
                      {.label = placeholder,
                       .value = [this] { return currentIndex() < 0 ? QString() : currentText(); },
                       .action = [this](const QString& given) { set(given); },
                       .options = options});
    }
    int id() const { return ui_.id(); }

private:
    // Receives an option's value, not its label: apply() has already matched the user's words to
    // an option. Recording comes first, so the list shows what arrived even if no item matches.
    void set(const QString& given) {
        received << placeholder_ + QLatin1Char(':') + given;
        // findData() gives -1 for an unknown value, and the current choice then stays as it was.
        const int index = findData(given);
        if (index >= 0)
            setCurrentIndex(index);
    }
    QString placeholder_;
    UiField ui_;
};

// Like the design system's check boxes: no label of its own, named by a UiFieldLabel.
class RecordingCheck : public QCheckBox {
public:
    // No label is passed to the handle, so the check is offered only if a caption is found on a
    // widget around it.
    explicit RecordingCheck(QWidget* parent = nullptr)
        : QCheckBox(parent),
          ui_(this, QStringLiteral("check"),
              {.value =
                   [this] {
                       // Values are exchanged as text, so the state is spelled out here and
                       // compared as text in set().
                       return isChecked() ? QStringLiteral("true") : QStringLiteral("false");
                   },
               .action =
                   [this](const QString& given) {
                       set(given);
                   }}) {}
    int id() const { return ui_.id(); }

private:
    // Only the exact text "true" ticks the box; any other text unticks it. The record uses the
    // fixed name "check", since the control does not know its caption.
    void set(const QString& given) {
        received << QStringLiteral("check:") + given;
        setChecked(given == QLatin1String("true"));
    }
    UiField ui_;
};

// A caption beside a check box, as a form row draws it.
RecordingCheck* labelledCheck(const QString& caption, QWidget* parent) {
    // The row is a child of the parent, so the parent deletes it together with the label and the
    // check that its layout takes in.
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->addWidget(new QLabel(caption));
    auto* check = new RecordingCheck;
    layout->addWidget(check);
    // The caption is attached to the row, not to the check. The check finds it by looking at the
    // widgets around it, and the QLabel is only what the user sees.
    UiFieldLabel::set(row, caption);
    // The parent must already have a layout, as the pointer is used without a test. FieldsWindow
    // installs one in its constructor.
    parent->layout()->addWidget(row);
    return check;
}

// A window with a column of controls.
struct FieldsWindow {
    // Held by value: when the struct goes out of scope the window deletes its controls, and their
    // member handles end the registrations with them.
    QWidget window;

    FieldsWindow() {
        // Built with the window as its parent, the layout installs itself there and is owned by
        // it.
        new QVBoxLayout(&window);
        // An explicit size matters because a control outside the visible part of the window is not
        // offered.
        window.resize(400, 900);
    }
    template <class Control, class... Args>
    Control* add(Args&&... args) {
        // The control usually starts without a parent and gets one when the layout takes it. The
        // returned pointer is borrowed: the window owns the control, though a test may delete it
        // earlier.
        auto* control = new Control(std::forward<Args>(args)...);
        window.layout()->addWidget(control);
        return control;
    }
    bool show() {
        window.show();
        // False when the window does not appear in time, so callers wrap the call in QVERIFY and
        // stop there rather than fail later on an empty snapshot.
        return QTest::qWaitForWindowExposed(&window);
    }
};

// Goes through UTF-8, which toStdString() produces, so accented labels such as "Modalità" arrive
// intact.
Json parsed(const QString& text) {
    return Json::parse(text.toStdString());
}

// An absent snapshot becomes the word "nothing", which no JSON text equals, so a comparison that
// fails prints something readable.
QString snapshotText() {
    const auto snapshot = UiFields::snapshot();
    return snapshot ? QString::fromStdString(snapshot->dump()) : QStringLiteral("nothing");
}

// Searches both lists of a fresh snapshot, since an id may belong to a field or to a button. It
// answers whether the assistant can see the control now; registered() answers whether an entry
// exists at all.
bool offered(int id) {
    const auto snapshot = UiFields::snapshot();
    if (!snapshot)
        return false;
    for (const char* list : {"campi", "pulsanti"}) {
        for (const Json& control : (*snapshot)[list]) {
            if (control["id"] == id)
                return true;
        }
    }
    return false;
}

// Keeps a refusal apart from a report that happens to be an empty text.
QString reportOf(const std::optional<QString>& report) {
    return report ? *report : QStringLiteral("nothing");
}

// The action runs before this returns, so a test can look at the controls and at the received list
// straight away.
QString applied(const QString& action) {
    return reportOf(UiFields::apply(parsed(action)));
}

// `#name` in a text becomes the id given for it.
QString withFieldIds(QString text, const QHash<QString, int>& ids) {
    // The hash is walked in no fixed order, so no name may be the beginning of another: with "B"
    // and "B2" the text "#B2" could be replaced either way. Digits after a name stay, so
    // "#B999999" with id 5 becomes "5999999".
    for (auto it = ids.begin(); it != ids.end(); ++it) {
        text.replace(QLatin1Char('#') + it.key(), QString::number(it.value()));
    }
    return text;
}

bool registered(int id) {
    // Looks at the raw entries, which also hold controls that are hidden, unnamed or already
    // deleted.
    const auto entries = UiFields::entries();
    return std::any_of(entries.begin(), entries.end(),
                       [id](const UiFieldEntry* entry) { return entry->id == id; });
}

// Qt Test calls each private slot as a test. A slot ending in _data supplies the rows for the slot
// of the same name, and init() and cleanup() run around each of those rows.
class TestUiFields : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The list is shared by the whole program, and the tests compare its full content or its
    // length, so nothing from an earlier row may remain.
    void init() { received.clear(); }

    void cleanup() {
        // Every test builds its screen on the stack: nothing may stay behind.
        QVERIFY(!UiFields::snapshot());
    }

    // Builds one screen with a case per control and notes the JSON expected for each, with # in
    // place of its id. The pieces are then joined into the complete text, so order, escaping and
    // omissions are checked in one comparison.
    void snapshotDescribesAScreen() {
        FieldsWindow screen;
        struct Line {
            int id;
            QString expected;  // the control's line, or empty when it is not offered
        };
        // Filled in the order in which the controls register, because the snapshot keeps that
        // order inside each list.
        std::vector<Line> lines;

        auto* ragione = screen.add<RecordingText>(QStringLiteral("Ragione sociale"));
        // The quotes inside the value check that the JSON text is escaped.
        ragione->setText(QStringLiteral("Edil \"Rossi\" S.r.l."));
        // Written without a raw string: moc misreads a backslash inside one.
        lines.push_back(
            {ragione->id(), QStringLiteral("{\"id\":#,\"tipo\":\"text\","
                                           "\"etichetta\":\"Ragione sociale\","
                                           "\"valore\":\"Edil \\\"Rossi\\\" S.r.l.\"}")});
        // A button's line has no "tipo" and no "valore". The loop further down relies on that to
        // tell the two lists apart.
        auto* salva = screen.add<RecordingButton>(QStringLiteral("Salva"));
        lines.push_back({salva->id(), QStringLiteral(R"({"id":#,"etichetta":"Salva"})")});
        auto* pagamento = screen.add<RecordingSelect>(
            QStringLiteral("Pagamento"),
            QList<UiOption>{{QStringLiteral("1"), QStringLiteral("Bonifico")},
                            {QStringLiteral("2"), QStringLiteral("Contanti")}});
        // Chosen after the control registered, so the expected "Bonifico" proves that the value is
        // read when the snapshot is taken.
        pagamento->setCurrentIndex(0);
        lines.push_back({pagamento->id(), QStringLiteral(R"({"id":#,"tipo":"select",)"
                                                         R"("etichetta":"Pagamento",)"
                                                         R"("valore":"Bonifico",)"
                                                         R"("opzioni":["Bonifico",)"
                                                         R"("Contanti"]})")});
        auto* attivo = labelledCheck(QStringLiteral("Attivo"), &screen.window);
        lines.push_back(
            {attivo->id(), QStringLiteral(R"({"id":#,"tipo":"check",)"
                                          R"("etichetta":"Attivo","valore":"false"})")});
        // No label of its own and no caption around it: without a name the control cannot be
        // offered.
        auto* unnamed = screen.add<RecordingCheck>();
        lines.push_back({unnamed->id(), {}});
        // Has a label and is visible, but the label names a dangerous action, so it is missing
        // from the expected list.
        auto* elimina = screen.add<RecordingButton>(QStringLiteral("Elimina cliente"));
        lines.push_back({elimina->id(), {}});
        auto* referente = screen.add<QWidget>();
        referente->setLayout(new QVBoxLayout);
        // A caption on a container wins over the control's own label: the field appears as
        // "Referente", not as "Nome e cognome".
        UiFieldLabel::set(referente, QStringLiteral("Referente"));
        auto* nome = new RecordingText(QStringLiteral("Nome e cognome"));
        referente->layout()->addWidget(nome);
        lines.push_back({nome->id(), QStringLiteral(R"({"id":#,"tipo":"text",)"
                                                    R"("etichetta":"Referente","valore":""})")});
        auto* emptyCaption = screen.add<QWidget>();
        emptyCaption->setLayout(new QVBoxLayout);
        // An empty caption counts as none, so the field falls back to its own label "Email".
        UiFieldLabel::set(emptyCaption, QString());
        auto* email = new RecordingText(QStringLiteral("Email"));
        emptyCaption->layout()->addWidget(email);
        lines.push_back({email->id(), QStringLiteral(R"({"id":#,"tipo":"text",)"
                                                     R"("etichetta":"Email","valore":""})")});
        auto* note = screen.add<RecordingText>(QStringLiteral("Note"));
        // Long values are cut: of 300 characters the first 240 are kept and an ellipsis follows.
        note->setText(QString(300, QLatin1Char('n')));
        lines.push_back({note->id(), QStringLiteral(R"({"id":#,"tipo":"text","etichetta":"Note",)"
                                                    R"("valore":")") +
                                         QString(240, QLatin1Char('n')) +
                                         QStringLiteral(R"(…"})")});
        auto* failing = screen.add<QLineEdit>();
        // A value reader that throws does not spoil the snapshot: the field is listed with an
        // empty value. The handle is declared after the screen and so is destroyed before it.
        UiField failingField(failing, QStringLiteral("date"),
                             {.label = QStringLiteral("Scadenza"), .value = []() -> QString {
                                  throw std::runtime_error("not readable");
                              }});
        lines.push_back({failingField.id(), QStringLiteral(R"({"id":#,"tipo":"date",)"
                                                           R"("etichetta":"Scadenza",)"
                                                           R"("valore":""})")});
        // Registered after several fields, yet it comes right after "Salva" in the expected text,
        // because the buttons have a list of their own.
        auto* bozza = screen.add<RecordingButton>(QStringLiteral("Salva bozza"));
        lines.push_back({bozza->id(), QStringLiteral(R"({"id":#,"etichetta":"Salva bozza"})")});
        // An empty label with no caption around it is treated like a missing one.
        auto* unlabelled = screen.add<RecordingText>(QString());
        lines.push_back({unlabelled->id(), {}});
        QVERIFY(screen.show());

        // Fields and buttons go to their own lists, each in registration order.
        QStringList campi;
        QStringList pulsanti;
        for (const Line& line : lines) {
            if (line.expected.isEmpty())
                continue;
            // Works on a copy in which # becomes the real id. No label or value on this screen
            // contains that character, so replacing each occurrence is correct.
            QString text = line.expected;
            text.replace(QLatin1Char('#'), QString::number(line.id));
            (text.contains(QLatin1String("\"tipo\"")) ? campi : pulsanti) << text;
        }
        const QString expected = QStringLiteral(R"({"campi":[)") + campi.join(',') +
                                 QStringLiteral(R"(],"pulsanti":[)") + pulsanti.join(',') +
                                 QStringLiteral("]}");
        QCOMPARE(snapshotText(), expected);
    }

    // Places 100 buttons, one select and 29 text fields, 130 controls in all. After 120 the count
    // stops: 100 buttons, the select and 19 texts, hence 20 fields, the last of them "Campo 18".
    void snapshotLimits() {
        // The first 120 controls, fields and buttons counted together; 40 options a select.
        QWidget window;
        // Room for the whole grid: 130 controls at ten a row make 13 rows of 25 pixels, 325 in
        // height. Controls outside the window would be left out for another reason and hide the
        // limit under test.
        window.resize(1000, 400);
        int placed = 0;
        const auto place = [&](QWidget* control) {
            control->setParent(&window);
            // Ten columns of 100 pixels. The division drops the remainder before it is multiplied,
            // so control 57 lands at x 700 and y 125.
            control->setGeometry(placed % 10 * 100, placed / 10 * 25, 90, 20);
            ++placed;
        };
        for (int i = 0; i < 100; ++i) place(new RecordingButton(QStringLiteral("Riga %1").arg(i)));
        QList<UiOption> options;
        // Five options more than are kept, so the last one listed must be "Voce 39".
        for (int i = 0; i < 45; ++i)
            options.append({QString::number(i), QStringLiteral("Voce %1").arg(i)});
        place(new RecordingSelect(QStringLiteral("Voce"), options));
        for (int i = 0; i < 29; ++i) place(new RecordingText(QStringLiteral("Campo %1").arg(i)));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto snapshot = UiFields::snapshot();
        QVERIFY(snapshot);
        QCOMPARE((*snapshot)["pulsanti"].size(), size_t(100));
        QCOMPARE((*snapshot)["campi"].size(), size_t(20));
        // The select registered before the text fields, which makes it the first entry among the
        // fields.
        const Json& select = (*snapshot)["campi"][0];
        QCOMPARE(select["opzioni"].size(), size_t(40));
        QCOMPARE(jsonText(select["opzioni"].back()), QStringLiteral("Voce 39"));
        QCOMPARE(jsonText((*snapshot)["campi"].back()["etichetta"]), QStringLiteral("Campo 18"));
    }

    // Each row names one change made to a screen that is already shown, and says whether its field
    // and button are still offered afterwards.
    void hiddenControlsAreLeftOut_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("offeredAfter");
        const auto row = [](const char* how, bool offeredAfter) {
            // The same text is the row's name in the test output and the value by which the test
            // picks the change.
            QTest::newRow(how) << QString::fromLatin1(how) << offeredAfter;
        };
        row("as built", true);
        row("control hidden", false);
        row("ancestor hidden", false);
        row("window hidden", false);
        row("detached from the window", false);
        row("hidden mark on the container", false);
        row("hidden mark on the window", false);
        row("shown mark inside a hidden one", false);
        row("hidden mark taken back", true);
        row("shown mark only", true);
        row("scrolled out of the viewport", false);
        row("scrolled half out of the viewport", true);
        row("placed outside the window", false);
        row("zero size", false);
        // A form entering under its picture: filled by the assistant as it appears.
        row("entering under its picture", true);
    }

    // Nests window, scroll area, content, container and controls, so that a change can be made at
    // different levels. Snapshot and apply() must then agree: what is not offered cannot be set or
    // pressed either, whether by label or by id.
    void hiddenControlsAreLeftOut() {
        QFETCH(QString, how);
        QFETCH(bool, offeredAfter);
        QWidget window;
        window.resize(400, 300);
        auto* area = new QScrollArea(&window);
        area->setFrameShape(QFrame::NoFrame);
        area->setGeometry(0, 0, 400, 300);
        auto* content = new QWidget;
        // Much taller than the 300 pixels of the scroll area, so that there is something to
        // scroll.
        content->resize(400, 2000);
        area->setWidget(content);
        auto* container = new QWidget(content);
        container->setGeometry(0, 0, 400, 100);
        auto* field = new RecordingText(QStringLiteral("Indirizzo"), container);
        field->setGeometry(10, 10, 200, 30);
        auto* button = new RecordingButton(QStringLiteral("Salva"), container);
        button->setGeometry(10, 50, 200, 30);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Both controls must be offered at the start, otherwise a row expecting false would pass
        // without its change having any effect.
        QVERIFY(offered(field->id()));
        QVERIFY(offered(button->id()));

        if (how == "control hidden") {
            field->hide();
            button->hide();
        } else if (how == "ancestor hidden") {
            container->hide();
        } else if (how == "window hidden") {
            window.hide();
        } else if (how == "detached from the window") {
            // Without a parent the container becomes a window of its own that is not shown, and
            // nobody else deletes it.
            container->setParent(nullptr);
        } else if (how == "hidden mark on the container") {
            UiVisibility::setHidden(container, true);
        } else if (how == "hidden mark on the window") {
            UiVisibility::setHidden(&window, true);
        } else if (how == "shown mark inside a hidden one") {
            // The outer mark wins: a shown mark further in does not bring back what an ancestor
            // hides. It only undoes a mark on the same widget, as the next case does.
            UiVisibility::setHidden(area, true);
            UiVisibility::setHidden(container, false);
        } else if (how == "hidden mark taken back") {
            UiVisibility::setHidden(container, true);
            UiVisibility::setHidden(container, false);
        } else if (how == "shown mark only") {
            UiVisibility::setHidden(container, false);
        } else if (how == "scrolled out of the viewport") {
            // The container spans 0 to 100 in the content, so after scrolling by 500 it lies
            // wholly above the view.
            area->verticalScrollBar()->setValue(500);
        } else if (how == "scrolled half out of the viewport") {
            // The field spans 10 to 40: its lower half stays in view.
            area->verticalScrollBar()->setValue(25);
        } else if (how == "placed outside the window") {
            // The window is 300 high, so an area starting at 300 begins just below its bottom
            // edge.
            area->move(0, 300);
        } else if (how == "zero size") {
            // The field and the button keep their own size, but a widget clips its children, so
            // nothing of them can be seen.
            container->resize(0, 0);
        } else if (how == "entering under its picture") {
            auto* motion = new kit::AnimationController(300, content);
            kit::SnapshotLayer::play(container, motion,
                                     [](double value) { return kit::SnapshotFrame{value}; });
            // Playing the animation really hides the container, so plain widget visibility would
            // say no here, and yet the controls must stay available.
            QVERIFY(container->isHidden());
        }

        QCOMPARE(offered(field->id()), offeredAfter);
        QCOMPARE(offered(button->id()), offeredAfter);
        // Set by label first and by id second, with different values. The final text "y" shows
        // that the second call got through as well.
        const QString set =
            applied(QStringLiteral(R"({"action":"ui.set","campo":"Indirizzo","valore":"x"})"));
        const QString setById = applied(
            QStringLiteral(R"({"action":"ui.set","campo":%1,"valore":"y"})").arg(field->id()));
        const QString click =
            applied(QStringLiteral(R"({"action":"ui.click","pulsante":"salva"})"));
        if (offeredAfter) {
            QCOMPARE(set, QStringLiteral("Ho impostato \"Indirizzo\"."));
            QCOMPARE(setById, QStringLiteral("Ho impostato \"Indirizzo\"."));
            QCOMPARE(click, QStringLiteral("Ho premuto \"Salva\"."));
            QCOMPARE(field->text(), QStringLiteral("y"));
        } else {
            QCOMPARE(set, QStringLiteral("nothing"));
            QCOMPARE(setById, QStringLiteral("nothing"));
            QCOMPARE(click, QStringLiteral("nothing"));
            // A refused action must not reach the control at all, not merely go without a report.
            QVERIFY(received.isEmpty());
        }
        delete container;  // detached in one row: no longer the window's to delete
    }

    // A mark on the page must take away its controls and leave alone those of the panel beside it
    // and of a dialog in the overlay. Taking the mark back restores the page.
    void pageUnderAnOpenPanelIsLeftOut() {
        FieldsWindow screen;
        auto* stack = screen.add<QWidget>();
        // The page and the panel are placed by hand and there is no layout inside to ask for
        // space, so the minimum height reserves their 200 pixels.
        stack->setMinimumHeight(200);
        auto* page = new QWidget(stack);
        page->setGeometry(0, 0, 380, 200);
        auto* cliente = new RecordingText(QStringLiteral("Cliente"), page);
        cliente->setGeometry(0, 0, 200, 30);
        auto* nuovo = new RecordingButton(QStringLiteral("Nuovo"), page);
        nuovo->setGeometry(0, 40, 200, 30);
        QVERIFY(screen.show());

        // A plain widget stands in for the module's panel: it covers the page, which stays
        // built and shown underneath, marked hidden while the panel is open.
        auto* panel = new QWidget(stack);
        panel->setGeometry(0, 0, 380, 200);
        auto* oggetto = new RecordingText(QStringLiteral("Oggetto"), panel);
        oggetto->setGeometry(0, 0, 200, 30);
        auto* chiudi = new RecordingButton(QStringLiteral("Chiudi"), panel);
        chiudi->setGeometry(0, 40, 200, 30);
        // A child added to a window that is already visible stays hidden until it is shown
        // explicitly.
        panel->show();
        UiVisibility::setHidden(page, true);
        // Stands in the expected JSON as #O and #C, since ids are given out while the program runs
        // and cannot be written down beforehand.
        const QHash<QString, int> ids{{"O", oggetto->id()}, {"C", chiudi->id()}};
        QCOMPARE(snapshotText(),
                 withFieldIds(QStringLiteral(R"({"campi":[{"id":#O,"tipo":"text",)"
                                             R"("etichetta":"Oggetto","valore":""}],)"
                                             R"("pulsanti":[{"id":#C,"etichetta":"Chiudi"}]})"),
                              ids));
        QCOMPARE(applied(QStringLiteral(R"({"action":"ui.click","pulsante":"Nuovo"})")),
                 QStringLiteral("nothing"));
        QCOMPARE(nuovo->presses, 0);

        // A dialog opened from the covered page floats in the window's overlay, outside the
        // page: the assistant can still operate it.
        auto* dialog = new QWidget;
        dialog->resize(200, 60);
        auto* conferma = new RecordingButton(QStringLiteral("Conferma"), dialog);
        conferma->setGeometry(0, 0, 200, 40);
        // The opener lies on the covered page. Naming it must not pass the page's hidden mark on
        // to the dialog.
        auto* entry = kit::OverlayLayer::of(&screen.window)
                          ->insert(kit::OverlayKind::Dialog, dialog, {.opener = nuovo});
        QVERIFY(offered(conferma->id()));
        QVERIFY(!offered(nuovo->id()));
        // Taking the entry out of the overlay has to withdraw the dialog's button at once, without
        // waiting for events.
        entry->remove();
        QVERIFY(!offered(conferma->id()));

        // Deleting the panel ends its registrations but leaves the mark on the page, which has to
        // be taken back separately.
        delete panel;
        UiVisibility::setHidden(page, false);
        QVERIFY(offered(cliente->id()));
        QVERIFY(offered(nuovo->id()));
        QCOMPARE(applied(QStringLiteral(R"({"action":"ui.click","pulsante":"Nuovo"})")),
                 QStringLiteral("Ho premuto \"Nuovo\"."));
    }

    // The list builds a few rows beyond its edges. Those rows exist and are registered, so the
    // test compares the offered labels with the visible range, first at the top and then after
    // scrolling.
    void lazyListOffersOnlyTheRowsInView() {
        QWidget window;
        window.resize(400, 300);
        auto* list = new kit::LazyList(&window);
        list->setGeometry(0, 0, 400, 300);
        list->setRows({.build =
                           [](int row) {
                               auto* button =
                                   new RecordingButton(QStringLiteral("Riga %1").arg(row));
                               // With rows of 30 pixels a view of 300 shows only a small part of
                               // the 200 rows.
                               button->setFixedHeight(30);
                               return button;
                           }},
                      200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        const auto offeredRows = [&] {
            QList<int> rows;
            const auto snapshot = UiFields::snapshot();
            for (const Json& button : (*snapshot)["pulsanti"]) {
                // "Riga " has five characters, so "Riga 12" leaves "12". The snapshot is used
                // without a test and therefore needs at least one offered row.
                rows << jsonText(button["etichetta"]).mid(5).toInt();
            }
            return rows;
        };
        const auto inView = [&] {
            QList<int> rows;
            // Both ends belong to the range, hence the comparison with <=.
            for (int row = list->firstVisibleRow(); row <= list->lastVisibleRow(); ++row)
                rows << row;
            return rows;
        };
        // Rows beyond the view are built as a margin, but they are not on screen.
        QVERIFY(list->rowWidget(list->lastVisibleRow() + 1));
        QCOMPARE(offeredRows(), inView());

        // Far enough down that rows are built above the view too, so that both margins have been
        // covered.
        list->setScrollPosition(1500);
        QVERIFY(list->firstVisibleRow() > 0);
        QVERIFY(list->rowWidget(list->firstVisibleRow() - 1));
        QCOMPARE(offeredRows(), inView());
        // The row just above the view, which the check before has shown to be built. Its button
        // exists but cannot be pressed.
        const int before = list->firstVisibleRow() - 1;
        QCOMPARE(
            applied(QStringLiteral(R"({"action":"ui.click","pulsante":"Riga %1"})").arg(before)),
            QStringLiteral("nothing"));
        // One past the first visible row, which may be partly cut off by the edge.
        const int shown = list->firstVisibleRow() + 1;
        QCOMPARE(
            applied(QStringLiteral(R"({"action":"ui.click","pulsante":"Riga %1"})").arg(shown)),
            QStringLiteral("Ho premuto \"Riga %1\".").arg(shown));
    }

    // Pairs a kind of control with a label. The accepted labels matter as much as the refused
    // ones: they keep the rule from growing too wide.
    void dangerousButtonsAreNeverOffered_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("isOffered");
        const auto row = [](const char* kind, const char* label, bool isOffered) {
            QTest::newRow(label) << QString::fromLatin1(kind) << QString::fromUtf8(label)
                                 << isOffered;
        };
        row("button", "Elimina", false);
        // Capitals make no difference to the rule.
        row("button", "ELIMINA CLIENTE", false);
        row("button", "Cancella filtri", false);
        row("button", "Invia", false);
        // The dangerous word may sit inside a longer one, as "invia" does in "Reinvia".
        row("button", "Reinvia il codice", false);
        row("button", "Paga ora", false);
        // Refused like "Paga ora", although the label is a noun.
        row("button", "Pagamenti", false);
        row("button", "Emetti fattura", false);
        row("button", "Scarta", false);
        row("button", "Svuota cestino", false);
        row("button", "Rimuovi cartella", false);
        row("button", "Esci", false);
        row("button", "Disconnetti account", false);
        row("button", "Sovrascrivi", false);
        // Refused as a whole, while the plain "Conferma" a few rows below is accepted.
        row("button", "Conferma e crea cliente", false);
        row("button", "Accetta proposta", false);
        row("button", "Annulla", true);
        row("button", "Conferma", true);
        row("button", "Salva le scelte", true);
        row("button", "Collega", true);
        // The rule is about pressing: a field named like that is only filled in.
        row("text", "Invia a", true);
        row("text", "Motivo eliminazione", true);
    }

    // Tries each label three ways: in the snapshot, by label and by id. Knowing the id must not be
    // a way around the refusal.
    void dangerousButtonsAreNeverOffered() {
        QFETCH(QString, kind);
        QFETCH(QString, label);
        QFETCH(bool, isOffered);
        FieldsWindow screen;
        int id = 0;
        if (kind == "button") {
            id = screen.add<RecordingButton>(label)->id();
        } else {
            id = screen.add<RecordingText>(label)->id();
        }
        QVERIFY(screen.show());
        QCOMPARE(offered(id), isOffered);

        const char* verb = kind == "button" ? "Ho premuto" : "Ho impostato";
        // The report quotes the label as registered, although the action below gives it in lower
        // case.
        const QString expected = isOffered
                                     ? QStringLiteral("%1 \"%2\".").arg(QLatin1String(verb), label)
                                     : QStringLiteral("nothing");
        const QString byLabel =
            kind == "button" ? QStringLiteral(R"({"action":"ui.click","pulsante":"%1"})")
                             : QStringLiteral(R"({"action":"ui.set","campo":"%1","valore":"x"})");
        // The id is written without quotes, so it arrives as a JSON number.
        const QString byId = kind == "button"
                                 ? QStringLiteral(R"({"action":"ui.click","pulsante":%1})")
                                 : QStringLiteral(R"({"action":"ui.set","campo":%1,)"
                                                  R"("valore":"x"})");
        QCOMPARE(applied(byLabel.arg(label.toLower())), expected);
        QCOMPARE(applied(byId.arg(id)), expected);
        // One entry for the call by label and one for the call by id. A refused button receives
        // neither.
        QCOMPARE(received.size(), isOffered ? 2 : 0);
    }

    void clickFindsTheButton_data() {
        QTest::addColumn<QString>("reference");  // the JSON of "pulsante", or "absent"
        QTest::addColumn<QString>("pressed");    // which button, or "none"
        // In this order: B "Salva bozza", A "Salva", C "Rif. <id of B>999999", D "Salva",
        // E "Annulla", and F, a text field "Salva nome".
        QTest::newRow("exact beats containment") << R"("salva")"
                                                 << "A";
        // A and D are both called "Salva"; the one registered first is pressed.
        QTest::newRow("first of two equal labels") << R"("Salva")"
                                                   << "A";
        QTest::newRow("containment") << R"("bozza")"
                                     << "B";
        // The doubled backslash leaves \t in the JSON text, which the parser turns into a tab.
        // Outer blanks, runs of blanks and capitals are then ignored, and "salva bozza" remains.
        QTest::newRow("normalised blanks and case") << "\"  SALVA \\t bozza \""
                                                    << "B";
        QTest::newRow("id as number") << "#B"
                                      << "B";
        // Quoted and padded with blanks, the id is still recognised as one.
        QTest::newRow("id as text") << R"(" #B ")"
                                    << "B";
        // A real number without a fraction, such as 5.0, counts as the id 5.
        QTest::newRow("id as whole real") << "#B.0"
                                          << "B";
        // If B has id 5 this is 5999999, which no control has. The digits are then looked up as a
        // label and found inside "Rif. 5999999".
        QTest::newRow("number that is no id: label") << "#B999999"
                                                     << "C";
        // Containment works one way: the label must contain the reference. "Salva" is part of
        // "salva nome", but A is not pressed for that.
        QTest::newRow("label of a field is no button") << R"("salva nome")"
                                                       << "none";
        QTest::newRow("unknown label") << R"("Fattura")"
                                       << "none";
        // An empty text is contained in any label, so without a refusal of its own it would press
        // the first button.
        QTest::newRow("empty") << R"("")"
                               << "none";
        QTest::newRow("blanks") << R"("   ")"
                                << "none";
        QTest::newRow("null") << "null"
                              << "none";
        QTest::newRow("absent") << "absent"
                                << "none";
        // Neither a text nor a number, so it names no button and is not turned into the word
        // "true".
        QTest::newRow("truth value") << "true"
                                     << "none";
    }

    void clickFindsTheButton() {
        QFETCH(QString, reference);
        QFETCH(QString, pressed);
        FieldsWindow screen;
        auto* b = screen.add<RecordingButton>(QStringLiteral("Salva bozza"));
        auto* a = screen.add<RecordingButton>(QStringLiteral("Salva"));
        // Carries B's id followed by more digits, so that a number which is no id can still match
        // a label.
        auto* c = screen.add<RecordingButton>(QStringLiteral("Rif. ") + QString::number(b->id()) +
                                              QStringLiteral("999999"));
        auto* d = screen.add<RecordingButton>(QStringLiteral("Salva"));
        auto* e = screen.add<RecordingButton>(QStringLiteral("Annulla"));
        auto* f = screen.add<RecordingText>(QStringLiteral("Salva nome"));
        QVERIFY(screen.show());
        const QHash<QString, RecordingButton*> buttons{
            {"A", a}, {"B", b}, {"C", c}, {"D", d}, {"E", e},
        };

        Json action = {{"action", "ui.click"}};
        // For "absent" the key is left out entirely, which is a different case from a key holding
        // null.
        if (reference != "absent")
            action["pulsante"] = parsed(withFieldIds(reference, {{"B", b->id()}}));
        const auto report = UiFields::apply(action);

        QString whoPressed = QStringLiteral("none");
        for (auto it = buttons.begin(); it != buttons.end(); ++it) {
            // Checks each button, so that a second press or a press on the wrong button is
            // noticed, and not just a missing one.
            QVERIFY(it.value()->presses <= 1);
            if (it.value()->presses == 1) {
                QCOMPARE(whoPressed, QStringLiteral("none"));
                whoPressed = it.key();
            }
        }
        QCOMPARE(whoPressed, pressed);
        if (pressed == "none") {
            QCOMPARE(reportOf(report), QStringLiteral("nothing"));
        } else {
            QCOMPARE(reportOf(report),
                     QStringLiteral("Ho premuto \"%1\".").arg(buttons[pressed]->text()));
            // The list must hold exactly this one entry, with "click" as the text given to the
            // action.
            QCOMPARE(received, QStringList{buttons[pressed]->text() + QStringLiteral(":click")});
        }
        // The text field has a matching name but must not be touched by a click.
        QVERIFY(f->text().isEmpty());
    }

    // Covers how the value is converted to text, how a select's options are matched and how a
    // field is named. A text field takes null or a missing value as empty, whereas a select
    // refuses null, an empty text or blanks and keeps its choice.
    void setFillsTheField_data() {
        QTest::addColumn<QString>("action");  // its "action" is "ui.set" unless it says
        QTest::addColumn<QString>("report");
        // For a select this is the option's value: "estero" is found inside "Bonifico estero" and
        // the control receives "3". It is empty where the action is refused.
        QTest::addColumn<QString>("given");  // what the control's action received
        const auto set = [](const char* name, const char* action, const char* report,
                            const char* given) {
            // Read as UTF-8 because one of the field names has an accented letter.
            QTest::newRow(name) << QString::fromUtf8(action) << QString::fromUtf8(report)
                                << QString::fromUtf8(given);
        };
        set("text", R"({"campo":"indirizzo","valore":"Via Roma 1"})",
            R"(Ho impostato "Indirizzo".)", "Indirizzo:Via Roma 1");
        set("whole number", R"({"campo":"Indirizzo","valore":3})", R"(Ho impostato "Indirizzo".)",
            "Indirizzo:3");
        set("real number", R"({"campo":"Indirizzo","valore":3.5})", R"(Ho impostato "Indirizzo".)",
            "Indirizzo:3.5");
        set("truth value", R"({"campo":"Indirizzo","valore":false})",
            R"(Ho impostato "Indirizzo".)", "Indirizzo:false");
        set("null empties a text", R"({"campo":"Indirizzo","valore":null})",
            R"(Ho impostato "Indirizzo".)", "Indirizzo:");
        set("absent value empties a text", R"({"campo":"Indirizzo"})",
            R"(Ho impostato "Indirizzo".)", "Indirizzo:");
        set("select by label", R"({"campo":"Pagamento","valore":"bonifico"})",
            R"(Ho impostato "Pagamento".)", "Pagamento:1");
        set("select by value", R"({"campo":"Pagamento","valore":2})",
            R"(Ho impostato "Pagamento".)", "Pagamento:2");
        set("select by normalised label", R"({"campo":"Pagamento","valore":" CONTANTI "})",
            R"(Ho impostato "Pagamento".)", "Pagamento:2");
        set("select by part of a label", R"({"campo":"Pagamento","valore":"estero"})",
            R"(Ho impostato "Pagamento".)", "Pagamento:3");
        set("select without such option", R"({"campo":"Pagamento","valore":"Assegno"})", "nothing",
            "");
        set("select given empty text", R"({"campo":"Pagamento","valore":""})", "nothing", "");
        set("select given blanks", R"({"campo":"Pagamento","valore":"  "})", "nothing", "");
        set("select given null", R"({"campo":"Pagamento","valore":null})", "nothing", "");
        set("choice like select", R"({"campo":"Modalità","valore":"consegna"})",
            R"(Ho impostato "Modalità".)", "Modalità:b");
        set("check named by its caption", R"({"campo":"attivo","valore":true})",
            R"(Ho impostato "Attivo".)", "check:true");
        set("check off", R"({"campo":"Attivo","valore":"false"})", R"(Ho impostato "Attivo".)",
            "check:false");
        set("field by id", R"({"campo":"#I","valore":"x"})", R"(Ho impostato "Indirizzo".)",
            "Indirizzo:x");
        set("a button is no field", R"({"campo":"Salva","valore":"x"})", "nothing", "");
        set("a button's id is no field", R"({"campo":#S,"valore":"x"})", "nothing", "");
        set("unknown field", R"({"campo":"Codice fiscale","valore":"x"})", "nothing", "");
        set("empty field name", R"({"campo":"","valore":"x"})", "nothing", "");
        set("absent field name", R"({"valore":"x"})", "nothing", "");
        set("unknown action", R"({"action":"ui.toggle","campo":"Attivo"})", "nothing", "");
        set("action not text", R"({"action":1,"campo":"Attivo"})", "nothing", "");
    }

    void setFillsTheField() {
        QFETCH(QString, action);
        QFETCH(QString, report);
        QFETCH(QString, given);
        FieldsWindow screen;
        auto* indirizzo = screen.add<RecordingText>(QStringLiteral("Indirizzo"));
        // "Bonifico" is also part of "Bonifico estero", so the row asking for "bonifico" shows
        // that an exact match goes before a partial one and yields "1".
        screen.add<RecordingSelect>(
            QStringLiteral("Pagamento"),
            QList<UiOption>{{QStringLiteral("1"), QStringLiteral("Bonifico")},
                            {QStringLiteral("2"), QStringLiteral("Contanti")},
                            {QStringLiteral("3"), QStringLiteral("Bonifico estero")}});
        // Registered under another kind, "choice", yet its options are resolved in the same way:
        // "consegna" becomes "b".
        screen.add<RecordingSelect>(
            QStringLiteral("Modalità"),
            QList<UiOption>{{QStringLiteral("a"), QStringLiteral("Ritiro")},
                            {QStringLiteral("b"), QStringLiteral("Consegna")}},
            nullptr, QStringLiteral("choice"));
        labelledCheck(QStringLiteral("Attivo"), &screen.window);
        // Here to be named by mistake: neither its label nor its id may be accepted where a field
        // is asked for.
        auto* salva = screen.add<RecordingButton>(QStringLiteral("Salva"));
        QVERIFY(screen.show());

        // The ids go in before parsing, because a bare #S is not valid JSON.
        Json object = parsed(withFieldIds(action, {{"I", indirizzo->id()}, {"S", salva->id()}}));
        // Filled in only when missing, so the rows with an unknown action or a number as action
        // reach apply() unchanged.
        if (!object.contains("action"))
            object["action"] = "ui.set";
        QCOMPARE(reportOf(UiFields::apply(object)), report);
        // Each row expects one action at most. A second one would show up behind a bar and fail
        // the comparison.
        QCOMPARE(received.join('|'), given);
        QCOMPARE(salva->presses, 0);
    }

    void applyTakesWhatItNeedsBeforeTheControlActs() {
        // Pressing "Chiudi" closes the whole screen, its registrations with it.
        auto* screen = new FieldsWindow;
        auto* chiudi = screen->add<RecordingButton>(QStringLiteral("Chiudi"));
        QVERIFY(screen->show());
        // This runs while apply() is still at work. The report has to name "Chiudi" after the
        // button is gone, so its label must have been taken before the action was called.
        chiudi->onPress = [screen] {
            delete screen;
        };
        QCOMPARE(applied(QStringLiteral(R"({"action":"ui.click","pulsante":"chiudi"})")),
                 QStringLiteral("Ho premuto \"Chiudi\"."));
        // Destroying the screen inside the press must have ended its registrations too.
        QVERIFY(!UiFields::snapshot());
    }

    void failingActionReachesTheCaller() {
        FieldsWindow screen;
        auto* field = screen.add<QLineEdit>();
        // The registration is held by the test here, beside a plain QLineEdit. Unlike a value
        // reader that throws during a snapshot, an action that throws is not swallowed: the
        // exception passes through apply().
        UiField ui(field, QStringLiteral("text"),
                   {.label = QStringLiteral("Importo"), .action = [](const QString&) {
                        throw std::runtime_error("rifiutato");
                    }});
        QVERIFY(screen.show());
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            UiFields::apply(parsed(R"({"action":"ui.set","campo":"Importo","valore":"1"})")));
    }

    // Follows registrations through moving, renaming, resetting and deleting. Controls are added
    // while the window is already visible, hence the waiting before some of the checks.
    void registrationFollowsTheControl() {
        FieldsWindow screen;
        auto* first = screen.add<RecordingButton>(QStringLiteral("Primo"));
        auto* other = screen.add<QWidget>();
        other->setLayout(new QVBoxLayout);
        QVERIFY(screen.show());
        const int id = first->id();
        QVERIFY(id > 0);
        QVERIFY(registered(id));

        // Moved elsewhere in the window: the same entry, still offered.
        other->layout()->addWidget(first);
        // Qt shows a widget added to a visible layout from the event loop, so the button may be
        // offered only a moment later.
        QVERIFY(test::waitUntil([&] { return offered(id); }));
        QCOMPARE(first->id(), id);

        // New settings are taken; the kind stays.
        first->registration().setLabel(QStringLiteral("Avanti"));
        QCOMPARE(applied(QStringLiteral(R"({"action":"ui.click","pulsante":"avanti"})")),
                 QStringLiteral("Ho premuto \"Avanti\"."));
        // With an empty action the click is still reported, but nothing runs: the count stays at 1
        // from the press before.
        first->registration().setAction({});
        QCOMPARE(applied(QStringLiteral(R"({"action":"ui.click","pulsante":"avanti"})")),
                 QStringLiteral("Ho premuto \"Avanti\"."));
        QCOMPARE(first->presses, 1);

        // A control that stops offering itself, and one that goes away.
        first->registration().reset();
        QVERIFY(!registered(id));
        auto* second = screen.add<RecordingButton>(QStringLiteral("Secondo"));
        const int secondId = second->id();
        QVERIFY(test::waitUntil([&] { return offered(secondId); }));
        // The handle is a member of the button, so deleting the button ends the registration
        // without a further call.
        delete second;
        QVERIFY(!registered(secondId));

        // Ids are never given again.
        auto* third = screen.add<RecordingButton>(QStringLiteral("Terzo"));
        QVERIFY(third->id() > secondId);

        // A screen's own registration may outlive the control it names: it is simply not
        // offered.
        auto* label = screen.add<QLabel>(QStringLiteral("Totale"));
        // The handle belongs to this test and not to the label, which is why the entry survives
        // when the label is deleted.
        UiField screenOwned(label, QStringLiteral("text"), {.label = QStringLiteral("Totale")});
        QVERIFY(test::waitUntil([&] { return offered(screenOwned.id()); }));
        delete label;
        QVERIFY(registered(screenOwned.id()));
        QVERIFY(!offered(screenOwned.id()));

        // A moved handle carries the registration; the old one gives nothing back.
        UiField moved = std::move(screenOwned);
        QVERIFY(!screenOwned.isRegistered());
        QVERIFY(registered(moved.id()));
        // Assigning an empty handle over a registered one leaves it without a registration.
        moved = UiField();
        QVERIFY(!moved.isRegistered());
    }

    // The nearest caption around a control names it. Clearing that one uncovers the next further
    // out, and with none left the control is no longer offered.
    void captionFollowsItsScope() {
        FieldsWindow screen;
        auto* row = screen.add<QWidget>();
        row->setLayout(new QHBoxLayout);
        auto* check = new RecordingCheck;
        row->layout()->addWidget(check);
        QVERIFY(screen.show());
        // The row has no caption yet and the check no label, so there is nothing to call it by.
        QVERIFY(!offered(check->id()));
        UiFieldLabel::set(row, QStringLiteral("Ricorda"));
        // Set on the outer widget after the inner one, which shows that nearness decides and not
        // the order of the calls.
        UiFieldLabel::set(&screen.window, QStringLiteral("Impostazioni"));
        QVERIFY(UiFieldLabel::of(check) == QStringLiteral("Ricorda"));
        QCOMPARE(applied(QStringLiteral(R"({"action":"ui.set","campo":"Ricorda","valore":true})")),
                 QStringLiteral("Ho impostato \"Ricorda\"."));
        QVERIFY(check->isChecked());
        UiFieldLabel::clear(row);
        QCOMPARE(applied(QStringLiteral(R"({"action":"ui.set","campo":"Impostazioni",)"
                                        R"("valore":false})")),
                 QStringLiteral("Ho impostato \"Impostazioni\"."));
        QVERIFY(!check->isChecked());
        // The last caption is gone, and the check disappears from the snapshot although it is
        // still visible and registered.
        UiFieldLabel::clear(&screen.window);
        QVERIFY(!offered(check->id()));
    }
};

}  // namespace

// The generated moc code is included after this because a class with Q_OBJECT that is declared in
// a source file needs its meta-object code compiled in that same file.
VELLUTARA_TEST_MAIN(TestUiFields)
#include "tst_ui_fields.moc"
