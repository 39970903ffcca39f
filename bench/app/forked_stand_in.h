#pragma once

// A stand-in service in a process of its own, so a benchmark's resident memory is the App's
// alone. Call it first in main, before any thread exists: the process is forked, the stand-in
// is filled by `fill` and listens on a free port, and its address is read back (invalid when it
// could not start). The child ends with the benchmark. `fill` takes the stand-in's store, or
// the stand-in itself.

#include "stand_in_service.h"

#include <QCoreApplication>
#include <QUrl>

#include <csignal>
#include <type_traits>

#include <sys/prctl.h>
#include <unistd.h>

namespace vellutara::bench {

template <typename Fill>
QUrl forkStandIn(const char* processName, Fill fill) {
    int ends[2];
    if (::pipe(ends) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        int argc = 1;
        char* argv[] = {const_cast<char*>(processName), nullptr};
        QCoreApplication application(argc, argv);
        // As the suites run it: quiet, and answering their control requests.
        service::StandInOptions options;
        options.testControl = true;
        options.quiet = true;
        service::StandInService service(options);
        // A fill that sets the stand-in's rules is handed the whole service. The store is
        // asked first: a generic fill would be instantiated, and fail, for the service.
        if constexpr (std::is_invocable_v<Fill, service::Store&>)
            fill(service.store());
        else
            fill(service);
        const quint16 port = service.listen(0) ? quint16(service.baseUrl().port()) : 0;
        if (::write(ends[1], &port, sizeof port) != sizeof port || port == 0)
            ::_exit(1);
        ::close(ends[1]);
        ::_exit(application.exec());
    }
    ::close(ends[1]);
    quint16 port = 0;
    const bool read = child > 0 && ::read(ends[0], &port, sizeof port) == sizeof port;
    ::close(ends[0]);
    if (!read || port == 0)
        return {};
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

}  // namespace vellutara::bench
