#include "controls/fixed_colours.h"
#include "controls/reveal.h"
#include "controls/skeleton_list.h"
#include "controls/status_view.h"
#include "controls/v_button.h"
#include "core/api_client.h"
#include "core/app_fonts.h"
#include "core/lucide_icons.h"
#include "core/theme.h"
#include "kit/animation_driver.h"
#include "kit/async_value.h"
#include "kit/provider_scope.h"
#include "kit/providers.h"
#include "kit/snapshot_animation.h"
#include "manual_clock.h"
#include "models/rec.h"
#include "pixel_colours.h"
#include "pointer_window.h"
#include "suite_main.h"
#include "test_wait.h"

#include <QAccessible>
#include <QLabel>

#include <stdexcept>

using namespace vellutara;
using vellutara::kit::AnimationDriver;
using vellutara::test::advanceClock;
using vellutara::test::clickThroughWindow;
using vellutara::test::colourDistance;
using vellutara::test::pointerAway;
using ViewState = vellutara::StatusViewBase::Shown;
using RowsView = vellutara::StatusView<QStringList>;

namespace {

constexpr QRgb kSwatch = 0xFFC83232;

// A solid block of colour: what a pixel shows of it tells its opacity.
class Swatch : public QWidget {
public:
    explicit Swatch(QRgb color = kSwatch) : color_(QColor::fromRgba(color)) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override { return QSize(200, 80); }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), color_); }

private:
    QColor color_;
};

// The fixture's window with one widget filling its column.
struct FillWindow : test::PointerWindow {
    explicit FillWindow(const VTokens& tokens = VTokens::light(), int height = 360)
        : PointerWindow(800, tokens) {
        delete layout->takeAt(layout->count() - 1);  // the column's closing stretch
        scope.resize(800, height);
    }

    template <class Widget>
    Widget* fill(Widget* widget) {
        layout->addWidget(widget, 1);
        settle();
        return widget;
    }
};

// A view over lists of texts whose content is a label "N righe: a, b", counting its builds.
struct Lists {
    int builds = 0;
    QStringList lastBuilt;

    StatusViewParams<QStringList> params() {
        return {.builder = [this](const QStringList& rows) -> QWidget* {
            ++builds;
            lastBuilt = rows;
            auto* label =
                new QLabel(QStringLiteral("%1 righe: %2").arg(rows.size()).arg(rows.join(u", ")));
            label->setTextFormat(Qt::PlainText);
            return label;
        }};
    }
};

// The texts a screen reader and the eye find in the shown state, top to bottom.
QStringList texts(const StatusViewBase* view) {
    QStringList found;
    if (!view->stateWidget())
        return found;
    // Hidden ones are leaving, or the detail line that is not given; an entrance hides the
    // holder of the others while it plays.
    for (const QLabel* label : view->stateWidget()->findChildren<QLabel*>()) {
        if (!label->isHidden() && !label->text().isEmpty())
            found << label->text();
    }
    return found;
}

QColor blend(const QColor& top, const QColor& page, double alpha) {
    return QColor::fromRgbF(float(top.redF() * alpha + page.redF() * (1 - alpha)),
                            float(top.greenF() * alpha + page.greenF() * (1 - alpha)),
                            float(top.blueF() * alpha + page.blueF() * (1 - alpha)));
}

double outCubic(double t) {
    return 1.0 - std::pow(1.0 - t, 3.0);
}

std::exception_ptr apiFailure(const QString& message) {
    return std::make_exception_ptr(ApiError(503, message, std::nullopt));
}

class TestStatusView : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() {
        QVERIFY(registerBundledFonts());
        AnimationDriver::instance().setManualClock(true);
    }
    void init() { AnimationDriver::instance().setReduceMotion(false); }

    // What is shown for each combination, before any delay: data wins over loading and over
    // an error, an emptiness test turns data into the empty panel, loading without data shows
    // nothing yet, an error without data the error panel, and nothing at all the empty panel.
    void stateTable_data() {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("hasData");
        QTest::addColumn<QStringList>("data");
        QTest::addColumn<bool>("emptyTest");
        QTest::addColumn<QString>("emptyTitle");
        QTest::addColumn<QString>("emptySubtitle");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("texts");

        const QString noError;
        const QString none;
        const QStringList rows{QStringLiteral("Rossi"), QStringLiteral("Bianchi")};
        const QString failure = QStringLiteral("Impossibile raggiungere il server.");
        const QString defaultTitle = QStringLiteral("Ancora nulla da mostrare qui");
        const QString errorTitle = StatusViewBase::errorTitle();
        QTest::newRow("loading") << true << noError << false << QStringList() << false << none
                                 << none << int(ViewState::waiting) << QStringList();
        QTest::newRow("loading with data")
            << true << noError << true << rows << false << none << none << int(ViewState::content)
            << QStringList{QStringLiteral("2 righe: Rossi, Bianchi")};
        QTest::newRow("loading with an error")
            << true << failure << false << QStringList() << false << none << none
            << int(ViewState::waiting) << QStringList();
        QTest::newRow("data and an error")
            << false << failure << true << rows << false << none << none << int(ViewState::content)
            << QStringList{QStringLiteral("2 righe: Rossi, Bianchi")};
        QTest::newRow("empty by the test")
            << false << noError << true << QStringList() << true << none << none
            << int(ViewState::empty) << QStringList{defaultTitle};
        QTest::newRow("data the test keeps")
            << false << noError << true << rows << true << none << none << int(ViewState::content)
            << QStringList{QStringLiteral("2 righe: Rossi, Bianchi")};
        QTest::newRow("empty list without a test")
            << false << noError << true << QStringList() << false << none << none
            << int(ViewState::content) << QStringList{QStringLiteral("0 righe: ")};
        QTest::newRow("error") << false << failure << false << QStringList() << false << none
                               << none << int(ViewState::error) << QStringList{errorTitle, failure};
        QTest::newRow("nothing") << false << noError << false << QStringList() << false << none
                                 << none << int(ViewState::empty) << QStringList{defaultTitle};
        QTest::newRow("nothing, own texts")
            << false << noError << false << QStringList() << false
            << QStringLiteral("Nessun cliente ancora") << QStringLiteral("Crea il primo cliente.")
            << int(ViewState::empty)
            << QStringList{QStringLiteral("Nessun cliente ancora"),
                           QStringLiteral("Crea il primo cliente.")};
    }
    void stateTable() {
        QFETCH(bool, loading);
        QFETCH(QString, error);
        QFETCH(bool, hasData);
        QFETCH(QStringList, data);
        QFETCH(bool, emptyTest);
        QFETCH(QString, emptyTitle);
        QFETCH(QString, emptySubtitle);
        QFETCH(int, shown);
        QFETCH(QStringList, texts);

        Lists lists;
        StatusViewParams<QStringList> params = lists.params();
        params.loading = loading;
        if (!error.isEmpty())
            params.error = StatusError(error);
        if (hasData)
            params.data = data;
        if (emptyTest)
            params.isEmpty = [](const QStringList& rows) {
                return rows.isEmpty();
            };
        if (!emptyTitle.isEmpty())
            params.emptyTitle = emptyTitle;
        if (!emptySubtitle.isEmpty())
            params.emptySubtitle = emptySubtitle;

        FillWindow window;
        RowsView* view = window.fill(new RowsView(params));
        QVERIFY(window.ready());
        QCOMPARE(int(view->shown()), shown);
        QCOMPARE(::texts(view), texts);
        if (shown == int(ViewState::content)) {
            QCOMPARE(lists.builds, 1);
            QCOMPARE(lists.lastBuilt, data);
        } else {
            QCOMPARE(lists.builds, 0);
        }
        QCOMPARE(view->isPlaceholderPending(), shown == int(ViewState::waiting));
    }

    // Loading without data shows an empty area for 180 ms, then the placeholder of 6 rows.
    // Parameters that change meanwhile, still loading, do not start the wait again.
    void placeholderAfterTheDelay() {
        Lists lists;
        StatusViewParams<QStringList> params = lists.params();
        params.loading = true;
        FillWindow window;
        RowsView* view = window.fill(new RowsView(params));
        QVERIFY(window.ready());
        advanceClock(100);
        view->setLoadState(true, StatusError(QStringLiteral("vecchio errore")), std::nullopt);
        advanceClock(StatusViewBase::kPlaceholderDelayMs - 100 - 1);
        QCOMPARE(view->shown(), ViewState::waiting);
        QVERIFY(view->findChildren<SkeletonList*>().isEmpty());
        advanceClock(1);
        QCOMPARE(view->shown(), ViewState::placeholder);
        auto* placeholder = qobject_cast<SkeletonList*>(view->stateWidget());
        QVERIFY(placeholder);
        QCOMPARE(placeholder->rows(), StatusViewBase::kPlaceholderRows);
        QVERIFY(placeholder->testAttribute(Qt::WA_TransparentForMouseEvents));
    }

    // A load that ends within 180 ms never shows the placeholder; the next load waits again.
    void quickLoadsSkipThePlaceholder() {
        Lists lists;
        StatusViewParams<QStringList> params = lists.params();
        params.loading = true;
        FillWindow window;
        RowsView* view = window.fill(new RowsView(params));
        QVERIFY(window.ready());
        advanceClock(100);
        view->setLoadState(false, std::nullopt, QStringList{QStringLiteral("Rossi")});
        QCOMPARE(view->shown(), ViewState::content);
        QVERIFY(!view->isPlaceholderPending());
        advanceClock(500);
        QCOMPARE(view->shown(), ViewState::content);
        QVERIFY(view->findChildren<SkeletonList*>().isEmpty());

        // Loaded data cleared (a change of company), loading again: the wait starts afresh.
        view->setLoadState(true, std::nullopt, std::nullopt);
        QCOMPARE(view->shown(), ViewState::waiting);
        advanceClock(StatusViewBase::kPlaceholderDelayMs - 1);
        QCOMPARE(view->shown(), ViewState::waiting);
        advanceClock(1);
        QCOMPARE(view->shown(), ViewState::placeholder);
        view->setLoadState(false, StatusError(QStringLiteral("Errore.")), std::nullopt);
        QCOMPARE(view->shown(), ViewState::error);
        view->setLoadState(true, std::nullopt, std::nullopt);
        advanceClock(StatusViewBase::kPlaceholderDelayMs - 1);
        QCOMPARE(view->shown(), ViewState::waiting);
        advanceClock(1);
        QCOMPARE(view->shown(), ViewState::placeholder);
    }

    // A failed load shows the fixed title, the error's message and an outline "Riprova"; the
    // retry runs once, and the panel it sits in may go away during its own press.
    void errorShowsTheMessageAndRetryRuns() {
        Lists lists;
        int retries = 0;
        RowsView* view = nullptr;
        StatusViewParams<QStringList> params = lists.params();
        params.onRetry = [&] {
            ++retries;
            // As the page would on invalidating its provider: loading again, at once.
            view->setLoadState(true, std::nullopt, std::nullopt);
        };
        FillWindow window;
        view = window.fill(new RowsView(params));
        QVERIFY(window.ready());
        view->setAsync(kit::AsyncValue<QStringList>::failure(
            apiFailure(QStringLiteral("Il server non risponde: riprova tra poco."))));
        QCOMPARE(view->shown(), ViewState::error);
        QCOMPARE(::texts(view), (QStringList{StatusViewBase::errorTitle(),
                                             QStringLiteral("Il server non risponde: riprova "
                                                            "tra poco.")}));
        VButton* retry = view->retryButton();
        QVERIFY(retry);
        QCOMPARE(retry->options().label, QStringLiteral("Riprova"));
        QCOMPARE(retry->options().variant, VVariant::outline);
        QCOMPARE(retry->options().size, VSize::normal);
        QCOMPARE(retry->options().icon, lucide::kRefreshCw);
        QAccessibleInterface* button = QAccessible::queryAccessibleInterface(retry);
        QVERIFY(button);
        QCOMPARE(button->role(), QAccessible::Button);
        QCOMPARE(button->text(QAccessible::Name), QStringLiteral("Riprova"));

        advanceClock(StatusViewBase::kFadeInMs);
        pointerAway(&window.scope);
        clickThroughWindow(retry);
        QCOMPARE(retries, 1);
        QCOMPARE(view->shown(), ViewState::waiting);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        advanceClock(StatusViewBase::kFadeInMs);
        view->setAsync(kit::AsyncValue<QStringList>::data({QStringLiteral("Rossi")}));
        QCOMPARE(view->shown(), ViewState::content);
        QCOMPARE(retries, 1);
    }

    // The error's text form: an ApiError's message, another exception's what(), a text as it
    // is, always as plain text. Without onRetry, no button.
    void errorTexts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ApiError") << 0 << QStringLiteral("Richiesta non riuscita (503).");
        QTest::newRow("other exception") << 1 << QStringLiteral("formato inatteso");
        QTest::newRow("text with markup") << 2 << QStringLiteral("<b>Errore</b> & co.");
    }
    void errorTexts() {
        QFETCH(int, kind);
        QFETCH(QString, expected);
        std::optional<StatusError> error;
        if (kind == 0)
            error.emplace(apiFailure(expected));
        else if (kind == 1)
            error.emplace(std::make_exception_ptr(std::runtime_error("formato inatteso")));
        else
            error.emplace(expected);

        Lists lists;
        StatusViewParams<QStringList> params = lists.params();
        params.error = error;
        FillWindow window;
        RowsView* view = window.fill(new RowsView(params));
        QVERIFY(window.ready());
        QCOMPARE(view->shown(), ViewState::error);
        QCOMPARE(::texts(view), (QStringList{StatusViewBase::errorTitle(), expected}));
        for (const QLabel* label : view->stateWidget()->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!view->retryButton());
        QVERIFY(view->stateWidget()->findChildren<VButton*>().isEmpty());
    }

    // A refresh keeps the content on screen; equal data builds nothing again; new data is
    // built into the same entrance, which does not play again, with no cross-fade. A builder
    // that gives back its widget keeps it.
    void refreshesKeepTheContent() {
        Lists lists;
        StatusViewParams<QStringList> params = lists.params();
        params.data = QStringList{QStringLiteral("Rossi")};
        FillWindow window;
        RowsView* view = window.fill(new RowsView(params));
        QVERIFY(window.ready());
        advanceClock(Reveal::kDurationMs);
        QPointer<QWidget> first = view->content();
        QWidget* entrance = view->stateWidget();
        QVERIFY(first);

        view->setLoadState(true, std::nullopt, QStringList{QStringLiteral("Rossi")});
        QCOMPARE(view->shown(), ViewState::content);
        QCOMPARE(lists.builds, 1);
        QCOMPARE(view->content(), first.data());
        advanceClock(StatusViewBase::kPlaceholderDelayMs * 2);
        QCOMPARE(view->shown(), ViewState::content);

        view->setLoadState(false, StatusError(QStringLiteral("Errore.")),
                           QStringList{QStringLiteral("Rossi"), QStringLiteral("Verdi")});
        QCOMPARE(view->shown(), ViewState::content);
        QCOMPARE(lists.builds, 2);
        QCOMPARE(::texts(view), QStringList{QStringLiteral("2 righe: Rossi, Verdi")});
        QCOMPARE(view->stateWidget(), entrance);
        QVERIFY(!view->isFading());
        QVERIFY(!static_cast<Reveal*>(entrance)->isPlaying());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);

        auto* kept = new QLabel;
        QPointer<QLabel> keptGuard = kept;
        params.builder = [kept](const QStringList& rows) -> QWidget* {
            kept->setText(rows.join(u", "));
            return kept;
        };
        view->setParams(params);
        view->setLoadState(false, std::nullopt, QStringList{QStringLiteral("Neri")});
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(keptGuard);
        QCOMPARE(view->content(), kept);
        QCOMPARE(kept->text(), QStringLiteral("Neri"));
    }

    // The incoming state fades in over 260 ms (ease-out cubic), together with the content's
    // own entrance; the outgoing one fades out underneath in 160 ms (ease-in cubic).
    void crossFades() {
        const QColor page = VTokens::light().background;
        const QColor swatch = QColor::fromRgba(kSwatch);
        StatusViewParams<QStringList> params{.loading = true,
                                             .builder = [](const QStringList&) -> QWidget* {
                                                 return new Swatch;
                                             }};
        FillWindow window;
        RowsView* view = window.fill(new RowsView(params));
        QVERIFY(window.ready());
        const QPoint middle = view->mapTo(&window.scope, view->rect().center());

        view->setLoadState(false, std::nullopt, QStringList{QStringLiteral("Rossi")});
        QVERIFY(view->isFading());
        QVERIFY(colourDistance(window.shot().pixelColor(middle), page) < 4);
        advanceClock(128);
        const double both =
            outCubic(128.0 / Reveal::kDurationMs) * outCubic(128.0 / StatusViewBase::kFadeInMs);
        const QColor early = window.shot().pixelColor(middle);
        QVERIFY2(colourDistance(early, blend(swatch, page, both)) < 12,
                 qPrintable(early.name() + u' ' + blend(swatch, page, both).name()));
        advanceClock(Reveal::kDurationMs);
        QVERIFY(!view->isFading());
        QVERIFY(colourDistance(window.shot().pixelColor(middle), swatch) < 4);

        // Away from the error panel, only the outgoing content shows.
        const QPoint corner = view->mapTo(&window.scope, QPoint(8, 8));
        view->setLoadState(false, StatusError(QStringLiteral("Errore.")), std::nullopt);
        QCOMPARE(view->shown(), ViewState::error);
        advanceClock(80);
        const QColor leaving = window.shot().pixelColor(corner);
        const QColor expected = blend(swatch, page, 0.125);
        QVERIFY2(colourDistance(leaving, expected) < 10,
                 qPrintable(leaving.name() + u' ' + expected.name()));
        advanceClock(80);
        QVERIFY(colourDistance(window.shot().pixelColor(corner), page) < 4);
        advanceClock(StatusViewBase::kFadeInMs);
        QVERIFY(!view->isFading());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(view->findChildren<kit::SnapshotLayer*>().isEmpty());
    }

    // A view that follows a provider knows nothing of its value until it watches it: it
    // waits, rather than calling itself empty and playing the empty panel's entrance on its
    // first show.
    void followingWaitsUntilWatched() {
        const kit::FutureProvider<QStringList> rows(
            [](kit::Ref) -> QCoro::Task<QStringList> { co_return QStringList(); });
        Lists lists;
        RowsView view(lists.params());
        QCOMPARE(view.shown(), ViewState::empty);
        view.follow(rows);
        QCOMPARE(view.shown(), ViewState::waiting);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(view.findChildren<Reveal*>().isEmpty());
        QCOMPARE(lists.builds, 0);
    }

    // Reveal: the child fades in over 420 ms on an ease-out cubic curve while rising 14
    // pixels into place; it plays once, not again for a new child nor when shown again.
    void revealFadesAndRisesOnce() {
        const QColor page = VTokens::light().background;
        const QColor swatch = QColor::fromRgba(kSwatch);
        test::PointerWindow window;
        QVERIFY(window.ready());
        Reveal* reveal = window.add(new Reveal(new Swatch));
        QVERIFY(reveal->hasPlayed() && reveal->isPlaying());
        const QPoint top = reveal->mapTo(&window.scope, QPoint(reveal->width() / 2, 0));
        QVERIFY(colourDistance(window.shot().pixelColor(top + QPoint(0, 20)), page) < 4);

        advanceClock(112);
        const double t = outCubic(112.0 / Reveal::kDurationMs);
        const double rise = (1.0 - t) * Reveal::kRise;  // about 5.5 pixels
        QVERIFY(rise > 5.0 && rise < 6.0);
        const QImage mid = window.shot();
        QVERIFY(colourDistance(mid.pixelColor(top + QPoint(0, 3)), page) < 4);
        const QColor seen = mid.pixelColor(top + QPoint(0, 20));
        QVERIFY2(colourDistance(seen, blend(swatch, page, t)) < 10,
                 qPrintable(seen.name() + u' ' + blend(swatch, page, t).name()));

        advanceClock(Reveal::kDurationMs);
        QVERIFY(!reveal->isPlaying());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(reveal->findChildren<kit::SnapshotLayer*>().isEmpty());
        QVERIFY(colourDistance(window.shot().pixelColor(top), swatch) < 4);

        reveal->setChild(new Swatch(0xFF3050C0));
        QVERIFY(!reveal->isPlaying());
        window.settle();
        QVERIFY(colourDistance(window.shot().pixelColor(top), QColor::fromRgba(0xFF3050C0)) < 4);
        reveal->hide();
        reveal->show();
        QVERIFY(!reveal->isPlaying());
    }

    // The placeholder pulses between 0.06 and 0.13 of alpha, 1100 ms each way; card i is drawn
    // at opacity max(0.2, 1 - 0.12 i): card 5 at 0.4, the last three of ten at 0.2.
    void skeletonPulseAndFadingCards() {
        const VTokens& tokens = VTokens::darkTokens();
        FillWindow window(tokens, 900);
        auto* skeleton = window.fill(new SkeletonList(10));
        QVERIFY(window.ready());
        QCOMPARE(skeleton->pulse(), 0.06);
        advanceClock(SkeletonList::kPulseMs / 2);
        QVERIFY(qAbs(skeleton->pulse() - 0.095) < 1e-9);
        advanceClock(SkeletonList::kPulseMs / 2);
        QCOMPARE(skeleton->pulse(), 0.13);
        const QImage peak = window.shot();
        advanceClock(SkeletonList::kPulseMs);
        QVERIFY(qAbs(skeleton->pulse() - 0.06) < 1e-9);

        // The avatar bar of each card: white over the dark page, through the card's fill.
        const auto lift = [&](int row) {
            const QRect card = skeleton->cardRect(row);
            const QPoint avatar =
                skeleton->mapTo(&window.scope, QPoint(card.left() + 14 + 17, card.center().y()));
            return peak.pixelColor(avatar).lightnessF() - tokens.background.lightnessF();
        };
        const double full = lift(0);
        QVERIFY(full > 0.1);
        QVERIFY2(qAbs(lift(5) / full - 0.41) < 0.05, qPrintable(QString::number(lift(5) / full)));
        QVERIFY(lift(6) > lift(7) + 0.005);
        QVERIFY(qAbs(lift(7) - lift(9)) < 0.005);
        QVERIFY(qAbs(lift(8) - lift(9)) < 0.005);
        // Beside the cards, the page.
        const QPoint gap =
            skeleton->mapTo(&window.scope, skeleton->cardRect(0).bottomLeft() + QPoint(40, 5));
        QVERIFY(colourDistance(peak.pixelColor(gap), tokens.background) < 4);
    }

    // A child given while the entrance plays joins it where it is.
    void revealTakesANewChildMidWay() {
        const QColor page = VTokens::light().background;
        const QColor blue = QColor::fromRgba(0xFF3050C0);
        test::PointerWindow window;
        QVERIFY(window.ready());
        Reveal* reveal = window.add(new Reveal(new Swatch));
        advanceClock(112);
        reveal->setChild(new Swatch(0xFF3050C0));
        advanceClock(16);
        const double t = outCubic(128.0 / Reveal::kDurationMs);
        const QPoint inside = reveal->mapTo(&window.scope, QPoint(reveal->width() / 2, 30));
        const QColor seen = window.shot().pixelColor(inside);
        QVERIFY2(colourDistance(seen, blend(blue, page, t)) < 10,
                 qPrintable(seen.name() + u' ' + blend(blue, page, t).name()));
        advanceClock(Reveal::kDurationMs);
        QVERIFY(colourDistance(window.shot().pixelColor(inside), blue) < 4);
    }

    // Data that cannot be compared is built again on every new state of the load.
    void uncomparableDataIsBuiltEachTime() {
        struct Totale {
            int centesimi;
        };
        int builds = 0;
        StatusView<Totale> view({.data = Totale{100}, .builder = [&builds](const Totale& t) {
                                     ++builds;
                                     return new QLabel(QString::number(t.centesimi));
                                 }});
        QCOMPARE(builds, 1);
        view.setLoadState(true, std::nullopt, Totale{100});
        QCOMPARE(builds, 2);
        QCOMPARE(view.shown(), ViewState::content);
    }

    // Data the builder cannot read (an id sent as text, whose accessor throws) is the view's
    // failure, with its "Riprova", whether it comes with the first watch of a provider that
    // already holds it (the show event builds it) or in a later change; the retry loads again
    // and readable data is drawn.
    void unreadableDataFailsWithRetry() {
        const QByteArray answers[] = {R"({"id":"7","nome":"Rossi"})",
                                      R"({"id":8,"nome":"Bianchi"})", R"({"id":"9"})"};
        int answer = 0;
        const kit::FutureProvider<Rec> record([&](kit::Ref) -> QCoro::Task<Rec> {
            co_return Rec::of(Json::parse(answers[answer].toStdString()));
        });
        FillWindow window;
        kit::ProviderScope::installRoot(&window.scope);
        kit::ProviderContainer& container = kit::ProviderScope::of(&window.scope);
        // Already computed when the view first watches it.
        auto early = container.watch(record, [] {});
        QVERIFY(test::waitUntil([&] { return early.read().hasValue(); }));
        auto* view = new StatusView<Rec>(
            {.builder = [](const Rec& rec) -> QWidget* {
                 return new QLabel(QString::number(rec.i("id")) + u' ' + rec.s("nome"));
             },
             .onRetry = [&] { container.invalidate(record); }});
        view->follow(record);
        window.fill(view);
        QVERIFY(window.ready());
        QCOMPARE(view->shown(), ViewState::error);
        QCOMPARE(::texts(view), (QStringList{StatusViewBase::errorTitle(),
                                             QStringLiteral("Risposta del server non valida.")}));
        advanceClock(StatusViewBase::kFadeInMs);
        VButton* retry = view->retryButton();
        QVERIFY(retry && retry->isVisible());
        pointerAway(&window.scope);
        answer = 1;
        clickThroughWindow(retry);
        QVERIFY(test::waitUntil([&] { return view->shown() == ViewState::content; }));
        QCOMPARE(::texts(view), QStringList{QStringLiteral("8 Bianchi")});

        // An id as text again, in a later answer of the provider.
        answer = 2;
        container.invalidate(record);
        QVERIFY(test::waitUntil([&] { return view->shown() == ViewState::error; }));
        QVERIFY(view->retryButton());
    }

    // With reduced motion the placeholder holds still instead of turning round for ever, and
    // the status view switches without fading.
    void reducedMotion() {
        AnimationDriver::instance().setReduceMotion(true);
        StatusViewParams<QStringList> params{.loading = true,
                                             .builder = [](const QStringList&) -> QWidget* {
                                                 return new Swatch;
                                             }};
        FillWindow window;
        RowsView* view = window.fill(new RowsView(params));
        QVERIFY(window.ready());
        advanceClock(StatusViewBase::kPlaceholderDelayMs);
        QCOMPARE(view->shown(), ViewState::placeholder);
        auto* skeleton = qobject_cast<SkeletonList*>(view->stateWidget());
        QVERIFY(skeleton);
        advanceClock(SkeletonList::kPulseMs);
        QCOMPARE(skeleton->pulse(), 0.06);
        view->setLoadState(false, std::nullopt, QStringList());
        QVERIFY(!view->isFading());
        const QPoint middle = view->mapTo(&window.scope, view->rect().center());
        QVERIFY(colourDistance(window.shot().pixelColor(middle), QColor::fromRgba(kSwatch)) < 4);
        AnimationDriver::instance().setReduceMotion(false);
    }
};

}  // namespace

VELLUTARA_TEST_MAIN(TestStatusView)
#include "tst_status_view.moc"
