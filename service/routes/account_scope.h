#pragma once

// Who a request of the signed-in shell speaks for: the user of its session and the company in
// use (the one chosen, else the user's first). Demo data kept per user or per company is
// looked up with them.

#include "service_context.h"

#include <optional>
#include <string>

namespace vellutara::service {

struct Caller {
    qint64 userId = 0;
    std::string userKey;  // the user id as an object key of the demo data
    std::string company;  // slug; empty when the user has no company
};

// The caller, or nothing after answering 401.
std::optional<Caller> callerOf(ServiceContext& context, const HttpRequest& request,
                               Responder& responder);

// The slug of the company the request's session speaks for; empty without a live session or
// a company. The service reads the store as that company's while it handles the request.
std::string companyOfRequest(ServiceContext& context, const HttpRequest& request);

// Whether the request's session is live, after answering 401 when it is not: for routes whose
// data is not kept per user or per company, so they need no Caller.
bool hasSession(ServiceContext& context, const HttpRequest& request, Responder& responder);

// A copy of the member `key` of the object `byKey`, or `fallback` when either is missing.
Json memberOr(const Json& byKey, const std::string& key, Json fallback);

// The caller's linked accounts of a connector ("microsoft365", "googleDrive").
Json accountsOf(ServiceContext& context, const char* provider, const Caller& caller);

// The id (as an object key) of the caller's account that the route's ":account" names, or
// nothing after answering 404.
std::optional<std::string> ownAccount(ServiceContext& context, const char* provider,
                                      const Caller& caller, const HttpRequest& request,
                                      Responder& responder);

}  // namespace vellutara::service
