#include "assistant_offers.h"
#include "controls/field_box_look.h"
#include "controls/v_checkbox.h"
#include "controls/v_field_box.h"
#include "controls/v_segmented.h"
#include "controls/v_switch.h"
#include "core/app_fonts.h"
#include "core/springs.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "manual_clock.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <nlohmann/json.hpp>

#include <QAccessible>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceClock;
using vellutara::test::assistantSets;

namespace {

// A labelled row as screens build it: the caption beside the control names it.
template <class Control>
Control* labelledRow(test::PointerWindow& window, const QString& label, Control* control) {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* caption = new QLabel(label);
    caption->setTextFormat(Qt::PlainText);
    line->addWidget(control);
    line->addWidget(caption);
    line->addStretch(1);
    UiFieldLabel::set(row, label);
    window.add(row, Qt::Alignment());
    return control;
}

QString offeredValue(const QString& label) {
    if (const auto snapshot = UiFields::snapshot()) {
        for (const Json& field : (*snapshot)["campi"]) {
            if (QString::fromStdString(field["etichetta"].get<std::string>()) == label)
                return QString::fromStdString(field["valore"].get<std::string>());
        }
    }
    return QStringLiteral("(not offered)");
}

QList<VSegment> mailFilters() {
    return {{QStringLiteral("tutti"), QStringLiteral("Tutti")},
            {QStringLiteral("non_lette"), QStringLiteral("Non lette")},
            {QStringLiteral("allegati"), QStringLiteral("Allegati")}};
}

class TestChoiceInputs : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    void init() { AnimationDriver::instance().setManualClock(true); }

    // Check boxes and switches: a tap asks for the opposite value; the assistant sees them
    // under the label around them, as "true" or "false", and sets them with "true" or
    // anything else; without onChanged nothing changes; without a label they are not offered.
    void checksAndSwitches_data() {
        QTest::addColumn<bool>("isSwitch");
        QTest::newRow("check box") << false;
        QTest::newRow("switch") << true;
    }
    void checksAndSwitches() {
        QFETCH(bool, isSwitch);
        test::PointerWindow window;
        QVERIFY(window.ready());
        QList<bool> asked;
        Hoverable* control = nullptr;
        std::function<void(bool)> set;
        std::function<bool()> value;
        const auto onChanged = [&](bool next) {
            asked << next;
            set(next);
        };
        if (isSwitch) {
            auto* toggle = new VSwitch({.value = false, .onChanged = onChanged});
            set = [toggle](bool v) {
                toggle->setValue(v);
            };
            value = [toggle] {
                return toggle->value();
            };
            control = toggle;
        } else {
            auto* box = new VCheckbox({.value = false, .onChanged = onChanged});
            set = [box](bool v) {
                box->setValue(v);
            };
            value = [box] {
                return box->value();
            };
            control = box;
        }
        labelledRow(window, QStringLiteral("Documento ricevuto"), control);

        test::clickThroughWindow(control);
        QCOMPARE(asked, QList<bool>{true});
        QCOMPARE(offeredValue(QStringLiteral("Documento ricevuto")), QStringLiteral("true"));
        QCOMPARE(assistantSets(QStringLiteral("documento ricevuto"), false),
                 std::optional<QString>(QStringLiteral("Ho impostato \"Documento ricevuto\".")));
        QVERIFY(!value());
        QVERIFY(assistantSets(QStringLiteral("Documento ricevuto"), true));
        QVERIFY(value());
        QVERIFY(assistantSets(QStringLiteral("Documento ricevuto"), "sì"));
        QVERIFY(!value());
        QCOMPARE(asked, (QList<bool>{true, false, true, false}));

        // Keyboard: Tab, then Space.
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(window.scope.windowHandle(), Qt::Key_Space);
        QVERIFY(value());

        // Without a label around it, not offered.
        QWidget* bare = isSwitch ? static_cast<QWidget*>(new VSwitch({.onChanged =
                                                                          [](bool) {
                                                                          }}))
                                 : static_cast<QWidget*>(new VCheckbox({.onChanged = [](bool) {
                                   }}));
        window.add(bare);
        const auto snapshot = UiFields::snapshot();
        QVERIFY(snapshot);
        QCOMPARE((*snapshot)["campi"].size(), std::size_t(1));
    }

    // Without onChanged a check box still looks and feels like an active one, and changes
    // nothing; a switch without onChanged is drawn faded and takes no tap.
    void withoutOnChanged() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        auto* active = window.add(new VCheckbox({.value = true, .onChanged = [](bool) {
                                                 }}));
        auto* still = window.add(new VCheckbox({.value = true}));
        advanceClock(VSpring::bouncy.duration());
        const QImage shot = window.shot();
        const QImage a = shot.copy(QRect(test::inWindow(active, QPoint()), active->size()));
        const QImage b = shot.copy(QRect(test::inWindow(still, QPoint()), still->size()));
        QCOMPARE(a, b);
        QCOMPARE(still->cursor().shape(), Qt::PointingHandCursor);
        test::clickThroughWindow(still);
        QVERIFY(still->value());

        auto* off = window.add(new VSwitch({.value = true}));
        QVERIFY(!off->isActive());
        test::clickThroughWindow(off);
        QVERIFY(off->value());
        QVERIFY(QAccessible::queryAccessibleInterface(off)->state().disabled);
    }

    // Checked, the mark grows past its full size on the bouncy spring and settles; the fill
    // and the mark follow its value.
    void checkMarkOvershoots() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        auto* box = window.add(new VCheckbox({.value = false, .size = 20.0}));
        QCOMPARE(box->size(), QSize(20, 20));
        QCOMPARE(box->markScale(), 0.6);
        box->setValue(true);
        double largest = 0.0;
        for (int elapsed = 0; elapsed < VSpring::bouncy.duration(); elapsed += 16) {
            advanceClock(16);
            largest = std::max(largest, box->markScale());
        }
        advanceClock(32);
        QVERIFY2(largest > 1.0, qPrintable(QString::number(largest)));
        QCOMPARE(box->markScale(), 1.0);
        QCOMPARE(box->checkValue(), 1.0);
        const QColor fill = window.shot().pixelColor(test::inWindow(box, QPoint(3, 10)));
        const QColor primary = VTokens::light().primary;
        QVERIFY2(std::abs(fill.red() - primary.red()) + std::abs(fill.green() - primary.green()) +
                         std::abs(fill.blue() - primary.blue()) <
                     12,
                 qPrintable(fill.name()));
    }

    // The switch's thumb slides across with its spring; the switch is the platform's size.
    void switchSlides() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        auto* toggle = window.add(new VSwitch({.value = false, .onChanged = [](bool) {
                                               }}));
        QCOMPARE(toggle->size(), QSize(59, 39));
        toggle->setValue(true);
        advanceClock(VSpring::snappy.duration() / 3);
        QVERIFY(toggle->position() > 0.0 && toggle->position() < 1.0);
        advanceClock(VSpring::snappy.duration());
        QCOMPARE(toggle->position(), 1.0);
    }

    // A segmented control in a free row is n × (widest label + 28) + 6 wide; in a fixed slot
    // it takes the slot's width, shared by its segments.
    void segmentedWidth() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        auto* free = window.add(new VSegmented({.value = QStringLiteral("tutti"),
                                                .options = mailFilters(),
                                                .onChanged = [](const QVariant&) {
                                                }}));
        QFont font(QStringLiteral("Inter"));
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        const QFontMetricsF metrics(font);
        double widest = 0.0;
        for (const char* label : {"Tutti", "Non lette", "Allegati"})
            widest = std::max(widest, metrics.horizontalAdvance(QString::fromLatin1(label)));
        QCOMPARE(free->width(), int(std::ceil(3 * (widest + 28) + 6)));
        QCOMPARE(free->height(), 34);

        auto* slot = new VSegmented({.options = mailFilters()});
        slot->setFixedWidth(420);
        window.add(slot);
        QCOMPARE(slot->width(), 420);
        for (Hoverable* segment : slot->segments()) QCOMPARE(segment->width(), (420 - 6) / 3);
    }

    // The thumb lies under the chosen segment (the first when the value is no key), slides
    // to a new one over 240 ms easing out, and a tap asks for the tapped segment's value,
    // the chosen one's too.
    void segmentedChoosing() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        QVariantList asked;
        VSegmented* filters = nullptr;
        filters = window.add(new VSegmented({.value = QStringLiteral("spam"),
                                             .options = mailFilters(),
                                             .onChanged = [&](const QVariant& value) {
                                                 asked << value;
                                                 filters->setValue(value);
                                             }}));
        QCOMPARE(filters->selectedIndex(), 0);
        QCOMPARE(filters->thumbRect().left(), double(VSegmented::kInset));

        test::clickThroughWindow(filters->segments()[2]);
        QCOMPARE(asked, QVariantList{QStringLiteral("allegati")});
        QCOMPARE(filters->thumbPosition(), 0.0);
        advanceClock(VSegmented::kSlideMs / 2);
        // Ease-out cubic: seven eighths of the way at half time.
        QVERIFY2(std::abs(filters->thumbPosition() - 2 * 0.875) < 0.15,
                 qPrintable(QString::number(filters->thumbPosition())));
        advanceClock(VSegmented::kSlideMs);
        QCOMPARE(filters->thumbPosition(), 2.0);

        test::clickThroughWindow(filters->segments()[2]);
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked.last(), QVariant(QStringLiteral("allegati")));

        // Segments are radio buttons to screen readers; the control is not for the assistant.
        QAccessibleInterface* third = QAccessible::queryAccessibleInterface(filters->segments()[2]);
        QCOMPARE(third->role(), QAccessible::RadioButton);
        QCOMPARE(third->text(QAccessible::Name), QStringLiteral("Allegati"));
        QVERIFY(third->state().checked);
        QVERIFY(!QAccessible::queryAccessibleInterface(filters->segments()[0])->state().checked);
        QVERIFY(!UiFields::snapshot());
    }

    // The field box: 36 high (44 on a phone), brightening under the pointer, a tap runs its
    // action; screen readers hear its text as a button.
    void fieldBox() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        int taps = 0;
        auto* text = new QLabel(QStringLiteral("14/03/2025"));
        auto* box = window.add(new VFieldBox({.text = text,
                                              .onTap =
                                                  [&] {
                                                      ++taps;
                                                  }}),
                               Qt::Alignment());
        QCOMPARE(box->height(), 36);
        test::pointerOnto(text);
        advanceClock(VSpring::snappy.duration());
        QCOMPARE(box->hoverValue(), 1.0);
        test::clickThroughWindow(text);
        QCOMPARE(taps, 1);
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(access->role(), QAccessible::Button);
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("14/03/2025"));

        QVERIFY(window.resizeTo(390));
        QCOMPARE(box->height(), 44);
    }

    // Check boxes and switches are check boxes to screen readers, named by the label around
    // them, with their state.
    void screenReaders() {
        test::PointerWindow window;
        QVERIFY(window.ready());
        auto* box = labelledRow(window, QStringLiteral("Ricordami"),
                                new VCheckbox({.value = true, .onChanged = [](bool) {
                                               }}));
        auto* toggle = labelledRow(window, QStringLiteral("Barra laterale"),
                                   new VSwitch({.value = false, .onChanged = [](bool) {
                                                }}));
        for (QWidget* control : {static_cast<QWidget*>(box), static_cast<QWidget*>(toggle)}) {
            QAccessibleInterface* access = QAccessible::queryAccessibleInterface(control);
            QCOMPARE(access->role(), QAccessible::CheckBox);
            QVERIFY(access->state().checkable);
        }
        QAccessibleInterface* check = QAccessible::queryAccessibleInterface(box);
        QCOMPARE(check->text(QAccessible::Name), QStringLiteral("Ricordami"));
        QVERIFY(check->state().checked);
        box->setValue(false);
        QVERIFY(!check->state().checked);
        QCOMPARE(QAccessible::queryAccessibleInterface(toggle)->text(QAccessible::Name),
                 QStringLiteral("Barra laterale"));
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestChoiceInputs)
#include "tst_choice_inputs.moc"
