#include "core/screen_context.h"

#include "core/screen_protocol.h"
#include "core/ui_fields.h"

#include <utility>
#include <vector>

namespace vellutara {

namespace {

// Written as the assistant reads it: straight quotes and apostrophes.
constexpr char kIstruzioniCampi[] =
    "Puoi anche compilare qualunque campo visibile e premere i pulsanti non pericolosi "
    "dell'utente, senza che debba farlo lui: nella risposta aggiungi un blocco ```vellutara-ui "
    "con una o più azioni, es. [{\"action\":\"ui.set\",\"campo\":\"<id o etichetta>\","
    "\"valore\":\"...\"},{\"action\":\"ui.click\",\"pulsante\":\"<id o etichetta>\"}]. "
    "Per i menu a tendina \"valore\" è una delle opzioni elencate; per le caselle true/false; "
    "per le date AAAA-MM-GG. Non compilare password, non inviare, pagare o eliminare nulla: "
    "lo conferma l'utente. Poi scrivi UNA riga su cosa hai fatto.";

// Never destroyed: screens may unregister while the static objects go at exit.
std::vector<ScreenCtx>& stack() {
    static auto& instance = *new std::vector<ScreenCtx>;
    return instance;
}

QString utf8Text(const std::string& text) {
    return QString::fromStdString(text);
}

QString stateText(const ScreenCtx& ctx) {
    try {
        if (ctx.state)
            return utf8Text(ctx.state().dump());
    } catch (...) {
        // A screen's state that cannot be read or encoded says nothing rather than failing
        // the chat turn.
    }
    return QStringLiteral("{}");
}

std::optional<QString> snapshotText() {
    try {
        if (const auto snapshot = UiFields::snapshot())
            return utf8Text(snapshot->dump());
    } catch (...) {
    }
    return std::nullopt;
}

bool isUiAction(const Json& action) {
    return action.at("action").get_ref<const std::string&>().starts_with("ui.");
}

// The top context at the time of this action: an earlier action of the same answer may have
// opened or closed a screen. The handler is copied out, so a screen that closes itself in it
// does not take the running handler away with its registration.
std::optional<QString> applyOnTop(const Json& action) {
    const auto ctx = ScreenContext::top();
    if (!ctx || !ctx->apply)
        return std::nullopt;
    const auto handler = ctx->apply;
    return handler(action);
}

}  // namespace

void ScreenContext::registerContext(ScreenCtx ctx) {
    unregister(ctx.id);
    stack().push_back(std::move(ctx));
}

void ScreenContext::unregister(const QString& id) {
    // Moved out first: a context's handlers may own the last reference to something whose
    // destruction unregisters again.
    std::vector<ScreenCtx> removed;
    auto& contexts = stack();
    for (auto it = contexts.begin(); it != contexts.end();) {
        if (it->id == id) {
            removed.push_back(std::move(*it));
            it = contexts.erase(it);
        } else {
            ++it;
        }
    }
}

std::optional<ScreenCtx> ScreenContext::top() {
    const auto& contexts = stack();
    if (contexts.empty())
        return std::nullopt;
    return contexts.back();
}

QString ScreenContext::preamble() {
    const auto ctx = top();
    const auto controls = snapshotText();
    if (!ctx && !controls)
        return QString();
    QString block = QStringLiteral("<<<VELLUTARA_UI\n");
    if (ctx) {
        block += QStringLiteral("Schermata aperta ora dall'utente: ") + ctx->title +
                 QStringLiteral("\nStato attuale (JSON): ") + stateText(*ctx) + QLatin1Char('\n') +
                 ctx->instructions + QLatin1Char('\n');
    }
    if (controls) {
        block += QStringLiteral("Campi e pulsanti sullo schermo (JSON): ") + *controls +
                 QLatin1Char('\n') + QString::fromUtf8(kIstruzioniCampi) + QLatin1Char('\n');
    }
    block += QStringLiteral("VELLUTARA_UI>>>\n\n");
    return block;
}

QStringList ScreenContext::apply(const QString& answer) {
    QStringList reports;
    const std::string text = answer.toStdString();
    for (const auto& block : screen_protocol::parseActionBlocks(text)) {
        if (block.error != screen_protocol::BlockError::None)
            continue;
        try {
            for (const Json& action : block.actions) {
                const auto report =
                    isUiAction(action) ? UiFields::apply(action) : applyOnTop(action);
                if (report)
                    reports << *report;
            }
        } catch (...) {
            // What the block did so far stays done and reported; the rest of it is dropped.
        }
    }
    return reports;
}

QString ScreenContext::stripContext(const QString& message) {
    return utf8Text(screen_protocol::stripContext(message.toStdString()));
}

QString ScreenContext::stripActions(const QString& answer) {
    return utf8Text(screen_protocol::stripActions(answer.toStdString()));
}

ScreenCtxRegistration::ScreenCtxRegistration(ScreenCtx ctx) : id_(ctx.id) {
    ScreenContext::registerContext(std::move(ctx));
}

ScreenCtxRegistration::~ScreenCtxRegistration() {
    reset();
}

ScreenCtxRegistration::ScreenCtxRegistration(ScreenCtxRegistration&& other) noexcept
    : id_(std::exchange(other.id_, std::nullopt)) {}

ScreenCtxRegistration& ScreenCtxRegistration::operator=(ScreenCtxRegistration&& other) noexcept {
    if (this != &other) {
        reset();
        id_ = std::exchange(other.id_, std::nullopt);
    }
    return *this;
}

void ScreenCtxRegistration::reset() {
    if (const auto id = std::exchange(id_, std::nullopt))
        ScreenContext::unregister(*id);
}

}  // namespace vellutara
