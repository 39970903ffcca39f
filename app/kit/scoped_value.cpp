/*
 * Attaches typed values to widgets and lets the widgets below them look the nearest one up, much
 * like an inherited font. One registry, shared by all functions here, maps widget addresses to
 * their values and to the dependants watching each type. Providing or clearing a value tells just
 * those dependants whose nearest provider is the widget concerned. Entries are dropped through
 * each widget's `destroyed` signal, so an address that is reused does not bring back old data. A
 * snapshot copies what is visible from one widget so that it can be provided again on another.
 */
#include "kit/scoped_value.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace vellutara::kit {

namespace {

// The value is stored without its type, so `type` is the only record of what the pointer leads to.
struct Slot {
    int type;
    std::shared_ptr<const void> value;
};

struct Registry {
    std::unordered_map<std::string, int> typeIds;
    // A provider keeps its entry (possibly empty) until it is destroyed, so it is hooked once.
    std::unordered_map<const QWidget*, std::vector<Slot>> providers;
    // Per type, the dependants and what to do when their value changes (empty: repaint).
    std::unordered_map<int, std::unordered_map<const QWidget*, std::function<void()>>> watches;
    // Kept apart from `watches` because one dependant can watch several types but needs a single
    // `destroyed` connection.
    std::unordered_set<const QWidget*> hookedDependants;
};

Registry& registry() {
    static Registry instance;
    return instance;
}

// Lookups stay inside one window, like the inherited font and palette.
const QWidget* up(const QWidget* widget) {
    // The window itself is still searched, but the walk ends there, so a dialog does not see
    // values of its parent widget.
    return widget->isWindow() ? nullptr : widget->parentWidget();
}

const Slot* slotOf(const std::vector<Slot>& values, int type) {
    for (const Slot& slot : values) {
        if (slot.type == type)
            return &slot;
    }
    return nullptr;
}

// A widget that provides only other types, or whose entry is empty, is passed by.
const QWidget* nearestProvider(const QWidget* from, int type) {
    const auto& providers = registry().providers;
    for (const QWidget* widget = from; widget; widget = up(widget)) {
        const auto found = providers.find(widget);
        if (found != providers.end() && slotOf(found->second, type))
            return widget;
    }
    return nullptr;
}

using Notification = std::pair<QPointer<QWidget>, std::function<void()>>;

// The dependants whose nearest provider of `type` is `provider`.
std::vector<Notification> dependantsOf(const QWidget* provider, int type) {
    // The callbacks are copied out, so one that adds or removes watches while being notified does
    // not disturb the list being walked.
    std::vector<Notification> result;
    const auto watches = registry().watches.find(type);
    if (watches == registry().watches.end())
        return result;
    for (const auto& [dependant, onChange] : watches->second) {
        // The walk starts at the dependant itself, so a widget that provides a type it also
        // watches is its own nearest provider.
        if (nearestProvider(dependant, type) == provider) {
            result.emplace_back(const_cast<QWidget*>(dependant), onChange);
        }
    }
    return result;
}

void notify(const std::vector<Notification>& notifications) {
    for (const auto& [dependant, onChange] : notifications) {
        if (!dependant)
            continue;  // an earlier callback may have deleted it
        if (onChange) {
            onChange();
        } else {
            dependant->update();
        }
    }
}

}  // namespace

namespace scoped_detail {

int typeId(const char* typeName) {
    auto& ids = registry().typeIds;
    // Ids count up from 1 in order of first use, and the size is read before the insertion: the
    // first name gets 1, the second 2. The key is the text of the name, not its address.
    const auto [found, inserted] = ids.try_emplace(typeName, int(ids.size()) + 1);
    return found->second;
}

// The pointer is borrowed from the slot; replacing or clearing the value can end its life unless
// something else shares it.
const void* find(const QWidget* from, int type) {
    const auto& providers = registry().providers;
    if (providers.empty())
        return nullptr;
    for (const QWidget* widget = from; widget; widget = up(widget)) {
        const auto found = providers.find(widget);
        if (found == providers.end())
            continue;
        if (const Slot* slot = slotOf(found->second, type))
            return slot->value.get();
    }
    return nullptr;
}

// Looks at `provider` alone, without going up to its ancestors.
const void* own(const QWidget* provider, int type) {
    const auto& providers = registry().providers;
    const auto found = providers.find(provider);
    if (found == providers.end())
        return nullptr;
    const Slot* slot = slotOf(found->second, type);
    return slot ? slot->value.get() : nullptr;
}

void provide(QWidget* provider, int type, std::shared_ptr<const void> value) {
    auto& providers = registry().providers;
    auto [found, inserted] = providers.try_emplace(provider);
    if (inserted) {
        QObject::connect(provider, &QObject::destroyed,
                         [provider] { registry().providers.erase(provider); });
    }
    auto& values = found->second;
    const auto slot = std::find_if(values.begin(), values.end(),
                                   [type](const Slot& each) { return each.type == type; });
    // The old value is let go, not changed: snapshots that share it keep it as it was.
    if (slot != values.end()) {
        slot->value = std::move(value);
    } else {
        values.push_back({type, std::move(value)});
    }
    // Comes last because callbacks may change the registry, and after the value is stored, so
    // dependants that used a provider further up are found under this one. It runs even when the
    // new value equals the old.
    notify(dependantsOf(provider, type));
}

void clear(QWidget* provider, int type) {
    auto& providers = registry().providers;
    const auto found = providers.find(provider);
    if (found == providers.end() || !slotOf(found->second, type))
        return;
    // Gathered before the value is removed, since afterwards these dependants would resolve to a
    // provider further up or to none. They are told after the removal, so they read the new state.
    const auto notifications = dependantsOf(provider, type);
    std::erase_if(found->second, [type](const Slot& slot) { return slot.type == type; });
    notify(notifications);
}

void watch(QWidget* dependant, int type, std::function<void()> onChange) {
    auto& reg = registry();
    // Watching the same type again replaces the earlier callback.
    reg.watches[type][dependant] = std::move(onChange);
    if (reg.hookedDependants.insert(dependant).second) {
        QObject::connect(dependant, &QObject::destroyed, [dependant] {
            auto& r = registry();
            r.hookedDependants.erase(dependant);
            for (auto& [each, dependants] : r.watches) dependants.erase(dependant);
        });
    }
}

// Always throws, so it does not return to its caller.
void missing(const char* typeName) {
    throw std::logic_error(std::string("No scoped value of type ") + typeName +
                           " above this widget");
}

}  // namespace scoped_detail

ScopeSnapshot ScopeSnapshot::capture(const QWidget* from) {
    ScopeSnapshot snapshot;
    const auto& providers = registry().providers;
    for (const QWidget* widget = from; widget; widget = up(widget)) {
        const auto found = providers.find(widget);
        if (found == providers.end())
            continue;
        for (const Slot& slot : found->second) {
            // The walk goes upward, so the first value taken for a type is the nearest. If a child
            // provides type 1 and its parent types 1 and 2, the snapshot holds the child's 1 and
            // the parent's 2.
            const bool shadowed =
                std::any_of(snapshot.values_.begin(), snapshot.values_.end(),
                            [&slot](const auto& taken) { return taken.first == slot.type; });
            if (!shadowed)
                snapshot.values_.emplace_back(slot.type, slot.value);
        }
    }
    return snapshot;
}

void ScopeSnapshot::provideTo(QWidget* provider) const {
    // Each value notifies as it is provided, so a callback for the first can run before the later
    // ones are in place.
    for (const auto& [type, value] : values_) scoped_detail::provide(provider, type, value);
}

}  // namespace vellutara::kit
