#pragma once

// The body of every page that loads data from the service: nothing at first, a shimmering
// placeholder once a load has taken 180 ms, the failure with a way to retry, an empty panel,
// or the page's own content, cross-fading from one to the next.

#include "kit/animation_driver.h"
#include "kit/async_value.h"
#include "kit/provider_scope.h"
#include "kit/providers.h"

#include <QPixmap>
#include <QString>
#include <QWidget>

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <utility>

class QVBoxLayout;

namespace vellutara {

class VButton;

// The failure a StatusView shows, in its text form: an AppError's message (an ApiError's is
// the service's text or the client's sentence), any other exception's what(), or a text.
class StatusError {
public:
    StatusError(const std::exception_ptr& error);
    StatusError(const std::exception& error);
    StatusError(QString text) : text_(std::move(text)) {}

    const QString& text() const { return text_; }

private:
    QString text_;
};

// What a StatusView shows, as the page gives it on every build.
template <class T>
struct StatusViewParams {
    // A request is in flight.
    bool loading = false;
    // The failure of the last load.
    std::optional<StatusError> error;
    // The loaded data: shown whenever present, also while loading again or after a failure.
    std::optional<T> data;
    // Builds the content from the data (required). It may give back the widget it gave
    // before, updated in place, to keep its state (a scroll position) across reloads. What it
    // throws is the view's failure, shown with "Riprova" like a failed load.
    std::function<QWidget*(const T&)> builder;
    // What "Riprova" does; no button without it.
    std::function<void()> onRetry;
    // False keeps "Riprova" out of the assistant's registry (a view inside a security form).
    bool retryOffered = true;
    // Whether loaded data counts as empty; without it, data is always content.
    std::function<bool(const T&)> isEmpty;
    QString emptyTitle = QStringLiteral("Ancora nulla da mostrare qui");
    std::optional<QString> emptySubtitle;
};

// The part of StatusView that does not depend on the type of the data.
class StatusViewBase : public QWidget {
    Q_OBJECT
public:
    // The five states; each has its own identity, so new data in the content is no transition.
    enum class Shown { waiting, placeholder, content, empty, error };

    static constexpr int kPlaceholderDelayMs = 180;
    static constexpr int kPlaceholderRows = 6;
    static constexpr int kFadeInMs = 260;
    static constexpr int kFadeOutMs = 160;
    static QString errorTitle() { return QStringLiteral("Non riesco a caricare questi dati."); }

    ~StatusViewBase() override;

    Shown shown() const { return shown_; }
    // Loading with no data: the placeholder shows once the delay has passed.
    bool isLoading() const;
    // The delay before the placeholder is running.
    bool isPlaceholderPending() const { return timer_.active(); }
    // A cross-fade from the previous state is running.
    bool isFading() const;
    // The widget of the state shown: the Reveal around the content or the empty panel, the
    // SkeletonList, the error panel's area, or the empty area while waiting.
    QWidget* stateWidget() const { return current_; }
    // The content built from the data while it is shown, else null.
    QWidget* content() const;
    // The error panel's "Riprova", when shown.
    VButton* retryButton() const;

protected:
    struct Frame {
        bool loading = false;
        std::optional<StatusError> error;
        std::function<void()> onRetry;
        bool retryOffered = true;
        QString emptyTitle;
        std::optional<QString> emptySubtitle;
    };

    explicit StatusViewBase(QWidget* parent);

    // The parameters changed; the content is built again when `rebuildContent`.
    void apply(Frame frame, bool rebuildContent);

    virtual bool hasData() const = 0;
    virtual bool dataIsEmpty() const = 0;
    virtual QWidget* buildContent() = 0;

    void paintEvent(QPaintEvent* event) override;

private:
    Shown choose() const;
    void armTimer();
    void onTimer(qint64 nowMs);
    void showState(Shown state, bool rebuildContent);
    // The content built from the data; null when the builder threw, which is kept as the
    // failure to show.
    QWidget* tryBuildContent();
    QWidget* makeState(Shown state, QWidget* built);
    void updateInPlace(QWidget* built);
    QString errorText() const;
    double outgoingOpacity() const;

    Frame frame_;
    // The data on hand could not be drawn (a record of the wrong type): it counts as a failure
    // with its retry until other data comes.
    std::optional<StatusError> unreadable_;
    Shown shown_ = Shown::waiting;
    QWidget* current_ = nullptr;
    bool placeholder_ = false;
    qint64 timerStart_ = 0;
    kit::Ticker timer_;
    kit::AnimationController* fade_;
    QPixmap outgoing_;
    QVBoxLayout* column_;
};

// As a page writes it, over an asynchronous provider:
//
//   auto* body = new StatusView<QList<Cliente>>(
//       {.builder = [this](const QList<Cliente>& clienti) { return tabella(clienti); },
//        .onRetry = [this] { kit::ProviderScope::of(this).invalidate(clientiProvider); },
//        .isEmpty = [](const QList<Cliente>& clienti) { return clienti.isEmpty(); },
//        .emptyTitle = QStringLiteral("Nessun cliente ancora")});
//   body->follow(clientiProvider);
template <class T>
class StatusView final : public StatusViewBase {
public:
    explicit StatusView(StatusViewParams<T> params, QWidget* parent = nullptr)
        : StatusViewBase(parent), params_(std::move(params)) {
        Q_ASSERT(params_.builder);
        apply(frame(), true);
    }

    const StatusViewParams<T>& params() const { return params_; }

    // All parameters anew, as a rebuild of the page gives them: the content is built again.
    void setParams(StatusViewParams<T> params) {
        Q_ASSERT(params.builder);
        params_ = std::move(params);
        apply(frame(), true);
    }

    // A new state of the load; the content is built again only when the data changed.
    void setLoadState(bool loading, std::optional<StatusError> error, std::optional<T> data) {
        const bool changed = !same(params_.data, data);
        params_.loading = loading;
        params_.error = std::move(error);
        params_.data = std::move(data);
        apply(frame(), changed);
    }

    // The loading flag, the failure and the data of a provider's asynchronous value.
    void setAsync(const kit::AsyncValue<T>& value) {
        std::optional<StatusError> error;
        if (value.hasError())
            error.emplace(value.error());
        setLoadState(value.isLoading(), std::move(error), value.value());
    }

    // Shows the provider's value, watched from the first time the view is on screen (where
    // its provider scope is known) for as long as the view lives.
    void follow(const kit::FutureProvider<T>& provider) {
        provider_ = &provider;
        // Until it is watched its value is not known yet: the view waits rather than calling
        // itself empty (and playing the empty panel's entrance on its first show).
        if (!subscription_.active() && !params_.data && !params_.loading) {
            params_.loading = true;
            apply(frame(), false);
        }
        if (isVisible())
            subscribe();
    }

protected:
    void showEvent(QShowEvent* event) override {
        StatusViewBase::showEvent(event);
        subscribe();
    }

private:
    void subscribe() {
        if (!provider_ || subscription_.active())
            return;
        kit::ProviderContainer* container = kit::ProviderScope::find(this);
        if (!container)
            return;
        subscription_ = container->watch(*provider_, [this] { setAsync(subscription_.read()); });
        setAsync(subscription_.read());
    }

    static bool same(const std::optional<T>& a, const std::optional<T>& b) {
        if constexpr (std::equality_comparable<T>) {
            return a == b;
        } else {
            return !a && !b;
        }
    }

    Frame frame() const {
        return {params_.loading,      params_.error,      params_.onRetry,
                params_.retryOffered, params_.emptyTitle, params_.emptySubtitle};
    }

    bool hasData() const override { return params_.data.has_value(); }
    bool dataIsEmpty() const override { return params_.isEmpty && params_.isEmpty(*params_.data); }
    QWidget* buildContent() override { return params_.builder(*params_.data); }

    StatusViewParams<T> params_;
    const kit::FutureProvider<T>* provider_ = nullptr;
    kit::ProviderSubscription<kit::AsyncValue<T>> subscription_;
};

}  // namespace vellutara
