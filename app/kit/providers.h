#pragma once

// The state container of the App. A provider computes a value lazily on first use, caches it,
// notifies its watchers when it changes, recomputes when a provider it watches changes, and is
// released on the turn after nothing watches it any more, unless kept alive. Providers can be
// invalidated one by one, by family or by tag, keyed by an argument, and overridden in a scope.
//
//   inline const kit::FutureProvider<QList<Cliente>> clientiProvider(
//       [](kit::Ref ref) -> QCoro::Task<QList<Cliente>> {
//           co_return co_await AnagraficheApi(ref).clienti();
//       });
//
// Every call runs on the UI thread.

#include "kit/async_value.h"
#include "kit/provider_element.h"

#include <qcoro/qcorotask.h>

#include <concepts>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vellutara::kit {

template <class T>
class FutureProvider;
template <class N>
class NotifierProvider;
template <class Arg, class P>
class Family;

namespace detail {
struct RefAccess;
}

// What a computation is given: the way to read and watch other providers and to tie
// resources to the value it computes. Cheap to copy; a copy kept past the value it was given
// for goes stale (mounted() turns false) and can no longer subscribe to anything.
class Ref {
public:
    Ref() = default;

    // The provider's value, and a subscription: this value is recomputed when that one changes.
    template <class P>
    typename P::Value watch(const P& provider) const;
    // The provider's value, without a subscription.
    template <class P>
    typename P::Value read(const P& provider) const;
    template <class N>
    N& notifier(const NotifierProvider<N>& provider) const;
    // Waits for the asynchronous provider's data (or rethrows its error). This value is
    // recomputed when that provider starts a new computation, not when the awaited one ends.
    template <class T>
    QCoro::Task<T> watchFuture(const FutureProvider<T>& provider) const;
    // Calls `onChange` on every change of the provider for as long as this value lives.
    template <class P>
    void listen(const P& provider, ListenCallback<typename P::Value> onChange) const;
    // The data an asynchronous provider of T held as this computation of it started (what it
    // keeps on show meanwhile): nothing the first time, after a reset, or from a provider of
    // another kind. A read that finds its answer unchanged hands it on as it is, and watchers
    // that compare by identity have nothing to draw again.
    template <class T>
    std::optional<T> previousData() const;

    // Runs when this value is discarded: recomputation, invalidation or release. Registered
    // after the value was already discarded, it runs at once.
    void onDispose(std::function<void()> disposer) const;
    // Keeps the provider after its last watcher leaves, until this value is discarded.
    void keepAlive() const;
    // Recomputes the provider when watched, marks it stale otherwise (refresh timers).
    void invalidateSelf() const;
    // False once the value this Ref was given for has been discarded.
    bool mounted() const;
    // The scope the provider lives in.
    ProviderContainer& container() const;

private:
    friend struct detail::RefAccess;
    Ref(std::weak_ptr<detail::ElementBase> element, quint64 generation)
        : element_(std::move(element)), generation_(generation) {}
    // The element, when this Ref's value is the current one; throws otherwise.
    std::shared_ptr<detail::ElementBase> current(const char* operation) const;
    std::shared_ptr<detail::ElementBase> alive(const char* operation) const;

    std::weak_ptr<detail::ElementBase> element_;
    // 0: bound to the element for its whole life (a notifier's Ref).
    quint64 generation_ = 0;
};

namespace detail {

struct RefAccess {
    static Ref make(std::weak_ptr<ElementBase> element, quint64 generation) {
        return Ref(std::move(element), generation);
    }
};

template <class T>
class ProviderElement;
template <class T>
class FutureElement;
template <class N>
class NotifierElement;

template <class T>
class ProviderDefinition : public DefinitionBase {
public:
    using Builder = std::function<T(Ref)>;
    ProviderDefinition(Builder build, ProviderOptions options, const FamilyBase* family)
        : DefinitionBase(std::move(options), family), build_(std::move(build)) {}
    const Builder& builder() const { return build_; }
    std::shared_ptr<ElementBase> createElement(
        ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key) const override;

private:
    Builder build_;
};

template <class T>
class FutureDefinition : public DefinitionBase {
public:
    using Builder = std::function<QCoro::Task<T>(Ref)>;
    FutureDefinition(Builder build, ProviderOptions options, const FamilyBase* family)
        : DefinitionBase(std::move(options), family), build_(std::move(build)) {}
    const Builder& builder() const { return build_; }
    std::shared_ptr<ElementBase> createElement(
        ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key) const override;

private:
    Builder build_;
};

template <class N>
class NotifierDefinition : public DefinitionBase {
public:
    using Factory = std::function<std::unique_ptr<N>()>;
    NotifierDefinition(Factory create, ProviderOptions options, const FamilyBase* family)
        : DefinitionBase(std::move(options), family), create_(std::move(create)) {}
    const Factory& factory() const { return create_; }
    std::shared_ptr<ElementBase> createElement(
        ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key) const override;

private:
    Factory create_;
};

// One member of a family: the family's definition bound to one argument.
template <class Arg, class Definition>
class MemberDefinition final : public Definition {
public:
    MemberDefinition(typename Definition::Builder build, ProviderOptions options,
                     const FamilyBase* family, Arg arg)
        : Definition(std::move(build), std::move(options), family), arg_(std::move(arg)) {}
    const Arg& arg() const { return arg_; }

private:
    Arg arg_;
};

}  // namespace detail

// Replaces a provider (or a whole family) by another computation in one scope. Made by the
// providers' overrideWith... functions and given to a ProviderContainer.
class Override {
public:
    using Replacement = std::function<std::shared_ptr<const detail::DefinitionBase>(
        const detail::DefinitionBase& original)>;

    Override(const void* target, Replacement replacement)
        : target_(target), replacement_(std::move(replacement)) {}
    const void* target() const { return target_; }
    std::shared_ptr<const detail::DefinitionBase> replacementFor(
        const detail::DefinitionBase& original) const {
        return replacement_(original);
    }

private:
    const void* target_;
    Replacement replacement_;
};

// A value computed synchronously from other providers. Readers get the value, or the
// computation's exception rethrown. Watchers are not notified when a recomputation gives an
// equal value, so a provider that picks one field of another is how a screen watches just
// that field.
template <class T>
class Provider {
public:
    using Value = T;
    using Result = T;
    using Definition = detail::ProviderDefinition<T>;
    using Builder = typename Definition::Builder;

    explicit Provider(Builder build, ProviderOptions options = {})
        : definition_(std::make_shared<Definition>(std::move(build), std::move(options), nullptr)) {
    }

    Override overrideWith(Builder build) const {
        return overrideBy(
            std::make_shared<Definition>(std::move(build), ProviderOptions{}, nullptr));
    }
    Override overrideWithValue(T value) const {
        return overrideWith([value = std::move(value)](Ref) { return value; });
    }

    const std::shared_ptr<const Definition>& definition() const { return definition_; }

private:
    template <class, class>
    friend class Family;
    explicit Provider(std::shared_ptr<const Definition> definition)
        : definition_(std::move(definition)) {}
    Override overrideBy(std::shared_ptr<const Definition> replacement) const {
        return Override(definition_.get(),
                        [replacement](const detail::DefinitionBase&) { return replacement; });
    }

    std::shared_ptr<const Definition> definition_;
};

// A value computed by a coroutine, seen as an AsyncValue: loading until the first result, then
// data or error; a recomputation shows loading with the previous data kept. A result that
// arrives after the provider was invalidated or released is dropped.
template <class T>
class FutureProvider {
public:
    using Value = AsyncValue<T>;
    using Result = QCoro::Task<T>;
    using Definition = detail::FutureDefinition<T>;
    using Builder = typename Definition::Builder;

    explicit FutureProvider(Builder build, ProviderOptions options = {})
        : definition_(std::make_shared<Definition>(std::move(build), std::move(options), nullptr)) {
    }

    Override overrideWith(Builder build) const {
        auto replacement =
            std::make_shared<Definition>(std::move(build), ProviderOptions{}, nullptr);
        return Override(definition_.get(),
                        [replacement](const detail::DefinitionBase&) { return replacement; });
    }
    Override overrideWithValue(T value) const {
        return overrideWith([value = std::move(value)](Ref) -> QCoro::Task<T> { co_return value; });
    }

    const std::shared_ptr<const Definition>& definition() const { return definition_; }

private:
    template <class, class>
    friend class Family;
    explicit FutureProvider(std::shared_ptr<const Definition> definition)
        : definition_(std::move(definition)) {}

    std::shared_ptr<const Definition> definition_;
};

// A state with the operations that change it. `build` gives the first state (and runs again
// when the provider is invalidated or something it watches changes); the operations call
// setState, which notifies every watcher. Operations may be coroutines: one that resumes after
// an await checks ref().mounted() before touching the state of a notifier that may be gone.
template <class T>
class Notifier {
public:
    using State = T;

    Notifier() = default;
    virtual ~Notifier() = default;
    Notifier(const Notifier&) = delete;
    Notifier& operator=(const Notifier&) = delete;

    const T& state() const {
        if (!element_)
            throw std::logic_error("Notifier::state() before its provider built it");
        return element_->current();
    }

protected:
    virtual T build() = 0;

    // Sets the state and notifies, equal or not.
    void setState(T next) { element()->assign(std::move(next), /*onlyIfChanged=*/false); }
    // Sets the state only when it differs, so watchers are not woken for the same value.
    bool setStateIfChanged(T next) requires std::equality_comparable<T> {
        return element()->assign(std::move(next), /*onlyIfChanged=*/true);
    }

    Ref ref() const { return detail::RefAccess::make(self_, 0); }

private:
    template <class>
    friend class detail::NotifierElement;

    detail::ValueElement<T>* element() const {
        if (!element_)
            throw std::logic_error("Notifier::setState() before its provider built it");
        if (building_)
            throw std::logic_error("Notifier::setState() inside build(): return it");
        return element_;
    }

    detail::ValueElement<T>* element_ = nullptr;
    std::weak_ptr<detail::ElementBase> self_;
    bool building_ = false;
};

// Holds one notifier of type N (derived from Notifier<State>); its value is the state.
template <class N>
class NotifierProvider {
public:
    using Value = typename N::State;
    using Definition = detail::NotifierDefinition<N>;
    using Factory = typename Definition::Factory;

    explicit NotifierProvider(ProviderOptions options = {}) requires std::default_initializable<N>
        : NotifierProvider([] { return std::make_unique<N>(); }, std::move(options)) {}
    explicit NotifierProvider(Factory create, ProviderOptions options = {})
        : definition_(
              std::make_shared<Definition>(std::move(create), std::move(options), nullptr)) {}

    // Tests give a fake notifier (a subclass of N) in its place.
    Override overrideWith(Factory create) const {
        auto replacement =
            std::make_shared<Definition>(std::move(create), ProviderOptions{}, nullptr);
        return Override(definition_.get(),
                        [replacement](const detail::DefinitionBase&) { return replacement; });
    }

    const std::shared_ptr<const Definition>& definition() const { return definition_; }

private:
    std::shared_ptr<const Definition> definition_;
};

// Providers keyed by an argument: family(arg) is the member for that argument, the same one for
// equal arguments, each independent of the others. Arg needs std::hash and ==. The family keeps
// the definition of every member it made (a few bytes each); values go with their elements.
//
//   inline const kit::FutureProviderFamily<QString, ModuleUi> moduleUiProvider(
//       [](kit::Ref ref, QString module) -> QCoro::Task<ModuleUi> { ... }, {.keepAlive = true});
//   ref.watch(moduleUiProvider(QStringLiteral("cantieri")));
template <class Arg, class P>
class Family {
public:
    using Builder = std::function<typename P::Result(Ref, Arg)>;

    explicit Family(Builder build, ProviderOptions options = {})
        : core_(std::make_shared<Core>(std::move(build), std::move(options))) {}

    P operator()(const Arg& arg) const {
        auto found = core_->members.find(arg);
        if (found == core_->members.end()) {
            auto member =
                std::make_shared<Member>(bind(core_->build, arg), core_->options, core_.get(), arg);
            found = core_->members.emplace(arg, std::move(member)).first;
        }
        return P(found->second);
    }

    // Replaces every member in one scope; the new computation gets the member's argument.
    Override overrideWith(Builder build) const {
        auto replacementBuild = std::make_shared<const Builder>(std::move(build));
        return Override(core_.get(), [replacementBuild](const detail::DefinitionBase& original) {
            const auto& member = static_cast<const Member&>(original);
            return std::make_shared<const typename P::Definition>(
                bind(replacementBuild, member.arg()), member.options(), nullptr);
        });
    }

    // Every member made so far (for invalidating the whole family).
    std::vector<const detail::DefinitionBase*> members() const {
        std::vector<const detail::DefinitionBase*> result;
        result.reserve(core_->members.size());
        for (const auto& entry : core_->members) result.push_back(entry.second.get());
        return result;
    }

private:
    using Member = detail::MemberDefinition<Arg, typename P::Definition>;

    struct Core final : detail::FamilyBase {
        Core(Builder buildFunction, ProviderOptions familyOptions)
            : build(std::make_shared<const Builder>(std::move(buildFunction))),
              options(std::move(familyOptions)) {}
        std::shared_ptr<const Builder> build;
        ProviderOptions options;
        std::unordered_map<Arg, std::shared_ptr<const Member>> members;
    };

    static typename P::Builder bind(std::shared_ptr<const Builder> build, Arg arg) {
        return [build = std::move(build), arg = std::move(arg)](Ref ref) {
            return (*build)(std::move(ref), arg);
        };
    }

    std::shared_ptr<Core> core_;
};

template <class Arg, class T>
using ProviderFamily = Family<Arg, Provider<T>>;
template <class Arg, class T>
using FutureProviderFamily = Family<Arg, FutureProvider<T>>;

// A watcher's hold on one provider, for as long as it lives: a widget keeps it as a member, so
// the subscription ends with the widget and never calls back into it once it is gone. While
// any subscription is held the provider is not released.
class SubscriptionBase {
public:
    SubscriptionBase() = default;
    ~SubscriptionBase() { close(); }
    SubscriptionBase(SubscriptionBase&& other) noexcept;
    SubscriptionBase& operator=(SubscriptionBase&& other) noexcept;
    SubscriptionBase(const SubscriptionBase&) = delete;
    SubscriptionBase& operator=(const SubscriptionBase&) = delete;

    // False once closed, moved from, or when the container has gone.
    bool active() const;
    void close();

protected:
    SubscriptionBase(std::weak_ptr<detail::ElementBase> element, detail::ListenerBase* listener)
        : element_(std::move(element)), listener_(listener) {}
    std::shared_ptr<detail::ElementBase> element(const char* operation) const;

private:
    std::weak_ptr<detail::ElementBase> element_;
    detail::ListenerBase* listener_ = nullptr;
};

template <class V>
class ProviderSubscription : public SubscriptionBase {
public:
    ProviderSubscription() = default;

    // The value now (recomputed first when stale); a synchronous provider's error is rethrown.
    V read() const { return static_cast<detail::ValueElement<V>&>(*element("read")).get(); }

private:
    friend class ProviderContainer;
    using SubscriptionBase::SubscriptionBase;
};

// One scope of providers. The root container holds every provider not overridden below it; a
// child scope holds its overrides and falls back to its parent for everything else (so a
// provider that is not overridden reads the parent's providers, even from a child scope). A
// child scope ends before its parent; a parent that goes first closes it, and every use of a
// closed scope throws std::logic_error.
class ProviderContainer {
public:
    explicit ProviderContainer(std::vector<Override> overrides = {});
    ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides);
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer&) = delete;
    ProviderContainer& operator=(const ProviderContainer&) = delete;

    ProviderContainer* parent() const;

    // The value, computed now when needed. A synchronous provider's error is rethrown.
    template <class P>
    typename P::Value read(const P& provider);
    // The notifier lives as long as its provider: hold a watch on an auto-released one for as
    // long as the reference is used.
    template <class N>
    N& notifier(const NotifierProvider<N>& provider);
    // Waits for the asynchronous provider's data, or rethrows its error. The provider is kept
    // while waited for.
    template <class T>
    QCoro::Task<T> future(const FutureProvider<T>& provider);

    // Calls `onChange(previous, next)` on every change of the value (and `onError` when a
    // synchronous provider fails) until the subscription ends.
    template <class P>
    [[nodiscard]] ProviderSubscription<typename P::Value> listen(
        const P& provider, ListenCallback<typename P::Value> onChange,
        std::function<void(std::exception_ptr)> onError = {});
    // Calls `onChange` on every change, value or error; the watcher reads the value through the
    // subscription.
    template <class P>
    [[nodiscard]] ProviderSubscription<typename P::Value> watch(const P& provider,
                                                                std::function<void()> onChange);

    // Watched: recomputed on the next turn of the event loop, once however often invalidated
    // until then. Unwatched: marked stale and recomputed when next read. Either way a
    // computation still running is dropped. Members of a family one by one, or all at once.
    template <class P>
    void invalidate(const P& provider) {
        invalidateDefinition(*provider.definition());
    }
    template <class Arg, class P>
    void invalidate(const Family<Arg, P>& family) {
        for (const detail::DefinitionBase* member : family.members()) {
            invalidateDefinition(*member);
        }
    }
    // As invalidate, but a computation still running is left to end: the refresh of a timer,
    // which would otherwise restart a slow read every period so that it never ends, not even
    // by its time-out.
    template <class P>
    void refresh(const P& provider) {
        refreshDefinition(*provider.definition());
    }
    template <class Arg, class P>
    void refresh(const Family<Arg, P>& family) {
        for (const detail::DefinitionBase* member : family.members()) {
            refreshDefinition(*member);
        }
    }
    // Invalidates every provider declared with the tag, here and in every child scope.
    void invalidateTagged(const QString& tag);
    // As invalidateTagged, and asynchronous providers show loading without their last data at
    // once: after a change of user or company nothing of the previous one stays on show.
    void resetTagged(const QString& tag);

private:
    friend class Ref;
    friend class detail::ElementBase;
    struct Private;

    detail::ElementBase& elementFor(const std::shared_ptr<const detail::DefinitionBase>& key);
    void invalidateDefinition(const detail::DefinitionBase& definition);
    void refreshDefinition(const detail::DefinitionBase& definition);
    ProviderContainer& ownerOf(const detail::DefinitionBase& definition);
    ProviderContainer& root();
    void queueDirty(detail::ElementBase& element);
    void queueRelease(detail::ElementBase& element);
    void postFlush();
    void flush();
    void close();
    void release(detail::ElementBase& element);

    std::unique_ptr<Private> d;
};

// ---- Implementation ----------------------------------------------------------------------

namespace detail {

template <class T>
class ProviderElement final : public ValueElement<T> {
public:
    ProviderElement(ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key,
                    std::shared_ptr<const ProviderDefinition<T>> definition)
        : ValueElement<T>(owner, std::move(key)), definition_(std::move(definition)) {}

protected:
    void compute() override {
        try {
            T value =
                definition_->builder()(RefAccess::make(this->weak_from_this(), this->generation()));
            this->assign(std::move(value), /*onlyIfChanged=*/true);
        } catch (...) {
            this->assignError(std::current_exception());
        }
    }

private:
    std::shared_ptr<const ProviderDefinition<T>> definition_;
};

template <class T>
QCoro::Task<> driveComputation(QCoro::Task<T> task, std::weak_ptr<ElementBase> element,
                               quint64 generation,
                               [[maybe_unused]] std::shared_ptr<const DefinitionBase> keep);

template <class T>
class FutureElement final : public ValueElement<AsyncValue<T>> {
public:
    using Waiter = std::function<void(const AsyncValue<T>* settled)>;  // null: released

    FutureElement(ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key,
                  std::shared_ptr<const FutureDefinition<T>> definition)
        : ValueElement<AsyncValue<T>>(owner, std::move(key)), definition_(std::move(definition)) {}

    // Data or error of the latest computation, not loading.
    const AsyncValue<T>* settled() const {
        const auto& value = this->stored();
        return value && !value->isLoading() ? &*value : nullptr;
    }
    void addWaiter(Waiter waiter) { waiters_.push_back(std::move(waiter)); }
    void forgetData() override {
        const auto& value = this->stored();
        if (value && (value->hasValue() || value->hasError()))
            this->assign(AsyncValue<T>(), /*onlyIfChanged=*/false);
    }
    bool awaitingAnswer() const override {
        if (starting_)
            return true;
        const auto& value = this->stored();
        return value && value->isLoading();
    }

    void complete(quint64 generation, std::optional<T> value, std::exception_ptr error) {
        if (generation != this->generation() || this->disposed())
            return;
        const AsyncValue<T>& base = starting_ ? *startState_ : *this->stored();
        AsyncValue<T> next =
            value ? AsyncValue<T>::data(std::move(*value)) : base.withError(std::move(error));
        if (starting_) {
            *startState_ = std::move(next);
            return;
        }
        this->assign(std::move(next), /*onlyIfChanged=*/false);
        resolveWaiters();
    }

protected:
    void compute() override {
        const quint64 generation = this->generation();
        const auto& previous = this->stored();
        startState_ = previous ? previous->toLoading() : AsyncValue<T>();
        // A computation that finishes without suspending lands in startState_, so watchers
        // see one change instead of loading and data back to back.
        starting_ = true;
        try {
            driveComputation<T>(
                definition_->builder()(RefAccess::make(this->weak_from_this(), generation)),
                this->weak_from_this(), generation, definition_);
        } catch (...) {
            complete(generation, std::nullopt, std::current_exception());
        }
        starting_ = false;
        AsyncValue<T> next = std::move(*startState_);
        startState_.reset();
        const bool settledNow = !next.isLoading();
        this->assign(std::move(next), /*onlyIfChanged=*/false);
        if (settledNow)
            resolveWaiters();
    }
    bool hasWaiters() const override { return !waiters_.empty(); }
    // Data a watcher could not take (a record of the wrong type, found as a page drew it) is
    // the computation's failure for every watcher, with no data kept: the page says what
    // failed and offers its retry instead of staying blank. A watcher that fails on the
    // failure too is only logged, so this ends.
    void onListenerFailed(std::exception_ptr error) override {
        const auto& value = this->stored();
        if (!value || !value->hasValue())
            return;
        this->assign(AsyncValue<T>::failure(std::move(error)), /*onlyIfChanged=*/false);
    }
    void onDisposed() override {
        auto waiters = std::exchange(waiters_, {});
        for (auto& waiter : waiters) waiter(nullptr);
    }

private:
    void resolveWaiters() {
        if (waiters_.empty())
            return;
        auto self = this->shared_from_this();
        auto waiters = std::exchange(waiters_, {});
        for (auto& waiter : waiters) waiter(this->stored() ? &*this->stored() : nullptr);
        this->releaseIfUnneeded();
    }

    std::shared_ptr<const FutureDefinition<T>> definition_;
    std::vector<Waiter> waiters_;
    std::optional<AsyncValue<T>> startState_;
    bool starting_ = false;
};

template <class T>
QCoro::Task<> driveComputation(QCoro::Task<T> task, std::weak_ptr<ElementBase> element,
                               quint64 generation,
                               [[maybe_unused]] std::shared_ptr<const DefinitionBase> keep) {
    // `keep` holds the definition, and with it the builder's captures, until the coroutine
    // that may still use them has finished.
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await task);
    } catch (...) {
        error = std::current_exception();
    }
    if (auto self = element.lock()) {
        static_cast<FutureElement<T>&>(*self).complete(generation, std::move(value), error);
    }
}

// Suspends until the asynchronous element has settled; resumes with its data or error.
template <class T>
class SettledAwaiter {
public:
    explicit SettledAwaiter(std::weak_ptr<ElementBase> element) : element_(std::move(element)) {}

    bool await_ready() {
        auto element = element_.lock();
        if (!element || element->disposed()) {
            released_ = true;
            return true;
        }
        auto& future = static_cast<FutureElement<T>&>(*element);
        future.ensureFresh();
        if (const AsyncValue<T>* settled = future.settled()) {
            result_ = *settled;
            return true;
        }
        return false;
    }
    void await_suspend(std::coroutine_handle<> handle) {
        static_cast<FutureElement<T>&>(*element_.lock())
            .addWaiter([this, handle](const AsyncValue<T>* settled) {
                if (settled) {
                    result_ = *settled;
                } else {
                    released_ = true;
                }
                handle.resume();
            });
    }
    T await_resume() {
        if (released_)
            throw std::logic_error("The provider was released while awaited");
        if (result_->hasError())
            std::rethrow_exception(result_->error());
        return *result_->value();
    }

private:
    std::weak_ptr<ElementBase> element_;
    std::optional<AsyncValue<T>> result_;
    bool released_ = false;
};

template <class T>
QCoro::Task<T> awaitSettled(std::weak_ptr<ElementBase> element) {
    co_return co_await SettledAwaiter<T>(std::move(element));
}

template <class N>
class NotifierElement final : public ValueElement<typename N::State> {
public:
    NotifierElement(ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key,
                    std::shared_ptr<const NotifierDefinition<N>> definition)
        : ValueElement<typename N::State>(owner, std::move(key)),
          definition_(std::move(definition)) {}

    N& notifier() {
        this->ensureFresh();
        if (!notifier_)
            this->get();  // the factory failed: rethrows its error
        return *notifier_;
    }

protected:
    void compute() override {
        try {
            if (!notifier_) {
                notifier_ = definition_->factory()();
                notifier_->element_ = this;
                notifier_->self_ = this->weak_from_this();
            }
            notifier_->building_ = true;
            // Through the base, whose protected build() this element may call.
            auto state = static_cast<Notifier<typename N::State>&>(*notifier_).build();
            notifier_->building_ = false;
            this->assign(std::move(state), /*onlyIfChanged=*/true);
        } catch (...) {
            if (notifier_)
                notifier_->building_ = false;
            this->assignError(std::current_exception());
        }
    }
    void onDisposed() override { notifier_.reset(); }

private:
    std::shared_ptr<const NotifierDefinition<N>> definition_;
    std::unique_ptr<N> notifier_;
};

template <class T>
std::shared_ptr<ElementBase> ProviderDefinition<T>::createElement(
    ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key) const {
    return std::make_shared<ProviderElement<T>>(
        owner, std::move(key),
        std::static_pointer_cast<const ProviderDefinition>(shared_from_this()));
}

template <class T>
std::shared_ptr<ElementBase> FutureDefinition<T>::createElement(
    ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key) const {
    return std::make_shared<FutureElement<T>>(
        owner, std::move(key),
        std::static_pointer_cast<const FutureDefinition>(shared_from_this()));
}

template <class N>
std::shared_ptr<ElementBase> NotifierDefinition<N>::createElement(
    ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key) const {
    return std::make_shared<NotifierElement<N>>(
        owner, std::move(key),
        std::static_pointer_cast<const NotifierDefinition>(shared_from_this()));
}

template <class P>
auto& typedElement(ElementBase& element) {
    return static_cast<ValueElement<typename P::Value>&>(element);
}

}  // namespace detail

template <class P>
typename P::Value Ref::watch(const P& provider) const {
    auto self = current("watch");
    auto& target = detail::typedElement<P>(self->owner().elementFor(provider.definition()));
    // Brought up to date before subscribing, so its recomputation now does not mark this
    // value, which is being computed from it, as changed.
    target.ensureFresh();
    self->addDependency(target, detail::kOnChange);
    return target.current();
}

template <class P>
typename P::Value Ref::read(const P& provider) const {
    auto self = alive("read");
    return self->owner().read(provider);
}

template <class N>
N& Ref::notifier(const NotifierProvider<N>& provider) const {
    auto self = alive("notifier");
    return self->owner().notifier(provider);
}

template <class T>
QCoro::Task<T> Ref::watchFuture(const FutureProvider<T>& provider) const {
    auto self = current("watchFuture");
    detail::ElementBase& target = self->owner().elementFor(provider.definition());
    target.ensureFresh();
    self->addDependency(target, detail::kOnRestart);
    return detail::awaitSettled<T>(target.weak_from_this());
}

template <class T>
std::optional<T> Ref::previousData() const {
    const auto self = current("previousData");
    const auto* future = dynamic_cast<const detail::FutureElement<T>*>(self.get());
    if (!future || !future->stored())
        return std::nullopt;
    return future->stored()->value();
}

template <class P>
void Ref::listen(const P& provider, ListenCallback<typename P::Value> onChange) const {
    auto self = current("listen");
    auto subscription = std::make_shared<ProviderSubscription<typename P::Value>>(
        self->owner().listen(provider, std::move(onChange)));
    self->addDisposer([subscription] { subscription->close(); });
}

template <class P>
typename P::Value ProviderContainer::read(const P& provider) {
    return detail::typedElement<P>(elementFor(provider.definition())).get();
}

template <class N>
N& ProviderContainer::notifier(const NotifierProvider<N>& provider) {
    return static_cast<detail::NotifierElement<N>&>(elementFor(provider.definition())).notifier();
}

template <class T>
QCoro::Task<T> ProviderContainer::future(const FutureProvider<T>& provider) {
    detail::ElementBase& element = elementFor(provider.definition());
    element.ensureFresh();
    return detail::awaitSettled<T>(element.weak_from_this());
}

template <class P>
ProviderSubscription<typename P::Value> ProviderContainer::listen(
    const P& provider, ListenCallback<typename P::Value> onChange,
    std::function<void(std::exception_ptr)> onError) {
    using V = typename P::Value;
    detail::ElementBase& element = elementFor(provider.definition());
    // Computed before subscribing: a listener hears changes, not the first value.
    element.ensureFresh();
    auto listener = std::make_unique<detail::Listener<V>>();
    listener->onValue = std::move(onChange);
    listener->onError = std::move(onError);
    detail::ListenerBase* added = element.addListener(std::move(listener));
    return ProviderSubscription<V>(element.weak_from_this(), added);
}

template <class P>
ProviderSubscription<typename P::Value> ProviderContainer::watch(const P& provider,
                                                                 std::function<void()> onChange) {
    auto shared = std::make_shared<std::function<void()>>(std::move(onChange));
    return listen(
        provider,
        [shared](const std::optional<typename P::Value>&, const typename P::Value&) {
            (*shared)();
        },
        [shared](std::exception_ptr) { (*shared)(); });
}

}  // namespace vellutara::kit
