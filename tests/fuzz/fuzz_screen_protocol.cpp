// Fuzzes the text side of the assistant's screen protocol: whatever an assistant writes, the
// parser and the two display filters neither crash nor break their promises. A broken promise
// aborts, so libFuzzer keeps the input.

#include "core/screen_protocol.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

namespace protocol = vellutara::screen_protocol;

void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// Each block is a half-open byte range of the answer, from the fence's first byte to one past the
// closing backticks, or to the answer's end when unclosed.
void checkBlocks(std::string_view answer) {
    const auto blocks = protocol::parseActionBlocks(answer);
    std::size_t previousEnd = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const auto& block = blocks[i];
        // Comes before the substr calls, which throw when begin lies past the answer. After a
        // block from 0 to 40 the next may begin at 40, but not at 39.
        require(
            block.begin >= previousEnd && block.begin < block.end && block.end <= answer.size(),
            "blocks lie in order inside the answer");
        require(answer.substr(block.begin).starts_with(protocol::kActionFence),
                "a block starts at its fence");
        previousEnd = block.end;
        if (block.error == protocol::BlockError::Unterminated) {
            require(i + 1 == blocks.size() && block.end == answer.size(),
                    "only the last block runs to the end unclosed");
            require(
                answer.find(protocol::kFenceClose, block.begin + protocol::kActionFence.size()) ==
                    std::string_view::npos,
                "an unclosed block has no backticks after its fence");
        } else {
            require(answer.substr(0, block.end).ends_with(protocol::kFenceClose),
                    "a complete block ends with its closing backticks");
        }
        if (block.error != protocol::BlockError::None) {
            require(block.actions.empty(), "a malformed block carries no action");
            // Comparing the two truth values checks both ways: BadAction needs an index of 0 or
            // more, another error a negative one.
            require((block.error == protocol::BlockError::BadAction) == (block.badIndex >= 0),
                    "only a bad action has an index");
            continue;
        }
        for (const auto& action : block.actions) {
            require(action.is_object(), "an action is an object");
            const auto name = action.find("action");
            // The order matters: the iterator is read only once it is known not to be end(), and
            // get_ref throws on a value that is no string.
            require(name != action.end() && name->is_string() &&
                        !name->get_ref<const std::string&>().empty(),
                    "an action has a name");
            // What the handlers receive can be written out again and reads back the same.
            const std::string text = action.dump();
            // dump() throws on a string that is not UTF-8; nothing catches it here, so that stops
            // the run as well.
            require(vellutara::Json::parse(text) == action, "an action survives a round trip");
        }
    }
}

void checkFilters(std::string_view text) {
    const std::string shown = protocol::stripActions(text);
    // Taking out a block joins the text on its two sides, which could form a new fence, so the
    // result itself is searched.
    require(shown.find(protocol::kActionFence) == std::string::npos,
            "no action fence is left for display");
    // With the opening mark present only the length is checked; without it the text must come back
    // byte for byte.
    const std::string message = protocol::stripContext(text);
    require(message.size() <= text.size(), "hiding the context block only takes away");
    if (text.find(protocol::kContextOpen) == std::string_view::npos)
        require(message == text, "a message without a context block is shown as written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    checkBlocks(text);
    checkFilters(text);
    return 0;
}
