#include "models/shared_records.h"

#include "kit/saturating.h"
#include "models/app_error.h"

namespace vellutara {
namespace {

constexpr qint64 kMillisecondsFrom = 100'000'000'000;

const Json& objectOf(const Json& value, const char* what) {
    if (!value.is_object())
        throw DataError(QStringLiteral("%1: not an object").arg(QLatin1String(what)));
    return value;
}

double requiredNumber(const Json& object, const char* key, const char* what) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number())
        throw DataError(QStringLiteral("%1: \"%2\" is not a number")
                            .arg(QLatin1String(what), QLatin1String(key)));
    return found->get<double>();
}

}  // namespace

QDateTime epochTime(qint64 epoch) {
    const qint64 ms = epoch >= kMillisecondsFrom ? epoch : kit::saturatingMul(epoch, 1000);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

AppNotification AppNotification::fromJson(const Json& object) {
    const Rec rec = Rec::of(objectOf(object, "notification"));
    const std::optional<qint64> id = jsonWhole(rec.raw("id"));
    if (!id)
        throw DataError(QStringLiteral("notification without \"id\""));
    AppNotification notification;
    notification.id = *id;
    notification.type = rec.s("type");
    notification.category = rec.s("category");
    if (rec.raw("payload").is_object())
        notification.payload = rec.raw("payload");
    notification.createdAt = epochTime(jsonWhole(rec.raw("created_at")).value_or(0));
    if (const std::optional<qint64> read = jsonWhole(rec.raw("read_at")))
        notification.readAt = epochTime(*read);
    return notification;
}

NotifTypeMeta NotifTypeMeta::fromJson(const QString& key, const Json& object) {
    const Rec rec = Rec::of(objectOf(object, "typeMeta"));
    return NotifTypeMeta{rec.s("label", key), rec.s("icon")};
}

ChatConversation ChatConversation::fromJson(const Json& object) {
    const Rec rec = Rec::of(objectOf(object, "conversation"));
    const char* idKey = rec.raw("_id").is_null() ? "id" : "_id";
    return ChatConversation{rec.s(idKey), rec.s("title")};
}

CustomModuleInstance CustomModuleInstance::fromJson(const Json& object) {
    const Rec rec = Rec::of(objectOf(object, "custom module"));
    const std::optional<qint64> id = jsonWhole(rec.raw("id"));
    if (!id)
        throw DataError(QStringLiteral("custom module without \"id\""));
    const char* labelKey = rec.raw("label").is_null() ? "module_name" : "label";
    return CustomModuleInstance{*id, rec.s(labelKey)};
}

SidebarNavPref SidebarNavPref::fromJson(const Json& object) {
    const Rec rec = Rec::of(objectOf(object, "sidebar preference"));
    const Json& visible = rec.raw("visible");
    return SidebarNavPref{rec.s("key"), rec.s("label"),
                          !(visible.is_boolean() && !visible.get<bool>()),
                          jsonWhole(rec.raw("order")).value_or(0)};
}

OpenapiCredito OpenapiCredito::fromJson(const Json& object) {
    const Rec rec = Rec::of(objectOf(object, "credito"));
    const Json& configurato = rec.raw("configurato");
    const Json& credito = rec.raw("credito");
    OpenapiCredito result;
    result.configurato = configurato.is_boolean() && configurato.get<bool>();
    if (credito.is_number())
        result.credito = credito.get<double>();
    else if (!credito.is_null())
        throw DataError(QStringLiteral("credito: \"credito\" is not a number"));
    if (!rec.raw("errore").is_null())
        result.errore = rec.s("errore");
    return result;
}

Usage Usage::fromJson(const Json& object) {
    const Json& usage = objectOf(object, "usage");
    return Usage{requiredNumber(usage, "used", "usage"), requiredNumber(usage, "total", "usage")};
}

}  // namespace vellutara
