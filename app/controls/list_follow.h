#pragma once

// A page's list of records shown in its StatusView, kept current from a shared list provider.

#include "controls/status_view.h"
#include "kit/async_value.h"
#include "kit/provider_scope.h"
#include "kit/providers.h"

#include <QEvent>
#include <QObject>

#include <optional>
#include <vector>

namespace vellutara {

// A list of records as a page's StatusView holds it. Records have no equality, so every answer
// counts as new and is drawn again.
template <class R>
struct Listed {
    std::vector<R> rows;
};

// Shows a shared list provider's value in a StatusView of Listed rows, watched from the first
// time the view is on screen for as long as it lives, as StatusView::follow does.
template <class R>
class ListFollow : public QObject {
public:
    ListFollow(StatusView<Listed<R>>* view, kit::FutureProvider<std::vector<R>> provider)
        : QObject(view), view_(view), provider_(std::move(provider)) {
        view->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == view_ && event->type() == QEvent::Show)
            subscribe();
        return QObject::eventFilter(watched, event);
    }

private:
    void subscribe() {
        if (subscription_.active())
            return;
        kit::ProviderContainer* container = kit::ProviderScope::find(view_);
        if (!container)
            return;
        subscription_ = container->watch(provider_, [this] { push(); });
        push();
    }
    void push() {
        const kit::AsyncValue<std::vector<R>> value = subscription_.read();
        std::optional<StatusError> error;
        if (value.hasError())
            error.emplace(value.error());
        std::optional<Listed<R>> data;
        if (value.value())
            data = Listed<R>{*value.value()};
        view_->setLoadState(value.isLoading(), std::move(error), std::move(data));
    }

    StatusView<Listed<R>>* view_;
    kit::FutureProvider<std::vector<R>> provider_;
    kit::ProviderSubscription<kit::AsyncValue<std::vector<R>>> subscription_;
};

}  // namespace vellutara
