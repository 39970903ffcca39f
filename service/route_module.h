#pragma once

// Self-registration of route files: each service/routes/<area>.cpp defines one static
// RouteModule, and every StandInService installs all of them, so adding an area touches no
// shared file.
//
//     namespace {
//     const RouteModule kRoutes("clienti", [](ServiceContext& context) {
//         context.router.get("/api/clienti", ...);
//     });
//     }

#include "service_context.h"
#include "service_export.h"

#include <vector>

namespace vellutara::service {

class VELLUTARA_SERVICE_EXPORT RouteModule {
public:
    using Install = void (*)(ServiceContext& context);

    RouteModule(const char* area, Install install);
    ~RouteModule();
    RouteModule(const RouteModule&) = delete;
    RouteModule& operator=(const RouteModule&) = delete;

    const char* area() const { return area_; }
    void install(ServiceContext& context) const { install_(context); }

    // Every registered module, ordered by area so the routes come out the same on every run.
    static std::vector<const RouteModule*> all();

private:
    const char* area_;
    Install install_;
};

}  // namespace vellutara::service
