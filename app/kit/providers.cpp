/*
 * Keeps a graph of lazily computed elements up to date and frees those nobody needs. A change
 * marks an element dirty and those downstream as possibly stale; dirty and unneeded elements go
 * into the root container's queues, and one posted flush recomputes the watched ones, then
 * releases the rest. Reads skip the queues and call ensureFresh() directly. A generation number,
 * raised at each invalidation, recomputation and release, tells a computation's Ref or late result
 * that its value is out of date. Queues and Refs hold weak pointers, so they don't keep an element
 * alive.
 */
#include "kit/providers.h"

#include <QDebug>
#include <QObject>

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_set>

namespace vellutara::kit {

namespace detail {

FamilyBase::~FamilyBase() = default;
DefinitionBase::~DefinitionBase() = default;
ListenerBase::~ListenerBase() = default;

// Must be called from inside a catch block: the bare throw raises the exception being handled
// again so that its type can be examined, and with none in flight it would end the program.
void reportCallbackError(const char* where) {
    try {
        throw;
    } catch (const std::exception& error) {
        qWarning("Exception escaped from %s: %s", where, error.what());
    } catch (...) {
        qWarning("Exception escaped from %s", where);
    }
}

ElementBase::ElementBase(ProviderContainer& owner, std::shared_ptr<const DefinitionBase> key)
    : owner_(&owner), key_(std::move(key)) {}

ElementBase::~ElementBase() = default;

void ElementBase::ensureFresh() {
    if (disposed_)
        throw std::logic_error("A released provider was used");
    // Set while compute() runs, so a cycle comes back here and throws instead of recursing: with A
    // watching B and B watching A, A's computation asks for B, whose computation asks for A.
    if (computing_)
        throw std::logic_error("A provider depends on itself");
    if (computed_ && !dirty_ && !maybeStale_)
        return;
    auto self = shared_from_this();
    if (computed_ && !dirty_) {
        // Only a dependency may have changed: bring those up to date, and recompute only when
        // one of them really gave a new value.
        maybeStale_ = false;
        const auto dependencies = dependencies_;
        for (ElementBase* dependency : dependencies) {
            dependency->ensureFresh();
            if (dirty_)
                break;
        }
        if (!dirty_)
            return;
    }
    recompute();
}

void ElementBase::recompute() {
    auto self = shared_from_this();
    ++generation_;
    runDisposers();
    keptAliveByRef_ = false;
    // The computation watches again what it still needs; what it no longer watches is
    // released on the next turn unless something else holds it.
    detachDependencies();
    dirty_ = false;
    maybeStale_ = false;
    if (computed_)
        markDependentsDirty(kOnRestart);
    computing_ = true;
    compute();
    computing_ = false;
    computed_ = true;
    // An element that was only read, with no watcher and no keep-alive, is queued for release
    // here, so its value stays cached until the queue is worked through.
    releaseIfUnneeded();
}

void ElementBase::invalidate() {
    if (disposed_)
        return;
    // Raised now rather than at the recomputation, so a result arriving in between fails the check
    // in FutureElement::complete() and is dropped.
    ++generation_;
    markDependentsDirty(kOnRestart);
    markDirty();
}

void ElementBase::discardStale() {
    runDisposers();
}

void ElementBase::dispose() {
    if (disposed_)
        return;
    auto self = shared_from_this();
    // Set before the disposers run, so that an invalidation or a release they trigger on this
    // element returns early.
    disposed_ = true;
    ++generation_;
    runDisposers();
    detachDependencies();
    for (const auto& [dependent, kinds] : dependents_) {
        // dependencies_ holds raw pointers, so the dependents must drop this one before it can be
        // destroyed.
        std::erase(dependent->dependencies_, this);
    }
    dependents_.clear();
    onDisposed();
}

void ElementBase::markDirty() {
    if (disposed_ || dirty_)
        return;
    dirty_ = true;
    // Dependents are only warned here: whether they recompute depends on the value this element
    // turns out to give. With C watching B and B watching A, a dirty A leaves B and C maybe stale,
    // and if B comes out equal C keeps its value.
    for (const auto& [dependent, kinds] : dependents_) dependent->markMaybeStale();
    owner_->queueDirty(*this);
}

void ElementBase::markMaybeStale() {
    if (maybeStale_ || dirty_)
        return;
    maybeStale_ = true;
    for (const auto& [dependent, kinds] : dependents_) dependent->markMaybeStale();
}

// A dependent is hit when its recorded reasons share a bit with `kind`: one that only used
// watchFuture() carries kOnRestart and is left alone by kOnChange.
void ElementBase::markDependentsDirty(unsigned kind) {
    if (dependents_.empty())
        return;
    std::vector<ElementBase*> affected;
    for (const auto& [dependent, kinds] : dependents_) {
        if (kinds & kind)
            affected.push_back(dependent);
    }
    for (ElementBase* dependent : affected) dependent->markDirty();
}

// Records the edge on both sides. Calling watch() and then watchFuture() on the same target leaves
// one entry with both bits and a single item in dependencies_, so detachDependencies() undoes it
// in one pass.
void ElementBase::addDependency(ElementBase& target, unsigned kinds) {
    if (&target == this)
        throw std::logic_error("A provider depends on itself");
    auto [entry, inserted] = target.dependents_.try_emplace(this, kinds);
    if (inserted) {
        dependencies_.push_back(&target);
    } else {
        entry->second |= kinds;
    }
}

void ElementBase::detachDependencies() {
    const auto dependencies = std::exchange(dependencies_, {});
    for (ElementBase* dependency : dependencies) {
        dependency->dependents_.erase(this);
        dependency->releaseIfUnneeded();
    }
}

void ElementBase::addDisposer(std::function<void()> disposer) {
    disposers_.push_back(std::move(disposer));
}

void ElementBase::runDisposers() {
    const auto disposers = std::exchange(disposers_, {});
    for (const auto& disposer : disposers) {
        try {
            disposer();
        } catch (...) {
            reportCallbackError("a provider's onDispose");
        }
    }
}

ListenerBase* ElementBase::addListener(std::unique_ptr<ListenerBase> listener) {
    ListenerBase* added = listener.get();
    listeners_.push_back(std::move(listener));
    ++liveListeners_;
    return added;
}

void ElementBase::removeListener(ListenerBase* listener) {
    // A released element keeps its listener records until it is destroyed, so a subscription
    // that outlives it never points at freed memory.
    if (disposed_ || !listener->live)
        return;
    listener->live = false;
    --liveListeners_;
    ++deadListeners_;
    compactListeners();
    releaseIfUnneeded();
}

// Dead records stay until they make up half the list: of 10, the first four removals erase
// nothing, and the fifth (5 * 2 = 10) erases all five at once. While a notification is under way
// nothing is erased, so the records it goes through stay valid.
void ElementBase::compactListeners() {
    // Erasing in batches keeps dropping many watchers one by one linear overall.
    if (notifying_ > 0 || deadListeners_ == 0 || size_t(deadListeners_) * 2 < listeners_.size()) {
        return;
    }
    std::erase_if(listeners_, [](const auto& listener) { return !listener->live; });
    deadListeners_ = 0;
}

// Only puts the element in the queue. flush() asks the same questions again, so a watcher that
// arrives before then saves it.
void ElementBase::releaseIfUnneeded() {
    if (!disposed_ && !needed() && !keptAlive())
        owner_->queueRelease(*this);
}

}  // namespace detail

// ---- Ref ---------------------------------------------------------------------------------

std::shared_ptr<detail::ElementBase> Ref::alive(const char* operation) const {
    auto element = element_.lock();
    if (!element || element->disposed()) {
        throw std::logic_error(std::string("Ref::") + operation +
                               "() after its provider was released");
    }
    return element;
}

// Stricter than alive(): the Ref must also belong to the current computation. watch(), listen()
// and keepAlive() go through here, while read(), notifier() and container() only need the element.
std::shared_ptr<detail::ElementBase> Ref::current(const char* operation) const {
    auto element = alive(operation);
    if (generation_ != 0 && generation_ != element->generation()) {
        throw std::logic_error(std::string("Ref::") + operation +
                               "() after the value it was given for was discarded");
    }
    return element;
}

bool Ref::mounted() const {
    auto element = element_.lock();
    return element && !element->disposed() &&
           (generation_ == 0 || generation_ == element->generation());
}

void Ref::onDispose(std::function<void()> disposer) const {
    if (!mounted()) {
        // With nothing left to tie it to, the disposer runs now, so a resource opened by a
        // computation that resumed too late is still let go.
        disposer();
        return;
    }
    element_.lock()->addDisposer(std::move(disposer));
}

void Ref::keepAlive() const {
    current("keepAlive")->keepAliveUntilDiscarded();
}

void Ref::invalidateSelf() const {
    // A stale computation's timer has nothing left to refresh.
    if (mounted())
        element_.lock()->invalidate();
}

ProviderContainer& Ref::container() const {
    return alive("container")->owner();
}

// ---- Subscriptions -----------------------------------------------------------------------

SubscriptionBase::SubscriptionBase(SubscriptionBase&& other) noexcept
    : element_(std::move(other.element_)), listener_(std::exchange(other.listener_, nullptr)) {}

SubscriptionBase& SubscriptionBase::operator=(SubscriptionBase&& other) noexcept {
    if (this != &other) {
        // The new subscription already exists at this point, so replacing one on the same provider
        // doesn't leave it without a live listener in between.
        close();
        element_ = std::move(other.element_);
        listener_ = std::exchange(other.listener_, nullptr);
    }
    return *this;
}

bool SubscriptionBase::active() const {
    auto element = element_.lock();
    return listener_ && element && !element->disposed();
}

void SubscriptionBase::close() {
    detail::ListenerBase* listener = std::exchange(listener_, nullptr);
    if (auto element = element_.lock(); element && listener)
        element->removeListener(listener);
    element_.reset();
}

std::shared_ptr<detail::ElementBase> SubscriptionBase::element(const char* operation) const {
    auto element = element_.lock();
    if (!listener_ || !element || element->disposed()) {
        throw std::logic_error(std::string("ProviderSubscription::") + operation +
                               "() on a closed subscription");
    }
    return element;
}

// ---- Container ---------------------------------------------------------------------------

struct ProviderContainer::Private {
    ProviderContainer* parent = nullptr;
    std::vector<ProviderContainer*> children;
    std::unordered_map<const void*, Override> overrides;
    // The raw key stays valid because each element owns its definition through key_.
    std::unordered_map<const detail::DefinitionBase*, std::shared_ptr<detail::ElementBase>>
        elements;
    bool closed = false;

    // The root's: one queue and one flush per turn for the whole tree of scopes.
    std::deque<std::weak_ptr<detail::ElementBase>> dirty;
    std::deque<std::weak_ptr<detail::ElementBase>> releases;
    QObject scheduler;
    bool flushPosted = false;

    const Override* overrideFor(const detail::DefinitionBase& definition) const {
        if (auto found = overrides.find(&definition); found != overrides.end()) {
            return &found->second;
        }
        if (definition.family()) {
            if (auto found = overrides.find(definition.family()); found != overrides.end()) {
                return &found->second;
            }
        }
        return nullptr;
    }

    void addOverrides(std::vector<Override> list) {
        for (auto& entry : list) {
            const void* target = entry.target();
            if (!overrides.emplace(target, std::move(entry)).second) {
                throw std::logic_error("A provider is overridden twice in one scope");
            }
        }
    }
};

ProviderContainer::ProviderContainer(std::vector<Override> overrides)
    : d(std::make_unique<Private>()) {
    d->addOverrides(std::move(overrides));
}

ProviderContainer::ProviderContainer(ProviderContainer& parent, std::vector<Override> overrides)
    : d(std::make_unique<Private>()) {
    // Done before the parent learns of this scope: a duplicate override throws here, and the
    // parent must not be left with a pointer to a container that was never built.
    d->addOverrides(std::move(overrides));
    d->parent = &parent;
    d->closed = parent.d->closed;
    parent.d->children.push_back(this);
}

ProviderContainer::~ProviderContainer() {
    close();
    if (d->parent)
        std::erase(d->parent->d->children, this);
}

void ProviderContainer::close() {
    if (d->closed)
        return;
    // Closed first, so the disposals below queue nothing and code they call cannot create new
    // elements here.
    d->closed = true;
    // Children first: their elements watch ours.
    for (ProviderContainer* child : std::exchange(d->children, {})) {
        child->close();
        child->d->parent = nullptr;
    }
    std::vector<std::shared_ptr<detail::ElementBase>> elements;
    elements.reserve(d->elements.size());
    for (const auto& entry : d->elements) elements.push_back(entry.second);
    for (const auto& element : elements) element->dispose();
    d->elements.clear();
    d->dirty.clear();
    d->releases.clear();
}

ProviderContainer* ProviderContainer::parent() const {
    return d->parent;
}

ProviderContainer& ProviderContainer::root() {
    ProviderContainer* scope = this;
    while (scope->d->parent) scope = scope->d->parent;
    return *scope;
}

// Climbs to the nearest scope that overrides the definition, or to the root. In a chain of root, S
// and T where S overrides it, a lookup from T or S ends at S and one from the root stays there.
ProviderContainer& ProviderContainer::ownerOf(const detail::DefinitionBase& definition) {
    ProviderContainer* scope = this;
    while (scope->d->parent && !scope->d->overrideFor(definition)) scope = scope->d->parent;
    return *scope;
}

detail::ElementBase& ProviderContainer::elementFor(
    const std::shared_ptr<const detail::DefinitionBase>& key) {
    ProviderContainer& owner = ownerOf(*key);
    if (owner.d->closed)
        throw std::logic_error("A provider was used after its scope closed");
    if (auto found = owner.d->elements.find(key.get()); found != owner.d->elements.end()) {
        return *found->second;
    }
    std::shared_ptr<const detail::DefinitionBase> definition = key;
    if (const Override* replaced = owner.d->overrideFor(*key)) {
        definition = replaced->replacementFor(*key);
    }
    auto element = definition->createElement(owner, key);
    // Stored under the original key even when an override supplied the computation, so
    // invalidating by the original definition finds it. Nothing is computed yet.
    owner.d->elements.emplace(key.get(), element);
    return *element;
}

void ProviderContainer::invalidateDefinition(const detail::DefinitionBase& definition) {
    ProviderContainer& owner = ownerOf(definition);
    if (auto found = owner.d->elements.find(&definition); found != owner.d->elements.end()) {
        found->second->invalidate();
    }
}

void ProviderContainer::refreshDefinition(const detail::DefinitionBase& definition) {
    ProviderContainer& owner = ownerOf(definition);
    if (auto found = owner.d->elements.find(&definition); found != owner.d->elements.end()) {
        if (!found->second->awaitingAnswer())
            found->second->invalidate();
    }
}

void ProviderContainer::invalidateTagged(const QString& tag) {
    std::vector<std::shared_ptr<detail::ElementBase>> tagged;
    for (const auto& entry : d->elements) {
        if (entry.second->key().options().tags.contains(tag))
            tagged.push_back(entry.second);
    }
    for (const auto& element : tagged) element->invalidate();
    for (ProviderContainer* child : d->children) child->invalidateTagged(tag);
}

void ProviderContainer::resetTagged(const QString& tag) {
    // Collected first because forgetData() notifies watchers, and a watcher that reads a new
    // provider would add to the map during the loop.
    std::vector<std::shared_ptr<detail::ElementBase>> tagged;
    for (const auto& entry : d->elements) {
        if (entry.second->key().options().tags.contains(tag))
            tagged.push_back(entry.second);
    }
    // Invalidated first, so a computation still running cannot bring the old data back.
    for (const auto& element : tagged) {
        element->invalidate();
        element->forgetData();
    }
    for (ProviderContainer* child : d->children) child->resetTagged(tag);
}

void ProviderContainer::queueDirty(detail::ElementBase& element) {
    ProviderContainer& top = root();
    if (d->closed || top.d->closed)
        return;
    top.d->dirty.push_back(element.weak_from_this());
    top.postFlush();
}

void ProviderContainer::queueRelease(detail::ElementBase& element) {
    ProviderContainer& top = root();
    if (d->closed || top.d->closed)
        return;
    top.d->releases.push_back(element.weak_from_this());
    top.postFlush();
}

void ProviderContainer::postFlush() {
    if (d->flushPosted)
        return;
    d->flushPosted = true;
    // The scheduler dies with the container, and the posted call with it.
    QMetaObject::invokeMethod(
        &d->scheduler, [this] { flush(); }, Qt::QueuedConnection);
}

void ProviderContainer::flush() {
    d->flushPosted = false;
    // Each element recomputes at most once per turn; one invalidated again meanwhile waits for
    // the next turn, so a provider that invalidates itself cannot spin the loop here.
    std::unordered_set<detail::ElementBase*> recomputed;
    std::vector<std::weak_ptr<detail::ElementBase>> deferred;
    while (!d->closed && (!d->dirty.empty() || !d->releases.empty())) {
        if (!d->dirty.empty()) {
            auto element = d->dirty.front().lock();
            d->dirty.pop_front();
            if (!element || element->disposed() || !element->dirty())
                continue;
            if (!element->needed()) {
                element->discardStale();
            } else if (!recomputed.insert(element.get()).second) {
                // A provider that calls invalidateSelf() while computing gets here: recomputed
                // once, queued again, found in the set and left for the next turn.
                deferred.push_back(element);
            } else {
                try {
                    element->ensureFresh();
                } catch (...) {
                    detail::reportCallbackError("a provider recomputation");
                }
            }
            // Dirty elements go before any release, because a recomputation may watch again a
            // provider that is waiting to be released.
            continue;
        }
        auto element = d->releases.front().lock();
        d->releases.pop_front();
        if (!element || element->disposed() || element->needed() || element->keptAlive()) {
            continue;
        }
        // Goes to the element's own scope, whose map holds it. Disposing it may queue its
        // dependencies, so when C watches B and B watches A, dropping C can let all three go in
        // this one loop.
        element->owner().release(*element);
    }
    if (d->closed || deferred.empty())
        return;
    for (auto& element : deferred) d->dirty.push_back(std::move(element));
    postFlush();
}

void ProviderContainer::release(detail::ElementBase& element) {
    // Keeps the element, and with it the key passed to erase(), alive until the map entry is gone.
    auto keep = element.shared_from_this();
    element.dispose();
    d->elements.erase(&element.key());
}

}  // namespace vellutara::kit
