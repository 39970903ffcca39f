#pragma once

// Values a widget provides to its subtree (the design tokens, other inherited data), found from
// any widget by walking its ancestors, and the snapshot an overlay entry keeps of its opener's.

#include <functional>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

class QWidget;

namespace vellutara::kit {

namespace scoped_detail {

// One small id per type, the same in every library that asks: lookups compare integers.
int typeId(const char* typeName);

template <class T>
int typeIdOf() {
    static const int id = typeId(typeid(T).name());
    return id;
}

const void* find(const QWidget* from, int type);
const void* own(const QWidget* provider, int type);
void provide(QWidget* provider, int type, std::shared_ptr<const void> value);
void clear(QWidget* provider, int type);
void watch(QWidget* dependant, int type, std::function<void()> onChange);
[[noreturn]] void missing(const char* typeName);

}  // namespace scoped_detail

// The values of type T provided in a widget tree. A widget's lookup sees its own value first,
// then its parent's, and so on up to the window.
template <class T>
class ScopedValue {
public:
    // Provides `value` to `provider` and its subtree, replacing what it provided before, and
    // tells the dependants that now read it. An equal value changes nothing.
    static void provide(QWidget* provider, T value) {
        const int type = scoped_detail::typeIdOf<T>();
        if constexpr (requires(const T& a) { a == a; }) {
            const auto* current = static_cast<const T*>(scoped_detail::own(provider, type));
            if (current && *current == value)
                return;
        }
        scoped_detail::provide(provider, type, std::make_shared<const T>(std::move(value)));
    }

    // Stops providing; the subtree sees the next provider above again.
    static void clear(QWidget* provider) {
        scoped_detail::clear(provider, scoped_detail::typeIdOf<T>());
    }

    // The nearest value, or null when no widget on the way up provides one. The pointer holds
    // until that provider's value changes: read it where it is used (a paint event), not later.
    static const T* find(const QWidget* from) {
        return static_cast<const T*>(scoped_detail::find(from, scoped_detail::typeIdOf<T>()));
    }

    // The nearest value; asking where none is provided is a programming error.
    static const T& of(const QWidget* from) {
        if (const T* value = find(from))
            return *value;
        scoped_detail::missing(typeid(T).name());
    }

    // Calls `onChange` (by default `dependant->update()`) whenever the value `dependant` reads
    // changes, for as long as `dependant` lives. Watching again replaces the callback.
    static void watch(QWidget* dependant, std::function<void()> onChange = {}) {
        scoped_detail::watch(dependant, scoped_detail::typeIdOf<T>(), std::move(onChange));
    }
};

// Every value a widget sees at one moment, of every type. Provided on another widget (an
// overlay entry), it gives that widget's subtree the same values, which stay as captured when
// the original providers change.
class ScopeSnapshot {
public:
    static ScopeSnapshot capture(const QWidget* from);
    void provideTo(QWidget* provider) const;
    bool isEmpty() const { return values_.empty(); }

private:
    std::vector<std::pair<int, std::shared_ptr<const void>>> values_;
};

}  // namespace vellutara::kit
