#pragma once

// The text side of the assistant's screen protocol: finding and checking the action blocks of
// an answer, and hiding the context block and the action blocks for display. Pure functions of
// UTF-8 text with no Qt, so they can be fuzzed on their own.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vellutara {

using Json = nlohmann::ordered_json;

namespace screen_protocol {

inline constexpr std::string_view kContextOpen = "<<<VELLUTARA_UI";
inline constexpr std::string_view kContextClose = "VELLUTARA_UI>>>";
inline constexpr std::string_view kActionFence = "```vellutara-ui";
inline constexpr std::string_view kFenceClose = "```";

// What is wrong with a block that is skipped whole.
enum class BlockError {
    None,
    // The opening fence has no closing three backticks after it (yet).
    Unterminated,
    // More than kMaxBlockBytes between the fences.
    TooLarge,
    // Lists and objects nested deeper than kMaxDepth, or an object with more than kMaxMembers.
    TooComplex,
    // The content is not JSON.
    NotJson,
    // The content is neither an action object nor a list of them.
    NotActions,
    // An element without a text "action", or a "ui." action whose operands have the wrong type.
    BadAction,
};

// Actions are a handful of small objects; these bounds only keep a runaway answer from costing
// much. Objects keep their keys in order, so a key is found by a linear search.
inline constexpr std::size_t kMaxBlockBytes = 256 * 1024;
inline constexpr int kMaxDepth = 64;
inline constexpr int kMaxMembers = 1000;

// One "```vellutara-ui" block of an answer.
struct ActionBlock {
    // Byte offsets into the answer: from the opening fence to just after the closing one (the
    // end of the answer for an unterminated block).
    std::size_t begin = 0;
    std::size_t end = 0;
    BlockError error = BlockError::None;
    // Only for BadAction: the position of the first bad element in the block's list.
    int badIndex = -1;
    // The action objects in order, each with a non-empty text "action"; empty unless the block
    // is well formed.
    std::vector<Json> actions;
};

// Every action block of `answer`, in order. A block runs from "```vellutara-ui" to the first
// three backticks after it; its content, with white space around it trimmed, is one action
// object or a list of them. A block with anything wrong in it carries its error and no
// action, so none of it is carried out. Only the last block can be Unterminated.
std::vector<ActionBlock> parseActionBlocks(std::string_view answer);

// The user's message without the context block, for display.
std::string stripContext(std::string_view message);

// The assistant's answer with each complete action block replaced by a short confirmation,
// cut before a block that has not closed yet (while the answer streams in).
std::string stripActions(std::string_view answer);

}  // namespace screen_protocol
}  // namespace vellutara
