#pragma once

// Where a widget finds its providers. The root window holds the root scope; a widget can hold
// a child scope with overrides for itself and everything inside it. A widget watches through
// a ProviderSubscription it keeps as a member, so the watch ends with the widget:
//
//   clienti_ = kit::ProviderScope::of(this).watch(clientiProvider, [this] { update(); });

#include "kit/providers.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

namespace vellutara::kit {

class ProviderScope final : public QObject {
    Q_OBJECT
public:
    // The scope is a child of `host` and ends with it. A host holds one scope at most.
    static ProviderScope* installRoot(QWidget* host, std::vector<Override> overrides = {});
    // A child scope of the scope `host` finds above itself.
    static ProviderScope* installChild(QWidget* host, std::vector<Override> overrides);

    // The nearest scope of `widget` or of its parents; null / std::logic_error when none.
    static ProviderContainer* find(const QWidget* widget);
    static ProviderContainer& of(const QWidget* widget);
    // The scope itself, for work that outlives the widget that asked: kept in a QPointer, it
    // tells when its host has gone. Null when there is none.
    static ProviderScope* above(const QWidget* widget);

    // Lookups from `widget` and its subtree go on at the scope above `opener`: for what is
    // shown outside the scope's host, as an overlay entry is when the scope sits on a widget
    // inside the window rather than on the window (the host program's central view). A link
    // whose scope has gone leads on to `widget`'s own parents.
    static void follow(QWidget* widget, const QWidget* opener);

    ProviderContainer& container() { return *container_; }

private:
    ProviderScope(QWidget* host, std::unique_ptr<ProviderContainer> container);
    static ProviderScope* scopeOf(const QWidget* widget);

    std::unique_ptr<ProviderContainer> container_;
};

// The link `ProviderScope::follow` leaves on a widget.
class ProviderScopeLink final : public QObject {
    Q_OBJECT
public:
    ProviderScopeLink(QObject* holder, ProviderScope* scope);
    ProviderScope* scope() const { return scope_; }

private:
    QPointer<ProviderScope> scope_;
};

}  // namespace vellutara::kit
