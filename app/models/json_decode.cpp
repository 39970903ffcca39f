#include "models/json_decode.h"

#include "models/app_error.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vellutara {

namespace {

using Members = Json::object_t::Container;

// Up to this many members an object's duplicates are found by comparing every pair; past it,
// by sorting the members' places by key, so the work grows as n log n and no crafted set of
// keys can make it grow faster (as colliding keys would for a hash).
constexpr std::size_t kPairwiseMembers = 16;

// Builds the tree from the parser's events, without recursing. Members are appended to their
// object as they come: the ordered map's own insert looks for the key among all those before
// it, which makes an object of n keys cost n² comparisons. Duplicates are settled when the
// object closes, as the parser's own tree settles them: the key keeps the place where it first
// came, with the value that came last.
class TreeBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    bool null() { return put(Json()); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t&) { return put(Json(value)); }
    bool string(string_t& value) { return put(Json(std::move(value))); }
    bool binary(binary_t& value) { return put(Json(std::move(value))); }

    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }

    bool key(string_t& name) {
        Members& members = open_.back()->get_ref<Json::object_t&>();
        members.emplace_back(std::move(name), Json());
        return true;
    }

    bool end_object() {
        settleDuplicates(open_.back()->get_ref<Json::object_t&>());
        open_.pop_back();
        return true;
    }
    bool end_array() {
        open_.pop_back();
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        malformed_ = true;
        return false;
    }

    bool tooDeep() const { return tooDeep_; }
    bool malformed() const { return malformed_; }
    Json take() { return std::move(root_); }

private:
    // The value in its place: the root, the next element of the open list, or the value of
    // the member whose key came last.
    Json* place(Json&& value) {
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        Json& container = *open_.back();
        if (container.is_array()) {
            auto& elements = container.get_ref<Json::array_t&>();
            elements.push_back(std::move(value));
            return &elements.back();
        }
        Members& members = container.get_ref<Json::object_t&>();
        members.back().second = std::move(value);
        return &members.back().second;
    }

    bool put(Json&& value) {
        place(std::move(value));
        return true;
    }

    // The parser counts the lists and objects around the one that opens; past the bound the
    // parse stops at once.
    bool open(Json&& container) {
        if (open_.size() >= std::size_t(kMaxAnswerDepth)) {
            tooDeep_ = true;
            return false;
        }
        open_.push_back(place(std::move(container)));
        return true;
    }

    static void settleDuplicates(Json::object_t& object) {
        Members& members = object;
        const std::size_t count = members.size();
        if (count < 2)
            return;
        // For each member, the place of the first member of its key (itself when it is the
        // first); nothing is done when every key comes once.
        std::vector<std::uint32_t> firstOf;
        const auto noteDuplicate = [&](std::size_t first, std::size_t later) {
            if (firstOf.empty()) {
                firstOf.resize(count);
                for (std::size_t i = 0; i < count; ++i) firstOf[i] = std::uint32_t(i);
            }
            firstOf[later] = std::uint32_t(first);
        };
        if (count <= kPairwiseMembers) {
            for (std::size_t later = 1; later < count; ++later) {
                for (std::size_t first = 0; first < later; ++first) {
                    if (members[first].first == members[later].first) {
                        noteDuplicate(first, later);
                        break;
                    }
                }
            }
        } else {
            std::vector<std::uint32_t> byKey(count);
            for (std::size_t i = 0; i < count; ++i) byKey[i] = std::uint32_t(i);
            std::stable_sort(byKey.begin(), byKey.end(), [&](std::uint32_t a, std::uint32_t b) {
                return members[a].first < members[b].first;
            });
            // Equal keys lie together, each run in the members' order: its start is the
            // key's first member.
            std::size_t runStart = 0;
            for (std::size_t i = 1; i < count; ++i) {
                if (members[byKey[i]].first == members[byKey[runStart]].first)
                    noteDuplicate(byKey[runStart], byKey[i]);
                else
                    runStart = i;
            }
        }
        if (firstOf.empty())
            return;
        // The key's first place takes the last value; the later members go. The keys are
        // const, so the kept members are copied into a new list rather than shifted.
        for (std::size_t i = 0; i < count; ++i) {
            if (firstOf[i] != i)
                members[firstOf[i]].second = std::move(members[i].second);
        }
        Members kept;
        kept.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (firstOf[i] == i)
                kept.emplace_back(members[i].first, std::move(members[i].second));
        }
        members.swap(kept);
    }

    Json root_;
    std::vector<Json*> open_;
    bool tooDeep_ = false;
    bool malformed_ = false;
};

}  // namespace

Json decodeJson(QByteArrayView text) {
    TreeBuilder builder;
    Json::sax_parse(text.begin(), text.end(), &builder);
    if (builder.tooDeep())
        throw DataError(QStringLiteral("JSON annidato oltre %1 livelli").arg(kMaxAnswerDepth));
    if (builder.malformed())
        throw DataError(QStringLiteral("JSON non leggibile"));
    return builder.take();
}

std::optional<Json> tryDecodeJson(QByteArrayView text) {
    try {
        return decodeJson(text);
    } catch (const DataError&) {
        return std::nullopt;
    }
}

}  // namespace vellutara
