// The mail reader opening the small hostile mails of a user's test (tests/mail/hostile_mail.h),
// fetched from the stand-in service in a process of its own so the memory read here is the
// App's alone: a textarea around 20 nested tables (682 bytes), 10 000 divs inside a textarea,
// 20 000 inputs and 20 000 options, each of which Qt leaves open around the next, and a 5 MB
// plain-text body; then a signature holding the 682-byte body, in the signature dialog's
// preview; paragraphs with a line height of millions of pixels or percent, a cell spanning
// 65 535 columns and rows, the fuzzer's 397 bytes of tables, pictures and rules whose lengths Qt
// read past an attribute left out, and 12 000 paragraphs each within the bounds whose heights
// add up (tallest_part_px: the tallest part as laid out), and 1 500 cells or 900 lines of text
// eight tables deep. Reported per mail: the time from making the reader to its body on show
// (shown_ms: the whole body, or for a body that comes as it is read, the window filled and no
// part joining), the longest UI-thread task meanwhile under the stall
// watch (longest_ui_ms), the parts the body came in, and the peak resident memory of the process
// over the case (peak_rss_mb, from VmHWM, reset at the start of each case). The goals: at most 1 s
// of work, no task over 50 ms where the work comes in steps, at most 300 MB. A body that comes as
// it is read is then scrolled to its end 60 times: how much is then on show and the longest task.
// Then long HTML bodies of plain size (one 4 MB word, 100 000 list items, 20 000 inline 1x1
// pictures, a 5 000-row table, 200 000 line breaks): shown up to where they are cut with a line
// that says so, whose button is then pressed a few times (how much is then on show and the
// longest task). Last, mails of pictures cheap to send and dear to decode: five inline (cid:)
// progressive JPEGs of 4096 × 4096 pixels and 3 000 empty scans each, arriving one by one; three
// such JPEGs embedded (data:); eight embedded PNGs of 4000 × 4000 (some 400 kB in all). For
// each: the time until every picture is shown or refused (pictures_ms), how many show, the
// longest UI-thread task, the peak memory, and the time the pool takes to go idle once the
// reader is closed as soon as the pictures settle (stop_ms).
//
//   bench_mail_hostile --benchmark_filter=plain

#include "controls/safe_html_view.h"
#include "controls/v_button.h"
#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/theme.h"
#include "demo_accounts.h"
#include "forked_stand_in.h"
#include "hostile_mail.h"
#include "hostile_pictures.h"
#include "kit/background_pool.h"
#include "kit/provider_scope.h"
#include "kit/stall_watch.h"
#include "process_memory.h"
#include "screens/mail/mail_reader.h"
#include "screens/mail/message_card.h"
#include "screens/mail/signature_dialog.h"
#include "signed_in_app.h"
#include "state/auth_provider.h"
#include "support/bench_main.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace vellutara;

namespace {

constexpr qint64 kAccount = 3;
constexpr qint64 kWaitMs = 180'000;

struct Hostile {
    const char* id;
    const char* contentType;
    QString (*content)();
};

const Hostile kTextareaTables{"AAMkHostile/Tables=", "html", [] {
                                  return test::hostile::textareaTables();
                              }};
const Hostile kTextareaDivs{"AAMkHostile/Divs=", "html", [] {
                                return test::hostile::textareaDivs();
                            }};
// Elements Qt keeps open whatever a browser does, each inside the one before: the depth limit
// must count them as Qt does, or Qt's reading takes a time that grows with the square of it.
QString nestedElements(const QString& tag) {
    return QStringLiteral("<p>Buongiorno,</p>") + tag.repeated(20000) +
           QStringLiteral("Cordiali saluti");
}
const Hostile kNestedInputs{"AAMkHostile/Inputs=", "html", [] {
                                return nestedElements(QStringLiteral("<input>"));
                            }};
const Hostile kNestedOptions{"AAMkHostile/Options=", "html", [] {
                                 return nestedElements(QStringLiteral("<option>"));
                             }};
const Hostile kPlain{"AAMkHostile/Plain=", "text", [] {
                         return test::hostile::longPlainText();
                     }};

// Lengths and spans that hold up Qt's layout: five paragraphs with a line height of two
// million pixels (185 bytes), the same in percent, and a cell spanning 65 535 columns and rows
// over 1 000 rows.
const Hostile kLineHeightPixels{
    "AAMkHostile/LineHeightPx=", "html", [] {
        return test::hostile::styledParagraphs(QStringLiteral("line-height:2000000px"));
    }};
const Hostile kLineHeightPercent{
    "AAMkHostile/LineHeightPercent=", "html", [] {
        return test::hostile::styledParagraphs(QStringLiteral("line-height:20000000%"));
    }};
const Hostile kSpans{"AAMkHostile/Spans=", "html", [] {
                         return test::hostile::spanningTable(65535, 65535, 1000);
                     }};
const Hostile kAttributeLeftOut{"AAMkHostile/AttributeLeftOut=", "html", [] {
                                    return test::hostile::lengthsPastAnAttributeLeftOut();
                                }};
const Hostile kTallParagraphs{"AAMkHostile/TallParagraphs=", "html", [] {
                                  return test::hostile::tallParagraphs(12000);
                              }};
// 1 500 cells and 900 lines of text in the innermost of eight nested tables, which Qt lays
// out once for each table around them.
const Hostile kDeepCells{"AAMkHostile/DeepCells=", "html", [] {
                             return test::hostile::deepInTables(QStringLiteral("<td>x"), 1500);
                         }};
const Hostile kDeepLines{"AAMkHostile/DeepLines=", "html", [] {
                             return test::hostile::deepInTables(QStringLiteral("x<br>"), 900);
                         }};

// Long HTML bodies of plain size: one 4 MB word, 100 000 list items, 20 000 inline 1x1
// pictures, a 5 000-row table and 200 000 line breaks.
const Hostile kOneWord{"AAMkHostile/Word=", "html", [] {
                           return test::hostile::htmlOneWord();
                       }};
const Hostile kListItems{"AAMkHostile/Items=", "html", [] {
                             return test::hostile::htmlListItems();
                         }};
const Hostile kPictures{"AAMkHostile/Pictures=", "html", [] {
                            return test::hostile::htmlPictures();
                        }};
const Hostile kTableRows{"AAMkHostile/Rows=", "html", [] {
                             return test::hostile::htmlTableRows();
                         }};
const Hostile kLineBreaks{"AAMkHostile/Breaks=", "html", [] {
                              return test::hostile::htmlLineBreaks();
                          }};

// Pictures cheap to send and dear to decode.
const QByteArray& scanPicture() {
    static const QByteArray bytes = test::progressiveJpegWithEmptyScans(4096, 3000);
    return bytes;
}
QString picturesBody(const QStringList& sources) {
    QString body = QStringLiteral("<p>Buongiorno,</p>");
    for (const QString& source : sources)
        body += QStringLiteral("<p><img src=\"%1\"></p>").arg(source);
    return body + QStringLiteral("<p>Cordiali saluti</p>");
}
constexpr int kInlineScanCount = 5;
QString inlineScanId(int index) {
    return QStringLiteral("scansione%1@cantiere").arg(index);
}
const Hostile kInlineScans{"AAMkHostile/InlineScans=", "html", [] {
                               QStringList sources;
                               for (int index = 0; index < kInlineScanCount; ++index)
                                   sources << QStringLiteral("cid:") + inlineScanId(index);
                               return picturesBody(sources);
                           }};
constexpr int kDataScans = 3;
const Hostile kDataScansMail{
    "AAMkHostile/DataScans=", "html", [] {
        QStringList sources;
        for (int index = 0; index < kDataScans; ++index) {
            // A byte after its end makes each a picture of its own.
            sources << test::hostile::pictureAddress(scanPicture() + QByteArray::number(index));
        }
        return picturesBody(sources);
    }};
constexpr int kLargePngs = 8;
const Hostile kLargePngsMail{"AAMkHostile/LargePngs=", "html", [] {
                                 QStringList sources;
                                 for (int index = 0; index < kLargePngs; ++index) {
                                     sources << test::hostile::pictureAddress(test::plainPng(
                                         {4000, 4000}, QColor::fromHsv(index * 40, 200, 200)));
                                 }
                                 return picturesBody(sources);
                             }};

QUrl gService;

// A window of the reader's size with the App's providers over the forked stand-in, signed in
// as the demo owner, whose first Microsoft 365 mailbox holds the hostile mails.
struct Session {
    QTemporaryDir folder;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<VThemeScope> scope;
    QVBoxLayout* column = nullptr;

    bool start() {
        ApiClientConfig config;
        config.baseUrl = gService;
        config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
        client = std::make_unique<ApiClient>(config);
        scope = std::make_unique<VThemeScope>(VTokens::light());
        kit::ProviderScope::installRoot(scope.get(),
                                        {apiClientProvider.overrideWithValue(client.get())});
        auto* page = new QWidget;
        column = new QVBoxLayout(page);
        column->setContentsMargins(0, 0, 0, 0);
        scope->setChild(page);
        scope->resize(1100, 800);
        scope->show();
        AuthController& auth = kit::ProviderScope::of(scope.get()).notifier(authProvider);
        std::optional<LoginResult> result;
        auto login = [&]() -> QCoro::Task<> {
            LoginResult first = co_await auth.login(test::demo::kOwnerEmail, test::demo::kPassword);
            if (const auto* totp = std::get_if<LoginTotp>(&first))
                first = co_await auth.loginTotp(totp->pendingId, test::demo::kTotpCode, false);
            result = std::move(first);
        };
        QCoro::Task<> signingIn = login();
        return bench::until([&] { return result.has_value(); }, 10'000) &&
               std::holds_alternative<LoginOk>(*result);
    }
    // Started, or the case skipped with the reason.
    bool startFor(benchmark::State& state) {
        if (!gService.isValid()) {
            state.SkipWithError("the stand-in did not start");
            return false;
        }
        if (!start()) {
            state.SkipWithError("could not sign in");
            return false;
        }
        QCoreApplication::processEvents();
        return true;
    }
    ~Session() {
        scope.reset();
        client.reset();
    }
};

struct PaintCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        count += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The views the body came in.
size_t partsOf(const MessageCard* card) {
    return card->sheet() ? card->sheetParts().size() : card->plainParts().size();
}

void report(benchmark::State& state, const char* what, double shownMs, bool shown) {
    const std::optional<kit::Stall> longest = kit::StallWatch::takeLongest();
    state.counters["shown_ms"] = shownMs;
    state.counters["shown"] = shown ? 1 : 0;
    state.counters["longest_ui_ms"] = longest ? longest->ms : 0.0;
    state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
    std::printf("%s: body on show in %.0f ms%s, longest UI-thread task %s, peak %.1f MB\n", what,
                shownMs, shown ? "" : " (NOT shown)",
                longest ? qPrintable(longest->summary()) : "none",
                bench::statusMegabytes("VmHWM:"));
}

// Turns the event loop until the body has all its parts, or until no part has joined it for
// `quietMs`; whether it is complete, and when (on `clock`) the last part joined.
struct Settled {
    bool complete;
    double lastPartMs;
};
Settled settleBody(const MessageCard* card, const QElapsedTimer& clock, qint64 quietMs = 300) {
    QElapsedTimer quiet;
    quiet.start();
    size_t parts = partsOf(card);
    double lastPartMs = double(clock.nsecsElapsed()) / 1e6;
    bench::until(
        [&] {
            if (card->bodyComplete())
                return true;
            if (partsOf(card) != parts) {
                parts = partsOf(card);
                lastPartMs = double(clock.nsecsElapsed()) / 1e6;
                quiet.restart();
            }
            return quiet.elapsed() >= quietMs;
        },
        kWaitMs);
    if (card->bodyComplete())
        lastPartMs = double(clock.nsecsElapsed()) / 1e6;
    return {card->bodyComplete(), lastPartMs};
}

// A body that comes in parts as it is read: the conversation scrolled to its end kReadPages
// times (or until the body is whole), each time until no part joins. Reported: how much of the
// body is then on show, the longest UI-thread task meanwhile, and the peak memory so far.
constexpr int kReadPages = 60;

void readOn(benchmark::State& state, MailReader* reader, MessageCard* card) {
    kit::StallWatch::takeLongest();
    QScrollBar* bar = reader->conversation()->verticalScrollBar();
    QElapsedTimer clock;
    clock.start();
    int pages = 0;
    while (pages < kReadPages && !card->bodyComplete()) {
        bar->setValue(bar->maximum());
        settleBody(card, clock, 100);
        ++pages;
    }
    qsizetype chars = 0;
    for (const QLabel* part : card->plainParts()) chars += part->text().size();
    const std::optional<kit::Stall> longest = kit::StallWatch::takeLongest();
    state.counters["read_pages"] = pages;
    state.counters["read_kchars"] = double(chars) / 1024;
    state.counters["read_longest_ui_ms"] = longest ? longest->ms : 0.0;
    state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
    std::printf(
        "  read on %d times to the end: %lld kchars in %zu parts on show after %.0f ms, "
        "longest UI-thread task %s, peak %.1f MB\n",
        pages, qint64(chars / 1024), card->plainParts().size(), double(clock.nsecsElapsed()) / 1e6,
        longest ? qPrintable(longest->summary()) : "none", bench::statusMegabytes("VmHWM:"));
}

// A long HTML body cut after its first parts: its button pressed kShowMorePresses times, each
// time until the next parts are on show. Reported: the parts and characters then on show, the
// longest UI-thread task meanwhile and the peak memory so far.
constexpr int kShowMorePresses = 3;

void showNextParts(benchmark::State& state, MessageCard* card) {
    kit::StallWatch::takeLongest();
    QElapsedTimer clock;
    clock.start();
    int presses = 0;
    while (presses < kShowMorePresses && card->bodyCut()) {
        VButton* more = nullptr;
        for (VButton* button : card->findChildren<VButton*>()) {
            if (button->options().label == MessageCard::showMoreLabel())
                more = button;
        }
        if (!more || !more->options().onPressed)
            break;
        more->options().onPressed();
        bench::until([card] { return card->bodyCut() || card->bodyComplete(); }, kWaitMs);
        ++presses;
    }
    qsizetype chars = 0;
    for (const SafeHtmlView* part : card->sheetParts()) chars += part->document()->characterCount();
    const std::optional<kit::Stall> longest = kit::StallWatch::takeLongest();
    state.counters["more_presses"] = presses;
    state.counters["more_longest_ui_ms"] = longest ? longest->ms : 0.0;
    state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
    std::printf(
        "  \"%s\" pressed %d times: %zu parts, %lld kchars on show after %.0f ms, "
        "longest UI-thread task %s, peak %.1f MB\n",
        qPrintable(MessageCard::showMoreLabel()), presses, card->sheetParts().size(),
        qint64(chars / 1024), double(clock.nsecsElapsed()) / 1e6,
        longest ? qPrintable(longest->summary()) : "none", bench::statusMegabytes("VmHWM:"));
}

void openMail(benchmark::State& state, const Hostile& mail) {
    Session session;
    if (!session.startFor(state))
        return;
    for (auto _ : state) {
        MailReadCache::instance().clear();
        bench::resetPeakMemory();
        kit::StallWatch::takeLongest();
        QElapsedTimer clock;
        clock.start();
        auto* reader = new MailReader(
            {.accountId = kAccount,
             .message = Rec::of(Json{{"id", mail.id}, {"subject", "Prova di lettura"}}),
             .folder = QStringLiteral("inbox")});
        session.column->addWidget(reader);
        PaintCount paints;
        const bool painted = bench::until(
            [&] {
                if (reader->isLoading() || reader->cards().empty())
                    return false;
                MessageCard* card = reader->cards().front();
                // Counted on the body's first part, as soon as there is one.
                QWidget* body = card->sheet() ? card->sheet()->viewport()
                                              : static_cast<QWidget*>(card->plainBody());
                if (body && !body->property("counted").toBool()) {
                    body->setProperty("counted", true);
                    body->installEventFilter(&paints);
                    // It may have been painted already, within the turn that made it.
                    body->update();
                }
                return paints.count > 0;
            },
            kWaitMs);
        MessageCard* card = painted ? reader->cards().front() : nullptr;
        // The whole body, or as much of it as the window shows: until its last part joined.
        const Settled settled =
            card ? settleBody(card, clock) : Settled{false, double(clock.nsecsElapsed()) / 1e6};
        const bool complete = settled.complete;
        const double openMs = settled.lastPartMs;
        state.SetIterationTime(openMs / 1e3);
        if (card) {
            state.counters["parts"] = double(partsOf(card));
            double tallest = 0;
            for (const SafeHtmlView* part : card->sheetParts())
                tallest = std::max(tallest, part->document()->size().height());
            state.counters["tallest_part_px"] = tallest;
            std::printf("  tallest part laid out %.0f px\n", tallest);
        }
        report(state, mail.id, openMs,
               painted && (complete || card->plainBody() || card->bodyCut()));
        if (card && card->bodyCut())
            showNextParts(state, card);
        else if (card && !complete)
            readOn(state, reader, card);
        delete reader;
        QCoreApplication::processEvents();
    }
}

// The pictures of the body drawn from a picture or a text in its place.
int picturesSettled(const MessageCard* card) {
    const std::vector<QPixmap> pictures = test::hostile::picturesOf(card);
    return int(std::count_if(pictures.begin(), pictures.end(),
                             [](const QPixmap& picture) { return picture.width() > 1; }));
}

// Opens the mail of `pictures` pictures and waits until all are settled, or none has settled
// for kQuietMs (a picture refused may be drawn as nothing); then closes it.
void openPictures(benchmark::State& state, const Hostile& mail, int pictures) {
    constexpr qint64 kQuietMs = 5000;
    Session session;
    if (!session.startFor(state))
        return;
    for (auto _ : state) {
        MailReadCache::instance().clear();
        bench::resetPeakMemory();
        kit::StallWatch::takeLongest();
        QElapsedTimer clock;
        clock.start();
        auto* reader = new MailReader(
            {.accountId = kAccount,
             .message = Rec::of(
                 Json{{"id", mail.id}, {"subject", "Prova di lettura"}, {"hasAttachments", true}}),
             .folder = QStringLiteral("inbox")});
        session.column->addWidget(reader);
        int settled = 0;
        double lastMs = 0;
        QElapsedTimer quiet;
        quiet.start();
        bench::until(
            [&] {
                if (reader->isLoading() || reader->cards().empty())
                    return false;
                const int now = picturesSettled(reader->cards().front());
                if (now != settled) {
                    settled = now;
                    lastMs = double(clock.nsecsElapsed()) / 1e6;
                    quiet.restart();
                }
                return settled >= pictures || quiet.elapsed() >= kQuietMs;
            },
            kWaitMs);
        const std::optional<kit::Stall> longest = kit::StallWatch::takeLongest();
        state.SetIterationTime(lastMs / 1e3);
        state.counters["pictures_ms"] = lastMs;
        state.counters["pictures_shown"] = settled;
        state.counters["longest_ui_ms"] = longest ? longest->ms : 0.0;
        state.counters["peak_rss_mb"] = bench::statusMegabytes("VmHWM:");
        std::printf(
            "%s: %d of %d pictures settled after %.0f ms, longest UI-thread task %s, "
            "peak %.1f MB\n",
            mail.id, settled, pictures, lastMs, longest ? qPrintable(longest->summary()) : "none",
            bench::statusMegabytes("VmHWM:"));
        QElapsedTimer stop;
        stop.start();
        delete reader;
        bench::until([] { return kit::backgroundPool().activeThreadCount() == 0; }, kWaitMs);
        state.counters["stop_ms"] = double(stop.nsecsElapsed()) / 1e6;
        std::printf("  closed: the pool idle after %.0f ms\n", double(stop.nsecsElapsed()) / 1e6);
        QCoreApplication::processEvents();
    }
}

void inlineScans(benchmark::State& state) {
    openPictures(state, kInlineScans, kInlineScanCount);
}
void dataScans(benchmark::State& state) {
    openPictures(state, kDataScansMail, kDataScans);
}
void largePngs(benchmark::State& state) {
    openPictures(state, kLargePngsMail, kLargePngs);
}

void textareaTables(benchmark::State& state) {
    openMail(state, kTextareaTables);
}
void textareaDivs(benchmark::State& state) {
    openMail(state, kTextareaDivs);
}
void nestedInputs(benchmark::State& state) {
    openMail(state, kNestedInputs);
}
void nestedOptions(benchmark::State& state) {
    openMail(state, kNestedOptions);
}
void plainFiveMegabytes(benchmark::State& state) {
    openMail(state, kPlain);
}

// Long HTML bodies.
void oneWordFourMegabytes(benchmark::State& state) {
    openMail(state, kOneWord);
}
void listItems(benchmark::State& state) {
    openMail(state, kListItems);
}
void inlinePictures(benchmark::State& state) {
    openMail(state, kPictures);
}
void tableRows(benchmark::State& state) {
    openMail(state, kTableRows);
}
void lineBreaks(benchmark::State& state) {
    openMail(state, kLineBreaks);
}

// The signature dialog of the mailbox, whose stored signature is the 682-byte body: from making
// the dialog to its preview drawn with the signature read.
void signaturePreview(benchmark::State& state) {
    Session session;
    if (!session.startFor(state))
        return;
    for (auto _ : state) {
        bench::resetPeakMemory();
        kit::StallWatch::takeLongest();
        QElapsedTimer clock;
        clock.start();
        auto* dialog = new SignatureDialog(kAccount);
        PaintCount paints;
        dialog->preview()->viewport()->installEventFilter(&paints);
        session.column->addWidget(dialog);
        const bool complete = bench::until(
            [&] {
                if (dialog->isLoading())
                    paints.count = 0;
                return !dialog->isLoading() && paints.count > 0;
            },
            kWaitMs);
        const double completeMs = double(clock.nsecsElapsed()) / 1e6;
        state.SetIterationTime(completeMs / 1e3);
        report(state, "signature", completeMs, complete);
        delete dialog;
        QCoreApplication::processEvents();
    }
}

void lineHeightPixels(benchmark::State& state) {
    openMail(state, kLineHeightPixels);
}
void lineHeightPercent(benchmark::State& state) {
    openMail(state, kLineHeightPercent);
}
void spans(benchmark::State& state) {
    openMail(state, kSpans);
}
void attributeLeftOut(benchmark::State& state) {
    openMail(state, kAttributeLeftOut);
}
void tallParagraphs(benchmark::State& state) {
    openMail(state, kTallParagraphs);
}
void deepCells(benchmark::State& state) {
    openMail(state, kDeepCells);
}
void deepLines(benchmark::State& state) {
    openMail(state, kDeepLines);
}

void fillLengths(service::Store& store) {
    for (const Hostile* mail : {&kLineHeightPixels, &kLineHeightPercent, &kSpans,
                                &kAttributeLeftOut, &kTallParagraphs, &kDeepCells, &kDeepLines}) {
        test::hostile::fileInInbox(
            store, kAccount,
            test::hostile::message(QString::fromLatin1(mail->id),
                                   QString::fromLatin1(mail->contentType), mail->content()));
    }
}

void fill(service::Store& store) {
    store.area(QStringLiteral("mailbox"))["signatures"][std::to_string(kAccount)] =
        test::hostile::textareaTables().toStdString();
    for (const Hostile* mail :
         {&kTextareaTables, &kTextareaDivs, &kNestedInputs, &kNestedOptions, &kPlain}) {
        test::hostile::fileInInbox(
            store, kAccount,
            test::hostile::message(QString::fromLatin1(mail->id),
                                   QString::fromLatin1(mail->contentType), mail->content()));
    }
    fillLengths(store);

    // Long HTML bodies.
    for (const Hostile* mail : {&kOneWord, &kListItems, &kPictures, &kTableRows, &kLineBreaks}) {
        test::hostile::fileInInbox(
            store, kAccount,
            test::hostile::message(QString::fromLatin1(mail->id),
                                   QString::fromLatin1(mail->contentType), mail->content()));
    }
    test::hostile::fileInlinePicture(store, QString::fromLatin1(kPictures.id));

    // Pictures.
    for (const Hostile* mail : {&kInlineScans, &kDataScansMail, &kLargePngsMail}) {
        test::hostile::fileInInbox(
            store, kAccount,
            test::hostile::message(QString::fromLatin1(mail->id),
                                   QString::fromLatin1(mail->contentType), mail->content()));
    }
    QList<std::pair<QString, QByteArray>> scans;
    for (int index = 0; index < kInlineScanCount; ++index)
        scans.append({inlineScanId(index), scanPicture() + QByteArray::number(index)});
    test::hostile::fileInlinePictures(store, QString::fromLatin1(kInlineScans.id), scans);
}

}  // namespace

BENCHMARK(textareaTables)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(textareaDivs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(nestedInputs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(nestedOptions)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(plainFiveMegabytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// Long HTML bodies.
BENCHMARK(oneWordFourMegabytes)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(listItems)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(inlinePictures)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(tableRows)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(lineBreaks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(signaturePreview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// Lengths and spans.
BENCHMARK(lineHeightPixels)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(lineHeightPercent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(spans)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(attributeLeftOut)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(tallParagraphs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(deepCells)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(deepLines)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
// Pictures.
BENCHMARK(inlineScans)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(dataScans)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(largePngs)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) {
    gService = bench::forkStandIn("bench_mail_hostile_service", fill);
    return bench::runBenchmarks(argc, argv,
                                {.application = bench::Application::Watched,
                                 .offscreen = true,
                                 .fonts = true,
                                 .stallMs = 50.0});
}
