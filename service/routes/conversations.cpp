// The assistant's conversations of the signed-in user, from demo/conversations.json, newest
// first, twenty to a page ("p" counts pages from 0), in the shape the chat service answers:
// {"json": {"conversations": [...]}}.

#include "account_scope.h"
#include "route_module.h"

#include <algorithm>

namespace vellutara::service {

namespace {

// Lists the caller's conversations one page at a time. The handler copies the list stored under
// the user's key, sorts the copy by "updated_at" and cuts out the requested page, leaving the
// stored order alone. The client reads "hasMore" to learn whether to ask for the next page.
constexpr int kPageSize = 20;

const RouteModule kConversationsRoutes("conversations", [](ServiceContext& context) {
    context.router.get("/api/v2/conversations", [&context](const HttpRequest& request,
                                                           Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        const Json byUser = context.store.area(QStringLiteral("conversations"))
                                .value("conversations", Json::object());
        const Json own = memberOr(byUser, caller->userKey, Json::array());
        std::vector<Json> all(own.begin(), own.end());
        // Entries with equal times keep their stored order, so they do not swap places between
        // pages. A missing time counts as 0 and sorts after later ones.
        std::stable_sort(all.begin(), all.end(), [](const Json& a, const Json& b) {
            return a.value("updated_at", qint64(0)) > b.value("updated_at", qint64(0));
        });
        // A negative or unreadable page number becomes page 0.
        const int page =
            std::max(0, request.query(QStringLiteral("p")).value_or(QStringLiteral("0")).toInt());
        // Both ends are capped at the list size, so a page past the end is empty instead of out of
        // range. With 45 conversations, page 2 covers 40 to 45 and "hasMore" is false; page 5
        // starts at 45 and holds nothing.
        const auto from = std::min<size_t>(all.size(), size_t(page) * kPageSize);
        const auto to = std::min<size_t>(all.size(), from + kPageSize);
        const Json conversations(std::vector<Json>(all.begin() + from, all.begin() + to));
        responder.json(
            200, Json{{"json", {{"conversations", conversations}, {"hasMore", to < all.size()}}}});
    });
});

}  // namespace

}  // namespace vellutara::service
