#include "core/screen_protocol.h"

#include <utility>

namespace vellutara::screen_protocol {

namespace {

constexpr std::string_view kApplied = "\n\n✓ Applicato nella schermata aperta.\n";
constexpr std::string_view kCutEllipsis = "…";

// White space as the assistant's own tools trim it: ASCII and the Unicode spaces, the byte
// order mark included, so a stray no-break space around a block does not spoil its JSON.
bool isSpace(char32_t c) {
    return c == 0x20 || (c >= 0x09 && c <= 0x0d) || c == 0x85 || c == 0xa0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f ||
           c == 0x205f || c == 0x3000 || c == 0xfeff;
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xc0) == 0x80;
}

// The length in bytes of the white space character that starts at `at`, or 0. Every such
// character takes at most three bytes; overlong and broken sequences are not white space.
std::size_t spaceAt(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead < 0x80)
        return isSpace(lead) ? 1 : 0;
    std::size_t length = 0;
    char32_t code = 0;
    char32_t least = 0;
    if ((lead & 0xe0) == 0xc0) {
        length = 2;
        code = lead & 0x1f;
        least = 0x80;
    } else if ((lead & 0xf0) == 0xe0) {
        length = 3;
        code = lead & 0x0f;
        least = 0x800;
    } else {
        return 0;
    }
    if (text.size() - at < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        const auto byte = static_cast<unsigned char>(text[at + i]);
        if (!isContinuation(byte))
            return 0;
        code = (code << 6) | (byte & 0x3f);
    }
    return code >= least && isSpace(code) ? length : 0;
}

std::string_view trimmedStart(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t length = spaceAt(text, begin);
        if (length == 0)
            break;
        begin += length;
    }
    return text.substr(begin);
}

std::string_view trimmed(std::string_view text) {
    text = trimmedStart(text);
    std::size_t end = text.size();
    while (end > 0) {
        std::size_t length = 0;
        for (std::size_t candidate = 1; candidate <= 3 && candidate <= end; ++candidate) {
            if (spaceAt(text, end - candidate) == candidate) {
                length = candidate;
                break;
            }
        }
        if (length == 0)
            break;
        end -= length;
    }
    return text.substr(0, end);
}

// Where one block lies in the answer: its content runs from `contentBegin` to `close`, the
// position of the closing backticks (npos while it has not closed).
struct Fences {
    std::size_t begin;
    std::size_t contentBegin;
    std::size_t close;
};

template <class Visit>
void forEachFence(std::string_view answer, Visit&& visit) {
    std::size_t from = 0;
    while (from < answer.size()) {
        const std::size_t begin = answer.find(kActionFence, from);
        if (begin == std::string_view::npos)
            return;
        const std::size_t contentBegin = begin + kActionFence.size();
        const std::size_t close = answer.find(kFenceClose, contentBegin);
        visit(Fences{begin, contentBegin, close});
        if (close == std::string_view::npos)
            return;
        from = close + kFenceClose.size();
    }
}

// Bounds the work the JSON parser would do before it starts: nesting, and members of one
// object (an ordered object finds each new key by a linear search). Brackets inside strings
// do not count; brackets that do not pair up are left for the parser to refuse.
BlockError measure(std::string_view json) {
    struct Open {
        bool object;
        int members;
    };
    std::vector<Open> open;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (open.size() >= std::size_t(kMaxDepth))
                    return BlockError::TooComplex;
                open.push_back({c == '{', 1});
                break;
            case ']':
            case '}':
                if (!open.empty())
                    open.pop_back();
                break;
            case ',':
                if (!open.empty() && open.back().object && ++open.back().members > kMaxMembers)
                    return BlockError::TooComplex;
                break;
            default:
                break;
        }
    }
    return BlockError::None;
}

// An id (number) or a label (text).
bool isReference(const Json& value) {
    return value.is_string() || value.is_number();
}

// The controls' actions take text: a value is text, a number, a truth value or null.
bool isScalar(const Json& value) {
    return value.is_string() || value.is_number() || value.is_boolean() || value.is_null();
}

bool isWellFormed(const Json& action) {
    if (!action.is_object())
        return false;
    const auto name = action.find("action");
    if (name == action.end() || !name->is_string())
        return false;
    const std::string& operation = name->get_ref<const std::string&>();
    if (operation.empty())
        return false;
    if (operation == "ui.set") {
        const auto campo = action.find("campo");
        const auto valore = action.find("valore");
        return campo != action.end() && isReference(*campo) &&
               (valore == action.end() || isScalar(*valore));
    }
    if (operation == "ui.click") {
        const auto pulsante = action.find("pulsante");
        return pulsante != action.end() && isReference(*pulsante);
    }
    // The screen's own actions take whatever operands its instructions describe.
    return true;
}

void check(ActionBlock& block, std::string_view content) {
    content = trimmed(content);
    if (content.size() > kMaxBlockBytes) {
        block.error = BlockError::TooLarge;
        return;
    }
    if (const BlockError error = measure(content); error != BlockError::None) {
        block.error = error;
        return;
    }
    Json parsed = Json::parse(content.begin(), content.end(), nullptr, false);
    if (parsed.is_discarded()) {
        block.error = BlockError::NotJson;
        return;
    }
    std::vector<Json> actions;
    if (parsed.is_object()) {
        actions.push_back(std::move(parsed));
    } else if (parsed.is_array()) {
        actions.reserve(parsed.size());
        for (Json& element : parsed) actions.push_back(std::move(element));
    } else {
        block.error = BlockError::NotActions;
        return;
    }
    for (std::size_t i = 0; i < actions.size(); ++i) {
        if (!isWellFormed(actions[i])) {
            block.error = BlockError::BadAction;
            block.badIndex = int(i);
            return;
        }
    }
    block.actions = std::move(actions);
}

}  // namespace

std::vector<ActionBlock> parseActionBlocks(std::string_view answer) {
    std::vector<ActionBlock> blocks;
    forEachFence(answer, [&](const Fences& fences) {
        ActionBlock& block = blocks.emplace_back();
        block.begin = fences.begin;
        if (fences.close == std::string_view::npos) {
            block.end = answer.size();
            block.error = BlockError::Unterminated;
            return;
        }
        block.end = fences.close + kFenceClose.size();
        check(block, answer.substr(fences.contentBegin, fences.close - fences.contentBegin));
    });
    return blocks;
}

std::string stripContext(std::string_view message) {
    const std::size_t open = message.find(kContextOpen);
    if (open == std::string_view::npos)
        return std::string(message);
    const std::size_t close = message.find(kContextClose, open + kContextOpen.size());
    if (close == std::string_view::npos)
        return std::string(message.substr(0, open));
    std::string joined(message.substr(0, open));
    joined += message.substr(close + kContextClose.size());
    return std::string(trimmedStart(joined));
}

std::string stripActions(std::string_view answer) {
    std::string shown;
    std::size_t from = 0;
    forEachFence(answer, [&](const Fences& fences) {
        if (fences.close == std::string_view::npos)
            return;
        shown += answer.substr(from, fences.begin - from);
        shown += kApplied;
        from = fences.close + kFenceClose.size();
    });
    shown += answer.substr(from);
    if (const std::size_t open = shown.find(kActionFence); open != std::string::npos) {
        shown.resize(open);
        shown += kCutEllipsis;
    }
    return shown;
}

}  // namespace vellutara::screen_protocol
