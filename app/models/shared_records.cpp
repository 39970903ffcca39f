/*
 * Reads the shared records out of the service's JSON and backs the notification list that the
 * pages pass around. Notification text goes first to a reader that takes one record at a time, and
 * is decoded into a tree when that reader gives up. Either way each element passes through
 * AppNotification::fromJson, and repeated texts are then shared. A DataError from one element
 * fails the whole list. NotificationList keeps the result behind a shared pointer, and a part of
 * it finds its elements through stored positions.
 */
#include "models/shared_records.h"

#include "kit/background_pool.h"
#include "kit/saturating.h"
#include "models/app_error.h"
#include "models/compact_rec.h"
#include "models/json_decode.h"

#include <QHash>

namespace vellutara {
namespace {

// As seconds this limit falls in the year 5138, as milliseconds in March 1973. So 1'700'000'000 is
// read as seconds and 1'700'000'000'000 as milliseconds, while a millisecond count from before
// that March would be taken for seconds.
constexpr qint64 kMillisecondsFrom = 100'000'000'000;

// Gives back the reference it was given, so the check can wrap an argument; the result lives no
// longer than `value`.
const Json& objectOf(const Json& value, const char* what) {
    if (!value.is_object())
        throw DataError(QStringLiteral("%1: not an object").arg(QLatin1String(what)));
    return value;
}

double requiredNumber(const Json& object, const char* key, const char* what) {
    const auto found = object.find(key);
    // A number written as text is refused too; whole numbers pass and are converted to double.
    if (found == object.end() || !found->is_number())
        throw DataError(QStringLiteral("%1: \"%2\" is not a number")
                            .arg(QLatin1String(what), QLatin1String(key)));
    return found->get<double>();
}

// A notification as the answer's text holds it, on the way to its AppNotification: the list
// is read into one block of these, never into a tree of the whole answer.
class NotificationRecord : public CompactRec {
public:
    // Each notification of the text to `visit` as it is read; false when the text is not of
    // the plain shape.
    template <class Visit>
    static bool eachUnder(QByteArrayView text, Visit&& visit) {
        return eachCompactUnder<NotificationRecord>(text, "notifications",
                                                    std::forward<Visit>(visit));
    }
};

// A list's types and categories come from a handful of values: one text of each for the whole
// list rather than one per notification.
void shareRepeatedTexts(std::vector<AppNotification>& notifications) {
    // One table serves both fields, so a category equal to some type shares its text as well.
    QHash<QString, QString> shared;
    const auto sharedText = [&shared](QString& text) {
        auto found = shared.constFind(text);
        if (found == shared.constEnd())
            found = shared.insert(text, text);
        // QString shares its data on assignment: this drops the notification's own copy and points
        // it at the first equal text met.
        text = *found;
    };
    for (AppNotification& notification : notifications) {
        sharedText(notification.type);
        sharedText(notification.category);
    }
}

}  // namespace

QDateTime epochTime(qint64 epoch) {
    // Only far negative seconds can reach the saturation: the largest value multiplied here,
    // 99'999'999'999, gives about 10^14, well within 64 bits.
    const qint64 ms = epoch >= kMillisecondsFrom ? epoch : kit::saturatingMul(epoch, 1000);
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
}

NotificationPayload::NotificationPayload(const Json& object) {
    // The text stays empty for `{}` as well, so such a payload equals a default one, since
    // equality compares the stored text.
    if (!object.is_object() || object.empty())
        return;
    text_ = QByteArray::fromStdString(object.dump());
    if (const auto mailId = object.find("mailId"); mailId != object.end() && !mailId->is_null())
        mailId_ = jsonText(*mailId);
}

Json NotificationPayload::json() const {
    // Empty text is not valid JSON, so the empty object is answered without decoding.
    if (text_.isEmpty())
        return Json::object();
    return decodeJson(text_);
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
    // Goes through NotificationPayload's converting constructor, so a null payload becomes the
    // empty object instead of an error.
    notification.payload = rec.raw("payload");
    // The two moments fall back differently: a missing creation time becomes the epoch, while a
    // missing "read_at" leaves readAt empty, which means unread.
    notification.createdAt = epochTime(jsonWhole(rec.raw("created_at")).value_or(0));
    if (const std::optional<qint64> read = jsonWhole(rec.raw("read_at")))
        notification.readAt = epochTime(*read);
    return notification;
}

std::vector<AppNotification> AppNotification::listOf(const QByteArray& text) {
    // An empty answer says nothing: the tree's reading tells so.
    if (text.isEmpty())
        return listOf(Json());
    // Each notification is made as its record is read: a block of every record beside the
    // notifications made from it held a hundred thousand twice.
    std::vector<AppNotification> notifications;
    // Only one record's tree exists at a time. The verdict comes after the visits, so whatever was
    // collected from a text that proves not plain is discarded and the tree's reading starts over.
    const bool plain = NotificationRecord::eachUnder(text, [&](const NotificationRecord& record) {
        notifications.push_back(fromJson(record.json()));
    });
    if (!plain)
        return listOf(decodeJson(text));
    // The count was not known beforehand, so growth may have left spare capacity; the tree's
    // reading reserves the exact size instead.
    notifications.shrink_to_fit();
    shareRepeatedTexts(notifications);
    return notifications;
}

std::vector<AppNotification> AppNotification::listOf(const Json& answer) {
    if (!answer.is_object())
        throw DataError(QStringLiteral("notifications: the answer is not an object"));
    const auto found = answer.find("notifications");
    std::vector<AppNotification> notifications;
    if (found == answer.end() || found->is_null())
        return notifications;
    if (!found->is_array())
        throw DataError(QStringLiteral("\"notifications\" is not a list"));
    notifications.reserve(found->size());
    // A null element is not skipped: fromJson throws for it.
    for (const Json& element : *found) notifications.push_back(fromJson(element));
    shareRepeatedTexts(notifications);
    return notifications;
}

NotificationList::NotificationList(std::vector<AppNotification> notifications)
    : all_(kit::sharedFreedAway(std::move(notifications))) {}

NotificationList::NotificationList(std::vector<AppNotification> notifications, AnswerPrint answer)
    : all_(kit::sharedFreedAway(std::move(notifications))), answer_(answer) {}

std::size_t NotificationList::size() const {
    // A part that matched nothing has a `picked_` that is empty but not null, and so counts 0; a
    // null `picked_` stands for the whole list.
    if (picked_)
        return picked_->size();
    return all_ ? all_->size() : 0;
}

const AppNotification& NotificationList::operator[](std::size_t index) const {
    // With `picked_` holding 2 and 5, index 1 gives element 5 of `all_`. The index is not checked
    // and must be below size(); a default list has no `all_` to read from.
    return (*all_)[picked_ ? (*picked_)[index] : index];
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
    // Only null moves on to "module_name"; an empty "label" is kept as it is.
    const char* labelKey = rec.raw("label").is_null() ? "module_name" : "label";
    return CustomModuleInstance{*id, rec.s(labelKey)};
}

SidebarNavPref SidebarNavPref::fromJson(const Json& object) {
    const Rec rec = Rec::of(objectOf(object, "sidebar preference"));
    const Json& visible = rec.raw("visible");
    // Anything but a JSON false leaves the entry shown, even the number 0 or the text "false".
    return SidebarNavPref{rec.s("key"), rec.s("label"),
                          !(visible.is_boolean() && !visible.get<bool>()),
                          jsonWhole(rec.raw("order")).value_or(0)};
}

OpenapiCredito OpenapiCredito::fromJson(const Json& object) {
    const Rec rec = Rec::of(objectOf(object, "credito"));
    const Json& configurato = rec.raw("configurato");
    const Json& credito = rec.raw("credito");
    OpenapiCredito result;
    // Here the default is the other way round: only a JSON true counts as configured.
    result.configurato = configurato.is_boolean() && configurato.get<bool>();
    // Null leaves the credit empty, which keeps an unknown credit apart from a credit of 0.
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
    // Braces evaluate left to right, so when both numbers are missing the error names "used".
    return Usage{requiredNumber(usage, "used", "usage"), requiredNumber(usage, "total", "usage")};
}

}  // namespace vellutara
