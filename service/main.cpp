// vellutara-service: the stand-in service as a program, for running the app locally.

#include "stand_in_service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>

namespace {

using vellutara::service::Json;
using vellutara::service::StandInOptions;
using vellutara::service::StandInService;
using vellutara::service::StoreError;

constexpr quint16 kDefaultPort = 8787;

// Carries a signal from the handler, which writes to [1], into the event loop, which watches [0].
// It is global because a signal handler gets no context pointer.
int signalPipe[2] = {-1, -1};

// Restricted to write(), which is async-signal-safe; Qt calls are not and must stay out of here.
// The result is dropped because the handler could do nothing about a failure.
void onTerminationSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM become a quit of the event loop, so the store is saved on the way out.
bool quitOnTerminationSignals(QCoreApplication& app) {
    // The sockets must exist before the handlers are installed below, or an early signal would
    // write to descriptor -1.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [notifier] {
        // One byte is enough to quit. With the notifier off, further signals only leave bytes
        // unread while the program ends.
        notifier->setEnabled(false);
        char byte = 0;
        [[maybe_unused]] const ssize_t read = ::read(signalPipe[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    // Restartable system calls interrupted by a signal resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    // Both handlers must be in place; if the first call fails, the second is not made and the
    // caller gets false.
    return ::sigaction(SIGINT, &action, nullptr) == 0 &&
           ::sigaction(SIGTERM, &action, nullptr) == 0;
}

void printError(const QString& message) {
    std::fprintf(stderr, "vellutara-service: %s\n", qUtf8Printable(message));
}

// The developer needs a way in: the demo user is demo data of the stand-in, shown on purpose.
void printDemoAccess(StandInService& service) {
    const Json& auth = std::as_const(service.store()).area(QStringLiteral("auth"));
    // find() gives end() for a missing key and for a value that is no object, so the next check
    // covers both. That check also rules out an empty array, on which front() would be undefined.
    const auto users = auth.find("users");
    if (users == auth.end() || !users->is_array() || users->empty())
        return;
    const Json& user = users->front();
    // value() throws on anything but an object; on an object it gives the empty default for a
    // missing member.
    if (!user.is_object())
        return;
    std::printf("Accesso demo: %s / %s\n", user.value("email", std::string()).c_str(),
                user.value("password", std::string()).c_str());
}

}  // namespace

// Brings the program up in steps, each of which ends it with 1 and a message on stderr if it
// fails: port check, service, listening, signal handling. Only then does it announce itself and
// enter the event loop.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vellutara-service"));
    // A pattern set in the environment is left alone; the default applies when the variable is
    // unset or empty.
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN")) {
        qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{message}"));
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in for the Vellutara service"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0: a free one)."),
                                        QStringLiteral("N"), QString::number(kDefaultPort));
    const QCommandLineOption dataOption(
        QStringLiteral("data"), QStringLiteral("Folder of <area>.json files instead of the demo."),
        QStringLiteral("DIR"));
    const QCommandLineOption saveOption(QStringLiteral("save"),
                                        QStringLiteral("File keeping the data across runs."),
                                        QStringLiteral("FILE"));
    const QCommandLineOption controlOption(
        QStringLiteral("enable-test-control"),
        QStringLiteral("Serve the test-only control path /__test/."));
    const QCommandLineOption quietOption(QStringLiteral("quiet"),
                                         QStringLiteral("No request log."));
    parser.addOptions({portOption, dataOption, saveOption, controlOption, quietOption});
    // Ends the program itself on --help or an unknown option, so the code below sees only known
    // options.
    parser.process(app);

    bool portIsNumber = false;
    const uint port = parser.value(portOption).toUInt(&portIsNumber);
    // The range is checked before the cast to quint16 further down, which would turn 65536 into 0
    // and so pick a free port. Negative numbers and other text already fail in toUInt().
    if (!portIsNumber || port > 65535) {
        printError(QStringLiteral("--port takes a number from 0 to 65535"));
        return 1;
    }

    StandInOptions options;
    options.dataFolder = parser.value(dataOption);
    options.saveFile = parser.value(saveOption);
    options.testControl = parser.isSet(controlOption);
    options.quiet = parser.isSet(quietOption);

    // Declared outside the try block so that it lives on through the event loop. Only a StoreError
    // is turned into a message here.
    std::unique_ptr<StandInService> service;
    try {
        service = std::make_unique<StandInService>(options);
    } catch (const StoreError& error) {
        printError(QString::fromStdString(error.what()));
        return 1;
    }
    if (!service->listen(static_cast<quint16>(port))) {
        printError(QStringLiteral("cannot listen on 127.0.0.1:%1: %2")
                       .arg(port)
                       .arg(service->errorString()));
        return 1;
    }
    // Until this succeeds, SIGINT and SIGTERM keep their default effect and end the process
    // without running destructors.
    if (!quitOnTerminationSignals(app)) {
        printError(QStringLiteral("cannot catch termination signals"));
        return 1;
    }

    std::printf("vellutara-service listening on %s\n",
                qUtf8Printable(service->baseUrl().toString()));
    // Stdout is usually block-buffered when it goes to a pipe or file, so a program waiting for
    // this line would otherwise not see it while the loop runs.
    std::fflush(stdout);
    printDemoAccess(*service);
    std::fflush(stdout);

    const int status = QCoreApplication::exec();
    // Destroys the service after the loop has ended but while the application object still exists.
    service.reset();
    return status;
}
