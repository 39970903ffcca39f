/*
 * Keeps the list of route modules, which add themselves on construction and leave on destruction,
 * so all() never hands out a dead pointer.
 */
#include "route_module.h"

#include <algorithm>
#include <cstring>

namespace vellutara::service {

namespace {

// A function-local list, so modules of any file can register during static initialisation.
std::vector<const RouteModule*>& registry() {
    static std::vector<const RouteModule*> modules;
    return modules;
}

}  // namespace

RouteModule::RouteModule(const char* area, Install install) : area_(area), install_(install) {
    registry().push_back(this);
}

RouteModule::~RouteModule() {
    std::erase(registry(), this);
}

std::vector<const RouteModule*> RouteModule::all() {
    std::vector<const RouteModule*> modules = registry();
    // Sorts a copy, leaving the registry in registration order; modules with the same area text
    // keep that order between them.
    std::stable_sort(modules.begin(), modules.end(),
                     [](const RouteModule* a, const RouteModule* b) {
                         return std::strcmp(a->area(), b->area()) < 0;
                     });
    return modules;
}

}  // namespace vellutara::service
