#pragma once

// The inside of the state container (see providers.h): an element holds one provider's value
// in one scope, with the graph of who watches whom, the listeners, and the resources tied to
// the current value. Screens never use this header directly.

#include <QStringList>
#include <QtGlobal>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vellutara::kit {

class ProviderContainer;
class Ref;

struct ProviderOptions {
    // Kept for the life of its scope instead of released when nothing watches it.
    bool keepAlive = false;
    // Groups for ProviderContainer::invalidateTagged (data of the session or the company).
    QStringList tags;
};

// Told the previous value (none the first time) and the new one.
template <class V>
using ListenCallback = std::function<void(const std::optional<V>& previous, const V& next)>;

namespace detail {

class ElementBase;

// The identity of a family, for its overrides.
class FamilyBase {
public:
    virtual ~FamilyBase();
};

// What a provider is. Providers are compared by the address of their definition.
class DefinitionBase : public std::enable_shared_from_this<DefinitionBase> {
public:
    DefinitionBase(ProviderOptions options, const FamilyBase* family)
        : options_(std::move(options)), family_(family) {}
    virtual ~DefinitionBase();
    DefinitionBase(const DefinitionBase&) = delete;
    DefinitionBase& operator=(const DefinitionBase&) = delete;

    const ProviderOptions& options() const { return options_; }
    const FamilyBase* family() const { return family_; }
    // The element holding this definition's value in `owner`, filed under `key` (this
    // definition, or the one it overrides).
    virtual std::shared_ptr<ElementBase> createElement(
        ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key) const = 0;

private:
    ProviderOptions options_;
    const FamilyBase* family_;
};

class ListenerBase {
public:
    virtual ~ListenerBase();
    bool live = true;
};

template <class V>
class Listener final : public ListenerBase {
public:
    ListenCallback<V> onValue;
    std::function<void(std::exception_ptr)> onError;
};

// How a dependent watches: the value (recomputed on every change), or only the start of new
// computations (an awaited future).
enum DependencyKind : unsigned { kOnChange = 1, kOnRestart = 2 };

// Logs an exception a listener or a disposer let out; the event loop must never see it.
void reportCallbackError(const char* where);

class ElementBase : public std::enable_shared_from_this<ElementBase> {
public:
    ElementBase(ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key);
    virtual ~ElementBase();
    ElementBase(const ElementBase&) = delete;
    ElementBase& operator=(const ElementBase&) = delete;

    ProviderContainer& owner() const { return *owner_; }
    const DefinitionBase& key() const { return *key_; }
    // Changes whenever the value is discarded; a computation of an older generation is stale.
    quint64 generation() const { return generation_; }
    bool disposed() const { return disposed_; }
    bool dirty() const { return dirty_; }
    // Something depends on the value: a listener, a dependent provider or a waiter.
    bool needed() const { return liveListeners_ > 0 || !dependents_.empty() || hasWaiters(); }
    bool keptAlive() const { return key_->options().keepAlive || keptAliveByRef_; }

    // Computes the value when it has none, was invalidated, or a dependency changed. Throws
    // std::logic_error when the provider depends on itself.
    void ensureFresh();
    void invalidate();
    // An invalidated value nobody needs now: its resources go, it is recomputed when read.
    void discardStale();
    void dispose();
    // Drops what an asynchronous value keeps on show while it recomputes (see resetTagged).
    virtual void forgetData() {}
    // An asynchronous value whose computation has not ended yet.
    virtual bool awaitingAnswer() const { return false; }

    void addDependency(ElementBase& target, unsigned kinds);
    void addDisposer(std::function<void()> disposer);
    void keepAliveUntilDiscarded() { keptAliveByRef_ = true; }
    ListenerBase* addListener(std::unique_ptr<ListenerBase> listener);
    void removeListener(ListenerBase* listener);
    void releaseIfUnneeded();

protected:
    // Computes and assigns the value; never throws (errors become the value's error).
    virtual void compute() = 0;
    virtual bool hasWaiters() const { return false; }
    virtual void onDisposed() {}

    void markDependentsDirty(unsigned kind);
    // The builder has run: from here on the value stands, and a listener told of it may read
    // it (even before the computation that assigns it has returned).
    void settle() {
        computing_ = false;
        computed_ = true;
    }

    // Tells every listener; gives the first exception one of them let out (logged), after
    // the others were told all the same.
    template <class F>
    std::exception_ptr forEachListener(F&& call) {
        auto self = shared_from_this();
        std::exception_ptr failure;
        ++notifying_;
        // Listeners added meanwhile hear the next change; removed ones are skipped.
        const size_t count = listeners_.size();
        for (size_t i = 0; i < count && !disposed_; ++i) {
            ListenerBase* listener = listeners_[i].get();
            if (!listener->live)
                continue;
            try {
                call(*listener);
            } catch (...) {
                reportCallbackError("a provider listener");
                if (!failure)
                    failure = std::current_exception();
            }
        }
        --notifying_;
        compactListeners();
        return failure;
    }
    // A listener could not take the value just assigned (its records did not read). Nothing
    // by default: the failure is logged, and a synchronous value or a notifier's state stays.
    virtual void onListenerFailed(std::exception_ptr) {}

private:
    void recompute();
    void markDirty();
    void markMaybeStale();
    void runDisposers();
    void detachDependencies();
    void compactListeners();

    ProviderContainer* owner_;
    std::shared_ptr<const DefinitionBase> key_;
    std::unordered_map<ElementBase*, unsigned> dependents_;
    std::vector<ElementBase*> dependencies_;
    std::vector<std::function<void()>> disposers_;
    std::vector<std::unique_ptr<ListenerBase>> listeners_;
    int liveListeners_ = 0;
    int deadListeners_ = 0;
    int notifying_ = 0;
    quint64 generation_ = 0;
    bool computed_ = false;
    bool computing_ = false;
    bool dirty_ = false;
    // A dependency was invalidated or changed and may give a new value.
    bool maybeStale_ = false;
    bool keptAliveByRef_ = false;
    bool disposed_ = false;
};

// An element whose value is a V, or the exception its computation threw.
template <class V>
class ValueElement : public ElementBase {
public:
    using ElementBase::ElementBase;

    const V& get() {
        ensureFresh();
        return current();
    }
    // The value as it stands, without recomputing.
    const V& current() const {
        if (error_)
            std::rethrow_exception(error_);
        if (!value_)
            throw std::logic_error("A provider was read while it computes its value");
        return *value_;
    }
    const std::optional<V>& stored() const { return value_; }

    // Replaces the value and notifies dependents and listeners; returns whether it did.
    bool assign(V next, bool onlyIfChanged) {
        if constexpr (std::equality_comparable<V>) {
            if (onlyIfChanged && value_ && !error_ && *value_ == next)
                return false;
        }
        std::optional<V> previous = std::exchange(value_, std::move(next));
        error_ = nullptr;
        settle();
        // Dependents first, so a listener that reads one gets it recomputed.
        markDependentsDirty(kOnChange);
        std::exception_ptr failure = forEachListener([&](ListenerBase& listener) {
            auto& typed = static_cast<Listener<V>&>(listener);
            if (typed.onValue)
                typed.onValue(previous, *value_);
        });
        if (failure && !this->disposed())
            onListenerFailed(std::move(failure));
        return true;
    }
    void assignError(std::exception_ptr error) {
        value_.reset();
        error_ = error;
        settle();
        markDependentsDirty(kOnChange);
        // A listener that cannot take a failure either has nothing left to fall back to.
        forEachListener([&](ListenerBase& listener) {
            auto& typed = static_cast<Listener<V>&>(listener);
            if (typed.onError)
                typed.onError(error);
        });
    }

private:
    std::optional<V> value_;
    std::exception_ptr error_;
};

}  // namespace detail
}  // namespace vellutara::kit
