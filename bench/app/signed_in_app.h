#pragma once

// What the whole-App benchmarks share: waiting on the real event loop, the App in process
// over the stand-in service, signed in as the office user with its shell on show, and the
// timings of a list page: from the list's answer to its first paint, and a search keystroke.

#include "core/api_client.h"
#include "core/api_client_provider.h"
#include "core/cred_store.h"
#include "fake_channels.h"
#include "kit/lazy_list.h"
#include "kit/provider_scope.h"
#include "kit/router.h"
#include "layout/app_shell.h"
#include "service_fixture.h"
#include "state/auth_provider.h"
#include "vellutara_app.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace vellutara::bench {

// Turns the event loop until `done`, or gives false after `waitMs`.
template <class Done>
bool until(Done done, qint64 waitMs = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > waitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

inline void settle(qint64 ms) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The sample at `fraction` (0.95 for the 95th percentile) of `samples`; 0 when there are none.
inline double percentile(std::vector<double> samples, double fraction) {
    if (samples.empty())
        return 0.0;
    std::sort(samples.begin(), samples.end());
    const auto at = std::size_t(fraction * double(samples.size() - 1));
    return samples[std::min(samples.size() - 1, at)];
}

// Counts the paints of the widget it is installed on, or, given a list's object name and
// installed on the application, those of that list's viewport; notes when the first came once
// `clock` runs (a list kept from before may paint sooner).
class PaintClock : public QObject {
public:
    explicit PaintClock(QString listName = {}) : listName_(std::move(listName)) {}

    int count = 0;
    QElapsedTimer* clock = nullptr;
    qint64 firstNs = -1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && (listName_.isEmpty() || isListViewport(watched))) {
            ++count;
            if (firstNs < 0 && clock && clock->isValid())
                firstNs = clock->nsecsElapsed();
        }
        return false;
    }

private:
    // The viewport or a row in it: drawn into an entering page's snapshot, the rows are
    // painted while the viewport itself may not be.
    bool isListViewport(QObject* watched) const {
        for (QObject* at = watched; at && at->parent(); at = at->parent()) {
            QObject* parent = at->parent();
            if (parent->objectName() == listName_)
                return static_cast<kit::LazyList*>(parent)->viewport() == at;
        }
        return false;
    }

    QString listName_;
};

// The keys of the search timings, in turn: the search narrowed key by key ("r", "o", "s"),
// then widened again.
inline void pressSearchKey(QWidget* editor, int step) {
    static const int keys[] = {Qt::Key_R,         Qt::Key_O,         Qt::Key_S,
                               Qt::Key_Backspace, Qt::Key_Backspace, Qt::Key_Backspace};
    const int key = keys[step % 6];
    const QString text =
        key == Qt::Key_Backspace ? QString() : QStringLiteral("ros").mid(step % 3, 1);
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(editor, &release);
}

struct SignedInApp {
    test::FakePlatform platform;
    QTemporaryDir folder;
    CredStore::Redirect credentials{folder.filePath(QStringLiteral("support")),
                                    QStringLiteral("banco")};
    std::unique_ptr<ApiClient> client;
    QWidget view;
    VellutaraApp* app = nullptr;
    // Another stand-in to sign in to instead of the one in process, when set before `start`.
    QUrl serviceUrl;

    // The stand-in in process, started when first asked for: a benchmark that signs in to one
    // of its own never starts it, so the memory it reads is the App's alone.
    test::ServiceFixture& service() {
        if (!inProcess_)
            inProcess_ = std::make_unique<test::ServiceFixture>();
        return *inProcess_;
    }

    // Signed in at 1440 × 900; false when the shell did not come up in `waitMs`.
    bool start(qint64 waitMs = 10000) {
        ApiClientConfig config;
        config.baseUrl = serviceUrl.isValid() ? serviceUrl : service().baseUrl();
        config.cookieFolder = folder.filePath(QStringLiteral("cookies"));
        client = std::make_unique<ApiClient>(config);
        view.setLayout(new QVBoxLayout);
        view.layout()->setContentsMargins(0, 0, 0, 0);
        kit::ProviderScope::installRoot(&view, {apiClientProvider.overrideWithValue(client.get())});
        app = new VellutaraApp(&view);
        view.layout()->addWidget(app);
        view.resize(1440, 900);
        view.show();
        if (!until([&] { return app->router() != nullptr; }, waitMs))
            return false;
        bool done = false;
        auto login = [&]() -> QCoro::Task<> {
            QCoro::Task<LoginResult> task =
                kit::ProviderScope::of(&view)
                    .notifier(authProvider)
                    .login(QStringLiteral("ufficio@vellutara.it"), QStringLiteral("Cantiere2026!"));
            co_await std::move(task);
            done = true;
        };
        QCoro::Task<> signingIn = login();
        return until([&] { return done && shell() && shell()->page(); }, waitMs);
    }

    AppShell* shell() const {
        return app->router() ? app->router()->findChild<AppShell*>() : nullptr;
    }

    // Opens the list page at `route` and waits until `list` gives its list with `rows` rows,
    // then lets it settle; null when it did not come in `waitMs`.
    kit::LazyList* openList(const QString& route, const std::function<kit::LazyList*()>& list,
                            int rows, qint64 waitMs = 10000) {
        app->router()->go(route);
        if (!until([&] { return list() && list()->rowCount() == rows; }, waitMs))
            return nullptr;
        settle(500);
        return list();
    }

    // From the answer of `provider` (the shared list taking its value) to the first paint of
    // the list named `listName`, on opening `route` from another page with the list forgotten
    // (nobody watches it then, so opening the page asks the service again). Nanoseconds, or
    // -1 when the list was not painted in `waitMs`.
    template <class Provider>
    qint64 openAfterAnswer(const Provider& provider, const QString& route, const QString& listName,
                           qint64 waitMs = 10000) {
        kit::ProviderContainer& container = kit::ProviderScope::of(&view);
        app->router()->go(QStringLiteral("/settings"));
        settle(400);
        container.invalidate(provider);
        QElapsedTimer clock;
        bool answered = false;
        kit::ProviderSubscription<typename Provider::Value> answer;
        answer = container.watch(provider, [&] {
            if (!answered && answer.read().value()) {
                answered = true;
                clock.start();
            }
        });
        PaintClock paints(listName);
        paints.clock = &clock;
        qApp->installEventFilter(&paints);
        app->router()->go(route);
        const bool painted = until([&] { return answered && paints.firstNs >= 0; }, waitMs);
        qApp->removeEventFilter(&paints);
        return painted ? paints.firstNs : -1;
    }

private:
    std::unique_ptr<test::ServiceFixture> inProcess_;
};

}  // namespace vellutara::bench
