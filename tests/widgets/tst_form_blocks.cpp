// The form blocks: the sentence of a failure, the labelled field and the assistant, rows of
// fields and of statistic cards at their widths, the phone paddings of a section, the error
// line's space, and the amount field's text as typed, left and rebuilt.

#include "controls/form_blocks.h"
#include "controls/v_currency_field.h"
#include "controls/v_stat_card.h"
#include "controls/v_text_field.h"
#include "core/api_client.h"
#include "core/app_fonts.h"
#include "core/theme.h"
#include "core/ui_fields.h"
#include "kit/animation_driver.h"
#include "models/app_error.h"
#include "pointer_window.h"
#include "suite_main.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <nlohmann/json.hpp>

#include <stdexcept>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::PointerWindow;

namespace {

// A cell that asks for a given size.
class SizedCell : public QWidget {
public:
    // Height comes first and width second, the other way round from QSize: SizedCell(20, 300) asks
    // for 300 across and 20 down. Only the size hint is overridden, not the minimum, so a layout
    // may still make the cell narrower than it asks.
    explicit SizedCell(int height, int width = 40) : hint_(width, height) {}
    QSize sizeHint() const override { return hint_; }

private:
    QSize hint_;
};

// Wraps an error without a throw statement. The type stored is the type of the argument as
// declared, so pass the error as its own class; through a reference to its base it would be cut
// down to the base.
template <class Error>
std::exception_ptr thrown(Error error) {
    return std::make_exception_ptr(std::move(error));
}

const QString kSpecific = QStringLiteral(
    "Impossibile eliminare: probabilmente è collegato a fatture di acquisto "
    "esistenti.");

// The labels and values of the text fields the assistant is offered now.
QList<std::pair<QString, QString>> offeredTexts() {
    // Stays empty both when there is no snapshot and when the snapshot holds no text field, so an
    // empty answer does not tell the two apart.
    QList<std::pair<QString, QString>> found;
    const std::optional<Json> snapshot = UiFields::snapshot();
    if (!snapshot)
        return found;
    // at() throws on a missing key, so a renamed key cannot pass for a form without fields.
    for (const Json& campo : snapshot->at("campi")) {
        if (campo.at("tipo") == "text") {
            found.append({QString::fromStdString(campo.at("etichetta").get<std::string>()),
                          QString::fromStdString(campo.at("valore").get<std::string>())});
        }
    }
    return found;
}

// Null when the editor is of another class than QLineEdit.
QLineEdit* amountLine(VCurrencyField* field) {
    return qobject_cast<QLineEdit*>(field->textField()->editor());
}

// Each test builds its own window or theme scope and reads real geometry, texts and callbacks from
// it. Widths in the layout tests follow from the window: its column is 24 pixels in from each
// side, so a window of 800 leaves 752 for a row.
class TestFormBlocks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { QVERIFY(registerBundledFonts()); }
    // The driver is one instance shared by all tests, so cleanup() has to hand the clock back. Qt
    // Test calls cleanup() after a failed test too.
    void init() { AnimationDriver::instance().setManualClock(true); }
    void cleanup() { AnimationDriver::instance().setManualClock(false); }

    void apiMessageTakesTheErrorsOwnTextElseTheFallback() {
        struct Case {
            const char* name;
            std::exception_ptr error;
            // No value here means that apiMessage is called with one argument, which is how the
            // default sentence gets tested.
            std::optional<QString> fallback;
            QString expected;
        };
        const QString service = QStringLiteral("Cliente già presente.");
        // The rows fix the order of choice: the error's own text, then the fallback given, then
        // the default sentence. The malformed answer is the exception to watch: its technical
        // detail, "clienti is no list", must not come out, so the row expects the sentence of a
        // DataError built with no detail at all.
        const Case cases[] = {
            {"service text beats a given fallback", thrown(ApiError(409, service, std::nullopt)),
             kSpecific, service},
            {"client's time-out sentence",
             thrown(ApiError(std::nullopt,
                             QStringLiteral("Il server non risponde: riprova tra poco."),
                             std::nullopt)),
             std::nullopt, QStringLiteral("Il server non risponde: riprova tra poco.")},
            {"empty message, default fallback", thrown(ApiError(500, QString(), std::nullopt)),
             std::nullopt, QStringLiteral("Operazione non riuscita.")},
            {"empty message, specific fallback", thrown(ApiError(500, QString(), std::nullopt)),
             kSpecific, kSpecific},
            {"malformed answer", thrown(DataError(QStringLiteral("clienti is no list"))), kSpecific,
             DataError(QString()).message()},
            {"other exception's what()", thrown(std::runtime_error("disco pieno")), kSpecific,
             QStringLiteral("disco pieno")},
            {"other exception without text", thrown(std::runtime_error("")), std::nullopt,
             QStringLiteral("Operazione non riuscita.")},
            {"not an exception at all", std::make_exception_ptr(42), kSpecific, kSpecific},
            {"nothing thrown", std::exception_ptr(), std::nullopt,
             QStringLiteral("Operazione non riuscita.")},
        };
        for (const Case& one : cases) {
            // Two separate calls, because passing the default sentence by hand would not show that
            // apiMessage supplies it.
            const QString got =
                one.fallback ? apiMessage(one.error, *one.fallback) : apiMessage(one.error);
            // All cases share one test function, so the name is printed to tell which one failed;
            // the first failure ends the loop.
            QVERIFY2(got == one.expected, qPrintable(QString::fromUtf8(one.name) + ": " + got));
        }
        // As screens write it, catching the base.
        try {
            throw ApiError(404, service, std::nullopt);
        } catch (const AppError& error) {
            QCOMPARE(apiMessage(error, kSpecific), service);
        }
        // The malformed-answer row takes its expected text from this same call, so the sentence is
        // checked here for being there at all.
        QVERIFY(!DataError(QString()).message().isEmpty());
    }

    // The caption names the control for the assistant instead of its placeholder, and the
    // assistant's setting of an amount field reaches the screen as a number.
    void lFieldOffersItsControlUnderItsLabel() {
        PointerWindow window;
        QVERIFY(window.ready());
        std::optional<double> reported;
        // The placeholder differs from the caption on purpose of the check below: whichever of the
        // two names the field can be told from the offered label.
        auto* ragione = new VTextField({.placeholder = QStringLiteral("es. Rossi S.r.l.")});
        auto* importo = new VCurrencyField({.onChanged = [&](std::optional<double> euro) {
            reported = euro;
        }});
        auto* nome = window.add(new LField(QStringLiteral("Ragione sociale"), ragione), {});
        window.add(new LField(QStringLiteral("Importo"), importo), {});

        const auto offered = offeredTexts();
        QCOMPARE(offered.size(), 2);
        QCOMPARE(offered.at(0).first, QStringLiteral("Ragione sociale"));
        QCOMPARE(offered.at(1).first, QStringLiteral("Importo"));

        // The value arrives as text with a decimal comma, and the callback must receive the number
        // 12.5.
        const std::optional<QString> report =
            UiFields::apply({{"action", "ui.set"}, {"campo", "Importo"}, {"valore", "12,5"}});
        QVERIFY(report);
        QCOMPARE(reported, std::optional<double>(12.5));
        // Still "12,5" and not "12,50": the second decimal is written when the focus leaves the
        // field, and it never had the focus here.
        QCOMPARE(importo->text(), QStringLiteral("12,5"));

        // Label, 6 pixels, the control across the whole width.
        QLabel* caption = nome->labelWidget();
        QCOMPARE(caption->y(), 0);
        // QRect::bottom() is the last row of pixels inside the rectangle, so the first one below
        // it is bottom() + 1; the gap of 6 starts there.
        QCOMPARE(ragione->y(), caption->geometry().bottom() + 1 + 6);
        QCOMPARE(ragione->width(), nome->width());
        QCOMPARE(caption->palette().color(QPalette::WindowText), VTokens::light().foreground);
        // With plain text, a caption containing "<" or "&lt;" is shown as written and not read as
        // markup.
        QCOMPARE(caption->textFormat(), Qt::PlainText);
        // Asked of the inner editor and not of the VTextField around it, since the editor is what
        // receives the typing.
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(ragione->editor());
        QVERIFY(access);
        QCOMPARE(access->text(QAccessible::Name), QStringLiteral("Ragione sociale"));
    }

    void fieldRowSharesTheWidthByFlexAndStacksOnPhones() {
        PointerWindow window(800);
        QVERIFY(window.ready());
        auto* first = new SizedCell(30);
        auto* second = new SizedCell(50);
        auto* row = window.add(new FieldRow({first, second}, QList<int>{1, 2}), {});
        QVERIFY(!row->isStacked());
        // The 12 is the gap between the two cells. With 752 for the row, 740 are left to share: 1
        // to 2 gives 247 and 493 in whole pixels.
        const int room = row->width() - 12;
        QCOMPARE(first->x(), 0);
        QCOMPARE(first->width() + second->width(), room);
        // Exact thirds are not always whole pixels: 493 against 2 x 247 = 494 is off by one, which
        // is allowed.
        QVERIFY(std::abs(second->width() - 2 * first->width()) <= 1);
        QCOMPARE(second->x(), first->geometry().right() + 1 + 12);
        // Aligned to the top, each at its own height; the row as tall as the tallest.
        QCOMPARE(first->y(), 0);
        QCOMPARE(second->y(), 0);
        // The first cell keeps its 30 although the row is 50 tall, so cells are not stretched to
        // the row.
        QCOMPARE(first->height(), 30);
        QCOMPARE(row->height(), 50);

        // Without flex, equal shares.
        auto* left = new SizedCell(20);
        // Asks for 300 where its neighbour asks for 40; equal widths then show that the hints
        // carry no weight in the sharing.
        auto* right = new SizedCell(20, 300);
        window.add(new FieldRow({left, right}), {});
        QVERIFY(std::abs(left->width() - right->width()) <= 1);

        // The same row and cells are laid out again, not rebuilt, so the pointers taken above stay
        // good.
        QVERIFY(window.resizeTo(420));
        QVERIFY(row->isStacked());
        QCOMPARE(first->geometry(), QRect(0, 0, row->width(), 30));
        // The second cell starts at 30 + 12 = 42, and both cells take the full width, so the 1 to
        // 2 sharing no longer counts.
        QCOMPARE(second->geometry(), QRect(0, 30 + 12, row->width(), 50));
        QCOMPARE(row->height(), 30 + 12 + 50);

        // Widening again must undo the stacking; second is back on the top line.
        QVERIFY(window.resizeTo(800));
        QVERIFY(!row->isStacked());
        QCOMPARE(second->y(), 0);
    }

    // The card width is what remains after the 12-pixel gaps, divided by the cards per line: at
    // 1000 it is (1000 - 3 x 12) / 4 = 241, at 759 it is (759 - 12) / 2 = 373.5, listed as 373.
    // The rows sit on both sides of the two limits: four cards down to 760, two down to 300, one
    // below that.
    void statRowCardsPerLineFollowTheWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("perLine");
        QTest::addColumn<int>("cardWidth");
        QTest::newRow("1000: the columns") << 1000 << 4 << 241;
        QTest::newRow("760: still the columns") << 760 << 4 << 181;
        QTest::newRow("759: two") << 759 << 2 << 373;
        QTest::newRow("700: two") << 700 << 2 << 344;
        QTest::newRow("300: two") << 300 << 2 << 144;
        QTest::newRow("299: one") << 299 << 1 << 299;
        QTest::newRow("280: one") << 280 << 1 << 280;
    }
    void statRowCardsPerLineFollowTheWidth() {
        QFETCH(int, width);
        QFETCH(int, perLine);
        QFETCH(int, cardWidth);
        // The page's column is 24 pixels in from each side of the window.
        PointerWindow window(width + 48);
        QVERIFY(window.ready());
        QList<QWidget*> cards;
        for (const char* label : {"Fatturato", "Incassato", "Da incassare", "Scaduto"}) {
            // Only "Scaduto" starts with an S, so one card of the four has a line under its value
            // and the heights within a line may differ.
            cards << new VStatCard({.label = QString::fromUtf8(label),
                                    .value = QStringLiteral("12.345,00 €"),
                                    .sub = label[0] == 'S'
                                               ? std::optional<QString>(QStringLiteral("3 fatture"))
                                               : std::nullopt});
        }
        auto* row = window.add(new StatRow(cards, 4), {});
        QCOMPARE(row->width(), width);

        // Asks the rule directly, before the loop checks that the cards were really placed that
        // way.
        QCOMPARE(row->perLine(width), perLine);
        int lineTop = 0;
        for (int line = 0; line * perLine < cards.size(); ++line) {
            int lineHeight = 0;
            // The upper end is cut at the number of cards, so a last line that is not full would
            // not be read past its end.
            for (int index = line * perLine;
                 index < std::min<int>(cards.size(), (line + 1) * perLine); ++index) {
                const QRect card = cards.at(index)->geometry();
                const int column = index - line * perLine;
                // One pixel of tolerance takes up the halves, as with the 373.5 at a width of 759.
                QVERIFY2(std::abs(card.width() - cardWidth) <= 1,
                         qPrintable(QString::number(card.width())));
                // Column 1 at a width of 759 is expected at 373 + 12 = 385, give or take the same
                // pixel.
                QVERIFY(std::abs(card.x() - column * (cardWidth + 12)) <= 1);
                QCOMPARE(card.y(), lineTop);
                // The tallest card decides where the next line starts; a shorter one only has to
                // share the top edge.
                lineHeight = std::max(lineHeight, card.height());
            }
            // The last card of a full line ends at the row's edge.
            if ((line + 1) * perLine <= cards.size())
                QCOMPARE(cards.at((line + 1) * perLine - 1)->geometry().right(), width - 1);
            lineTop += lineHeight + 12;
        }
        // The loop adds a gap after every line, the last one included, and the row must not have
        // that one.
        QCOMPARE(row->height(), lineTop - 12);
    }

    void statCardShrinksItsValueToFitButNeverGrowsIt() {
        // Each card alone in a row: 120 pixels wide in the narrow window, 294 in the wide.
        PointerWindow narrowWindow(120 + 48);
        PointerWindow window(600 + 48);
        QVERIFY(QTest::qWaitForWindowExposed(&narrowWindow.scope));
        QVERIFY(QTest::qWaitForWindowExposed(&window.scope));
        // Long enough to overflow the 92 pixels a narrow card leaves it, yet short enough to fit
        // the wide card at full size.
        const QString big = QStringLiteral("1.234.567.890,00 €");
        auto* narrow = new VStatCard({.label = QStringLiteral("Totale"), .value = big});
        auto* wide = new VStatCard({.label = QStringLiteral("Totale"), .value = big});
        narrowWindow.add(new StatRow({narrow}, 1), {});
        // A lone card does not get the whole row here: 600 is below the limit for the columns, so
        // the line is split in two and the card gets (600 - 12) / 2 = 294. At 120 there is one
        // card per line and it takes everything.
        window.add(new StatRow({wide}, 1), {});
        QCOMPARE(narrow->width(), 120);
        // Exactly 1.0, although there may be room to spare: the scale has an upper end.
        QCOMPARE(wide->valueScale(), 1.0);
        QVERIFY(narrow->valueScale() < 1.0);
        // Scaled as a whole: the figure's drawn width is the room it has, its height shrinks.
        QWidget* value = narrow->valueWidget();
        // The narrow window is a phone's: 14 pixels of padding at each side, not 18.
        QCOMPARE(value->width(), 120 - 2 * 14);
        // The wide card has the larger padding, so 294 - 36 = 258 pixels are left for the value.
        QCOMPARE(wide->valueWidget()->width(), wide->width() - 2 * 18);
        QVERIFY(value->height() < wide->valueWidget()->height());
        QVERIFY(narrow->height() < wide->height());

        // Without a colour of its own, the value takes the theme's foreground and the icon the
        // muted one.
        QCOMPARE(narrow->valueColor(), VTokens::light().foreground);
        QCOMPARE(narrow->iconColor(), VTokens::light().mutedForeground);
        auto* coloured = new VStatCard({.label = QStringLiteral("Scaduto"),
                                        .value = QStringLiteral("0,00 €"),
                                        .valueColor = VTokens::light().destructive});
        window.add(coloured);
        // A colour given for its meaning is drawn in the shade of it that reads on the card.
        QCOMPARE(coloured->valueColor(), tone::ink(VTokens::light(), VTokens::light().destructive));
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(value);
        QVERIFY(access);
        QCOMPARE(access->role(), QAccessible::StaticText);
        // The accessible name is the complete figure, also on the card where it is drawn smaller.
        QCOMPARE(access->text(QAccessible::Name), big);
    }

    // QMargins are given as left, top, right, bottom. On a phone the left padding decides: above
    // 14, the sides become 14 and top and bottom are cut to at most 14, so (16, 10, 30, 6) turns
    // into (14, 10, 14, 6). At 14 or less nothing changes, not even the 30s of (14, 30, 30, 30).
    // On the desktop the padding stays as given, and the radius is 24 instead of 20.
    void sectionTakesThePhonePaddingRule_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<QMargins>("given");
        QTest::addColumn<QMargins>("used");
        QTest::addColumn<double>("radius");
        const QMargins usual(22, 20, 22, 20);
        QTest::newRow("phone, 22 x 20") << 400 << usual << QMargins(14, 14, 14, 14) << 20.0;
        QTest::newRow("phone, narrow left kept")
            << 400 << QMargins(8, 12, 8, 8) << QMargins(8, 12, 8, 8) << 20.0;
        QTest::newRow("phone, short top and bottom kept")
            << 400 << QMargins(16, 10, 30, 6) << QMargins(14, 10, 14, 6) << 20.0;
        QTest::newRow("phone, left of exactly 14 kept")
            << 400 << QMargins(14, 30, 30, 30) << QMargins(14, 30, 30, 30) << 20.0;
        QTest::newRow("desktop, as given") << 800 << usual << usual << 24.0;
    }
    void sectionTakesThePhonePaddingRule() {
        QFETCH(int, windowWidth);
        QFETCH(QMargins, given);
        QFETCH(QMargins, used);
        QFETCH(double, radius);
        PointerWindow window(windowWidth);
        QVERIFY(window.ready());
        auto* child = new SizedCell(40);
        auto* section = window.add(
            new VSection(
                {.title = QStringLiteral("Dati principali"), .child = child, .padding = given}),
            {});
        QCOMPARE(section->effectivePadding(), used);
        QCOMPARE(section->style().radius, radius);
        // Title, 12 pixels, the child, all inside the padding and as tall as the content.
        QLabel* title = section->titleLabel();
        QVERIFY(title);
        // mapTo() gives the position within the section itself, however many widgets lie between
        // it and the title.
        QCOMPARE(title->mapTo(section, QPoint()), QPoint(used.left(), used.top()));
        QCOMPARE(child->mapTo(section, QPoint()).y(), used.top() + title->height() + 12);
        QCOMPARE(child->width(), section->width() - used.left() - used.right());
        // For the first row that makes 14 + title + 12 + 40 + 14, so nothing may add height of its
        // own.
        QCOMPARE(section->height(), used.top() + title->height() + 12 + 40 + used.bottom());
    }

    void sectionHeaderTakesThePlaceOfTheTitle() {
        PointerWindow window;
        QVERIFY(window.ready());
        auto* header = new SizedCell(24);
        auto* child = new SizedCell(40);
        // Both a title and a header are given, and the header wins: the title's label is not
        // created hidden, it is absent.
        auto* section = window.add(new VSection({.title = QStringLiteral("Ignorato"),
                                                 .header = header,
                                                 .child = child,
                                                 .padding = {22, 20, 22, 20}}),
                                   {});
        QVERIFY(!section->titleLabel());
        // The header takes over the title's gap too: 20 + 24 + 12 puts the child at 56.
        QCOMPARE(child->mapTo(section, QPoint()).y(), 20 + 24 + 12);

        auto* bare =
            window.add(new VSection({.child = new SizedCell(40), .padding = {22, 20, 22, 20}}), {});
        // With neither title nor header, the gap of 12 goes as well, leaving 80 in all.
        QCOMPARE(bare->height(), 20 + 40 + 20);
    }

    // Absent, the error line adds nothing to a spaced column, not even the column's spacing.
    void formErrorWithoutMessageTakesNoSpace() {
        PointerWindow window;
        QVERIFY(window.ready());
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(10);
        auto* above = new SizedCell(20);
        // Has to be hidden while it has no message, because a box layout skips hidden widgets
        // together with their spacing. Visible with a height of zero, it would still push the next
        // cell 10 pixels further down.
        auto* error = new FormError;
        auto* below = new SizedCell(20);
        layout->addWidget(above);
        layout->addWidget(error);
        layout->addWidget(below);
        window.add(column, {});
        // Means something only after the column was added to the shown window; before that, no
        // widget in it would be visible.
        QVERIFY(!error->isVisible());
        QCOMPARE(below->y(), 20 + 10);
        QCOMPARE(column->height(), 50);

        error->setMessage(QStringLiteral("Inserisci la ragione sociale."));
        // A layout answers such a change through posted events, so the positions are right only
        // once these have run.
        window.settle();
        QVERIFY(error->isVisible());
        QLabel* line = error->messageLabel();
        // These 8 pixels belong to the error line itself and come on top of the column's spacing
        // of 10.
        QCOMPARE(line->y(), 8);
        QCOMPARE(line->text(), QStringLiteral("Inserisci la ragione sociale."));
        QCOMPARE(line->textFormat(), Qt::PlainText);
        QCOMPARE(line->palette().color(QPalette::WindowText), tone::destructive(VTokens::light()));
        // Now there are two gaps of 10, one on each side of the error line.
        QCOMPARE(below->y(), 20 + 10 + error->height() + 10);
        QVERIFY(error->height() > 8);

        // Taking the message away must give back the height and the second gap, so the cell
        // returns to 30.
        error->setMessage(std::nullopt);
        window.settle();
        QCOMPARE(below->y(), 20 + 10);
    }

    // Amounts are written with a dot for the thousands and a comma for the decimals: 1234.5
    // becomes "1.234,50". No amount and zero are kept apart, as an empty text and "0,00".
    void currencyFieldOpensWithTwoDecimals_data() {
        QTest::addColumn<std::optional<double>>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("absent") << std::optional<double>() << QString();
        QTest::newRow("whole") << std::optional<double>(12) << QStringLiteral("12,00");
        QTest::newRow("thousands") << std::optional<double>(1234.5) << QStringLiteral("1.234,50");
        QTest::newRow("zero") << std::optional<double>(0) << QStringLiteral("0,00");
        QTest::newRow("negative") << std::optional<double>(-80.1) << QStringLiteral("-80,10");
    }
    void currencyFieldOpensWithTwoDecimals() {
        QFETCH(std::optional<double>, value);
        QFETCH(QString, text);
        // Only texts are read, so a theme scope is enough and no window is shown.
        VThemeScope scope(VTokens::light());
        auto* field = new VCurrencyField({.value = value});
        scope.setChild(field);
        QCOMPARE(field->text(), text);
        // The placeholder reads like a zero amount, so only text() tells an empty field from one
        // that holds 0.
        QCOMPARE(field->textField()->options().placeholder, QStringLiteral("0,00"));
    }

    // Typing reports every change; leaving writes the amount back with two decimals; the
    // amount given from outside later changes nothing.
    void currencyFieldReportsTypingAndRewritesOnLeaving() {
        PointerWindow window;
        QVERIFY(window.ready());
        QList<std::optional<double>> reports;
        auto* field = window.add(new VCurrencyField({.onChanged =
                                                         [&](std::optional<double> euro) {
                                                             reports << euro;
                                                         }}),
                                 {});
        auto* other = window.add(new VTextField({.placeholder = QStringLiteral("Note")}), {});
        QLineEdit* line = amountLine(field);
        QVERIFY(line);
        // Leaving needs somewhere to go, hence the second field. The wait is for the field's own
        // focus node, so that what it does on leaving has begun before anything is compared.
        const auto leave = [&] {
            other->editor()->setFocus(Qt::TabFocusReason);
            return test::waitUntil([&] { return !field->focusNode()->hasFocus(); });
        };
        const auto enter = [&] {
            line->setFocus(Qt::TabFocusReason);
            return test::waitUntil([&] { return field->focusNode()->hasFocus(); });
        };

        QVERIFY(enter());
        QTest::keyClicks(line, QStringLiteral("12,5"));
        // One report per key: 1, 12, 12 again after the comma, then 12.5. The third one, checked
        // below, shows that an unfinished "12," already counts as 12.
        QCOMPARE(reports.size(), 4);
        QCOMPARE(reports.last(), std::optional<double>(12.5));
        QCOMPARE(reports.at(2), std::optional<double>(12.0));
        QVERIFY(leave());
        QCOMPARE(field->text(), QStringLiteral("12,50"));
        QCOMPARE(line->text(), QStringLiteral("12,50"));
        // The same amount: nothing more to report.
        QCOMPARE(reports.size(), 4);

        QVERIFY(enter());
        // The field holds "12,50" from before; selecting it makes the typed text replace it and
        // not join it.
        line->selectAll();
        QTest::keyClicks(line, QStringLiteral("1234,5"));
        QCOMPARE(reports.last(), std::optional<double>(1234.5));
        QVERIFY(leave());
        // The dot was never typed; it comes from the rewriting on leaving, while the reported
        // amount stays 1234.5.
        QCOMPARE(field->text(), QStringLiteral("1.234,50"));

        // Clearing reports no amount and leaves the field empty.
        QVERIFY(enter());
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Backspace);
        // Clearing is reported as no amount, not as 0, so a screen can tell the two apart.
        QCOMPARE(reports.last(), std::nullopt);
        QVERIFY(leave());
        QCOMPARE(field->text(), QString());

        // A text that is no number reports none, and leaving empties it.
        QVERIFY(enter());
        QTest::keyClicks(line, QStringLiteral("abc"));
        QCOMPARE(reports.last(), std::nullopt);
        // Counted after the typing and before the leaving. The text is dropped, but the amount was
        // none before and is none after, so there is nothing to report.
        const qsizetype before = reports.size();
        QVERIFY(leave());
        QCOMPARE(field->text(), QString());
        QCOMPARE(reports.size(), before);

        // Rebuilt with another amount: the text stays as typed, the new callback is used.
        QVERIFY(enter());
        QTest::keyClicks(line, QStringLiteral("7"));
        QList<std::optional<double>> rebuilt;
        // Set while the field has the focus and holds a half-typed amount; the 99 must not replace
        // the 7 on the screen.
        field->setOptions({.value = 99.0, .onChanged = [&](std::optional<double> euro) {
                               rebuilt << euro;
                           }});
        QCOMPARE(field->text(), QStringLiteral("7"));
        QTest::keyClicks(line, QStringLiteral("5"));
        // A single entry shows two things: the 5 was added to the 7, and setOptions() itself
        // reported nothing.
        QCOMPARE(rebuilt, (QList<std::optional<double>>{75.0}));
        QVERIFY(leave());
        // Leaving formats what was typed, 75, and does not fall back on the 99 given in between.
        QCOMPARE(field->text(), QStringLiteral("75,00"));
    }

    // Two decimals round what was typed; the screen is told the amount the field now shows,
    // so what is saved is what the user sees.
    void currencyFieldReportsTheRoundedAmountWhenLeavingChangesIt() {
        PointerWindow window;
        QVERIFY(window.ready());
        std::optional<double> last;
        auto* field = window.add(new VCurrencyField({.onChanged =
                                                         [&](std::optional<double> euro) {
                                                             last = euro;
                                                         }}),
                                 {});
        auto* other = window.add(new VTextField({.placeholder = QStringLiteral("Note")}), {});
        QLineEdit* line = amountLine(field);
        line->setFocus(Qt::TabFocusReason);
        QVERIFY(test::waitUntil([&] { return field->focusNode()->hasFocus(); }));
        QTest::keyClicks(line, QStringLiteral("3,239"));
        QCOMPARE(last, std::optional<double>(3.239));
        other->editor()->setFocus(Qt::TabFocusReason);
        QVERIFY(test::waitUntil([&] { return !field->focusNode()->hasFocus(); }));
        QCOMPARE(field->text(), QStringLiteral("3,24"));
        // Leaving turns 3.239 into "3,24", a different amount, so it is reported once more. With
        // "12,5" the rewriting to "12,50" left the amount as it was and the callback stayed quiet.
        QCOMPARE(last, std::optional<double>(3.24));
    }

    // Closing the form while the field has the focus is no leaving: nothing is rewritten or
    // reported from a field being torn down.
    void currencyFieldClosedWhileFocusedReportsNothing() {
        PointerWindow window;
        QVERIFY(window.ready());
        int reports = 0;
        // A QPointer becomes null by itself when the field is destroyed, so it does not dangle
        // after the delete below.
        QPointer<VCurrencyField> field =
            window.add(new VCurrencyField({.onChanged =
                                               [&](std::optional<double>) {
                                                   ++reports;
                                               }}),
                       {});
        amountLine(field)->setFocus(Qt::TabFocusReason);
        QVERIFY(test::waitUntil([&] { return field->focusNode()->hasFocus(); }));
        // This amount is picked for its third decimal: leaving would round it and report 3.24, so
        // a teardown handled as leaving would show as a sixth report.
        QTest::keyClicks(amountLine(field), QStringLiteral("3,239"));
        QCOMPARE(reports, 5);
        delete field;
        // Lets events that were still queued run, so that a late report would be counted too.
        window.settle();
        QCOMPARE(reports, 5);
    }

    void currencyFieldDisabledTakesNoTyping() {
        PointerWindow window;
        QVERIFY(window.ready());
        int reports = 0;
        auto* field =
            window.add(new VCurrencyField({.value = 5.0,
                                           .onChanged = [&](std::optional<double>) { ++reports; },
                                           .enabled = false}),
                       {});
        // Disabling a Qt widget disables its children, so the editor inside ignores the key sent
        // to it next.
        QVERIFY(!field->textField()->isEnabled());
        QTest::keyClicks(amountLine(field), QStringLiteral("9"));
        QCOMPARE(field->text(), QStringLiteral("5,00"));
        QCOMPARE(reports, 0);
        // The window's only field is disabled, so the assistant is offered nothing to fill in.
        QVERIFY(offeredTexts().isEmpty());
    }

    void contentCardHoldsItsChildInsideThePadding() {
        PointerWindow window;
        QVERIFY(window.ready());
        auto* child = new SizedCell(60);
        auto* card = window.add(new ContentCard(child, {16, 14, 16, 8}), {});
        // The padding is left 16, top 14, right 16, bottom 8; the child gets the card's width less
        // 16 + 16.
        QCOMPARE(child->geometry(), QRect(16, 14, card->width() - 32, 60));
        QCOMPARE(card->height(), 14 + 60 + 8);

        // A translucent veil, lighter in the light theme than in the dark one.
        PointerWindow darkWindow(800, VTokens::darkTokens());
        auto* darkCard = darkWindow.add(new ContentCard(new SizedCell(10), {}), {});
        QVERIFY(card->fill().alpha() < 255);
        QVERIFY(darkCard->fill().alpha() < 255);
        // Alpha times lightness measures how much light the veil adds over what lies behind it;
        // comparing lightness alone would ignore that a pale but nearly clear fill adds little.
        QVERIFY(card->fill().alphaF() * card->fill().lightnessF() >
                darkCard->fill().alphaF() * darkCard->fill().lightnessF());
    }
};

}  // namespace

// As a Q_OBJECT class defined in a .cpp file, the test needs its generated .moc included below,
// after the class is complete.
VELLUTARA_TEST_MAIN(TestFormBlocks)
#include "tst_form_blocks.moc"
