// The user's companies and the team of the companies the user owns, over the accounts of
// demo/auth.json: the list with the caller's role in each, a new company (the caller becomes
// its owner, optionally with the custom modules of one of the caller's companies switched on),
// the edit of a company by its owner, and the users of the owned companies with their roles
// and their view of the active company's custom modules. Changes stay in the store for the run.

#include "account_scope.h"
#include "route_module.h"

#include <QRegularExpression>

#include <algorithm>

namespace vellutara::service {

namespace {

const QString kAuthArea = QStringLiteral("auth");
const QString kModules = QStringLiteral("custom_modules");
const QString kTeam = QStringLiteral("team");

// The roles a membership can be given. The ownership checks compare with "owner" as a literal of
// their own, so that name must stay the same in both places.
const QStringList kRoles{QStringLiteral("owner"), QStringLiteral("operatore"),
                         QStringLiteral("sola_lettura"), QStringLiteral("contabile")};

constexpr int kMinPassword = 8;

// Gives the array under the key as a reference into the stored object, replacing an absent or
// differently typed value with an empty array. Appending through the reference changes the store,
// with no write back.
Json& list(Json& object, const char* key) {
    Json& value = object[key];
    if (!value.is_array())
        value = Json::array();
    return value;
}

// Scans in order and returns the first match, or null. The pointer leads into the array itself, so
// it allows edits in place but must not be used after that array has grown or shrunk.
Json* byId(Json& rows, qint64 id) {
    for (Json& row : rows) {
        if (row.is_object() && row.value("id", qint64(0)) == id)
            return &row;
    }
    return nullptr;
}

// Keeps a failed parse apart from a real 0: text, an empty value or a number too large for 64 bits
// gives nullopt, which callers turn into their own 404 or 400.
std::optional<qint64> numericParam(const HttpRequest& request, const char* name) {
    bool ok = false;
    const qint64 id = request.param(name).toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// The id for a new row: 3, 7 and 5 give 8, and an empty list gives 1. Gaps are not filled, so 4
// stays unused here. The rows must be objects, since value() throws on anything else.
qint64 idAfterHighest(const Json& rows) {
    qint64 top = 0;
    for (const Json& row : rows) top = std::max(top, row.value("id", qint64(0)));
    return top + 1;
}

// An empty result means the user has no membership in the company, which the PATCH of a company
// uses to choose between 404 and 403.
QString roleIn(const Json& user, qint64 companyId) {
    for (const Json& membership : user.value("companies", Json::array())) {
        if (membership.value("id", qint64(0)) == companyId)
            return stringOrEmpty(membership.value("access_role", Json()));
    }
    return QString();
}

// The ids of the companies the user owns, in the order of the user's memberships.
QList<qint64> ownedBy(const Json& user) {
    QList<qint64> owned;
    for (const Json& membership : user.value("companies", Json::array())) {
        if (stringOrEmpty(membership.value("access_role", Json())) == u"owner")
            owned << membership.value("id", qint64(0));
    }
    return owned;
}

// Joins the parts that are filled in and skips the others together with their separators. Street
// A, postcode B, city C, province X and country Y give "A, B, C (X) — Y"; without the postcode the
// line starts "A, C".
QString sedeLegale(const Json& company) {
    QStringList parts;
    for (const char* key : {"sede_via", "sede_cap", "sede_citta"}) {
        const QString part = stringOrEmpty(company.value(key, Json())).trimmed();
        if (!part.isEmpty())
            parts << part;
    }
    QString line = parts.join(QStringLiteral(", "));
    const QString provincia = stringOrEmpty(company.value("sede_provincia", Json())).trimmed();
    if (!provincia.isEmpty())
        line += QStringLiteral(" (") + provincia + QLatin1Char(')');
    const QString paese = stringOrEmpty(company.value("sede_paese", Json())).trimmed();
    if (!paese.isEmpty())
        line += QStringLiteral(" — ") + paese;
    // With no street, postcode or city the line would begin with the space that comes before the
    // province or the country; trimming turns " (X)" into "(X)". With no parts at all the result
    // is empty, which callers store or show as null.
    return line.trimmed();
}

// A slug no company has yet, from the name.
std::string freeSlug(const Json& companies, const QString& name) {
    static const QRegularExpression kNotWord(QStringLiteral("[^a-z0-9]+"));
    // Decomposition splits an accented letter into the plain letter and a mark, so the letter
    // survives the replacement below. "Caffè Roma" becomes "caffe-roma": the mark and the space
    // after it form a single run and give one hyphen.
    QString base = name.normalized(QString::NormalizationForm_D).toLower();
    base.replace(kNotWord, QStringLiteral("-"));
    while (base.startsWith(u'-')) base.remove(0, 1);
    while (base.endsWith(u'-')) base.chop(1);
    // A name made entirely of symbols or of letters outside a-z leaves nothing, and the slug must
    // not be empty: copyModules files the modules under it, and an empty slug stands for "no copy"
    // when a company is created.
    if (base.isEmpty())
        base = QStringLiteral("azienda");
    QString slug = base;
    // Numbers start at 2 and are added to base, not to the last attempt, so the tries run "acme",
    // "acme-2", "acme-3" and not "acme-2-3". The loop ends because the list of companies is
    // finite.
    for (int n = 2;; ++n) {
        const bool taken = std::any_of(companies.begin(), companies.end(), [&](const Json& c) {
            return stringOrEmpty(c.value("slug", Json())) == slug;
        });
        if (!taken)
            return slug.toStdString();
        slug = base + QLatin1Char('-') + QString::number(n);
    }
}

// Switches on in `slug` every custom module active in `fromSlug`, as new instances with the
// same setup and no rows; gives how many.
int copyModules(ServiceContext& context, const std::string& fromSlug, const std::string& slug) {
    Json& byCompany = context.store.area(kModules)["instances"];
    if (!byCompany.is_object())
        byCompany = Json::object();
    // The highest instance id over all companies, not just the source, so the copies get ids no
    // other company uses. idAfterHighest gives the next free id, hence the minus one: with 12 as
    // the highest, two copies become 13 and 14.
    qint64 top = 0;
    for (const auto& [company, instances] : byCompany.items()) {
        if (instances.is_array())
            top = std::max(top, idAfterHighest(instances) - 1);
    }
    // A copy of the source list, so adding the new slug to byCompany later cannot disturb it. A
    // source without modules gives an empty list and a count of 0.
    const Json source = byCompany.value(fromSlug, Json::array());
    Json copied = Json::array();
    for (const Json& instance : source) {
        // An instance without "attivo" counts as switched off and is not copied.
        if (!instance.is_object() || !instance.value("attivo", false))
            continue;
        Json copy = instance;
        copy["id"] = ++top;
        copied.push_back(std::move(copy));
    }
    const int count = int(copied.size());
    // Assigns the whole list, replacing whatever the slug held. That suits a company just created,
    // whose slug freeSlug has found unused among the companies.
    byCompany[slug] = std::move(copied);
    return count;
}

// The caller of the request together with the matching account record. The pointer leads into the
// stored "users" array, so the record can be edited through it, but it must not be used once a
// user has been added.
struct Signed {
    Caller caller;
    Json* user = nullptr;
};

// Opens every handler of companies and team. On nullopt the handlers return without answering, so
// each way out of here has to leave the answer already given.
std::optional<Signed> signedCaller(ServiceContext& context, const HttpRequest& request,
                                   Responder& r) {
    std::optional<Caller> caller = callerOf(context, request, r);
    if (!caller)
        return std::nullopt;
    Json* user = byId(list(context.store.area(kAuthArea), "users"), caller->userId);
    // The session can name an account that is no longer in the list; it is then treated as
    // expired, with 401, so that handlers can use the user without a null check.
    if (!user) {
        r.error(401, QStringLiteral("Sessione scaduta: accedi di nuovo."));
        return std::nullopt;
    }
    return Signed{*caller, user};
}

// ---- Companies -------------------------------------------------------------------------------

Json companyAnswer(const Json& company, const QString& role) {
    // Works on a copy, because the role belongs to the membership and not to the company: the same
    // record is shown with a different role to each member.
    Json listed = company;
    listed["access_role"] = role.toStdString();
    // A registered office already stored as one line wins. The line is composed from the separate
    // parts when it is missing or null, and stays null when there are no parts either.
    if (!listed.contains("sede_legale") || listed["sede_legale"].is_null()) {
        const QString sede = sedeLegale(company);
        listed["sede_legale"] = sede.isEmpty() ? Json() : Json(sede.toStdString());
    }
    return listed;
}

void companyRoutes(ServiceContext& context) {
    Router& router = context.router;

    router.get("/api/webchat/companies/mine", [&context](const HttpRequest& request, Responder r) {
        const std::optional<Signed> who = signedCaller(context, request, r);
        if (!who)
            return;
        Json& companies = list(context.store.area(kAuthArea), "companies");
        Json answer = Json::array();
        for (const Json& membership : who->user->value("companies", Json::array())) {
            // A membership that points to a company no longer in the list is skipped, so the
            // answer can be shorter than the user's memberships. The order is that of the
            // memberships.
            if (const Json* company = byId(companies, membership.value("id", qint64(0))))
                answer.push_back(companyAnswer(
                    *company, stringOrEmpty(membership.value("access_role", Json()))));
        }
        r.json(200, Json{{"companies", std::move(answer)}});
    });

    router.post("/api/webchat/companies", [&context](const HttpRequest& request, Responder r) {
        const std::optional<Signed> who = signedCaller(context, request, r);
        if (!who)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        // The type is tested first because value() throws on a list or a number. Such a body ends
        // as an empty name and gets the 400 below, so from there on the body is known to be an
        // object.
        const QString name =
            body->is_object() ? stringOrEmpty(body->value("name", Json())) : QString();
        if (name.trimmed().isEmpty()) {
            r.error(400, QStringLiteral("Indica il nome dell'azienda."));
            return;
        }
        Json& companies = list(context.store.area(kAuthArea), "companies");
        std::string fromSlug;
        const Json& copyFrom = body->value("copyModulesFromCompanyId", Json());
        // Leaving the key out and sending null both mean a company without copied modules.
        if (!copyFrom.is_null()) {
            const Json* source =
                copyFrom.is_number_integer() ? byId(companies, copyFrom.get<qint64>()) : nullptr;
            // The test of source comes first for a reason: it is null for an id that is not an
            // integer, so get<qint64>() is not reached with the wrong type. An unknown company and
            // one the caller does not own get the same 403.
            if (!source || roleIn(*who->user, copyFrom.get<qint64>()) != u"owner") {
                r.error(403, QStringLiteral("Puoi copiare i moduli solo da un'azienda di cui "
                                            "sei owner."));
                return;
            }
            fromSlug = source->value("slug", std::string());
        }
        const Json& logo = body->value("logoUrl", Json());
        // The id and the slug are worked out before the company joins the list, so it is not
        // compared with itself. The columns still unknown are stored as null.
        Json company{
            {"id", idAfterHighest(companies)},
            {"slug", freeSlug(companies, name.trimmed())},
            {"name", name.trimmed().toStdString()},
            {"logo_url", logo.is_string() && !stringOrEmpty(logo).isEmpty() ? logo : Json()},
            {"piva", nullptr},
            {"sede_legale", nullptr},
            {"telefono", nullptr},
            {"email", nullptr}};
        // Adds a copy, since the local record is still needed for the membership, the modules and
        // the answer.
        companies.push_back(company);
        // Written into the caller's stored account: ownership lives in the user's memberships, and
        // without this line the new company would not appear in the caller's list or accept the
        // caller's edits.
        list(*who->user, "companies")
            .push_back(Json{{"id", company["id"]}, {"access_role", "owner"}});
        // An empty fromSlug means nothing was asked for, and the count in the answer is 0.
        const int copied = fromSlug.empty()
                               ? 0
                               : copyModules(context, fromSlug, company["slug"].get<std::string>());
        context.store.changed();
        r.json(201, Json{{"company", companyAnswer(company, QStringLiteral("owner"))},
                         {"copiedModulesCount", copied}});
    });

    router.patch("/api/webchat/companies/:id", [&context](const HttpRequest& request, Responder r) {
        const std::optional<Signed> who = signedCaller(context, request, r);
        if (!who)
            return;
        const std::optional<qint64> id = numericParam(request, "id");
        Json* company = id ? byId(list(context.store.area(kAuthArea), "companies"), *id) : nullptr;
        // A caller with no role in the company gets the same 404 as for an id that does not exist.
        // A member with another role goes on to the 403 below. Since company is null when the id
        // did not parse, *id is read only when it has a value.
        if (!company || roleIn(*who->user, *id).isEmpty()) {
            r.error(404, QStringLiteral("Azienda non trovata."));
            return;
        }
        if (roleIn(*who->user, *id) != u"owner") {
            r.error(403, QStringLiteral("Solo l'owner può modificare l'azienda."));
            return;
        }
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        if (!body->is_object()) {
            r.error(400, QStringLiteral("Dati dell'azienda mancanti."));
            return;
        }
        // Pairs the body's key with the stored column. Keys not listed here are ignored, so a body
        // cannot change the id or the slug, and a company that changes name keeps its slug.
        static const std::pair<const char*, const char*> kKeys[] = {
            {"name", "name"},
            {"piva", "piva"},
            {"sedeVia", "sede_via"},
            {"sedeCitta", "sede_citta"},
            {"sedeProvincia", "sede_provincia"},
            {"sedeCap", "sede_cap"},
            {"sedePaese", "sede_paese"},
            {"telefono", "telefono"},
            {"email", "email"},
            {"logoUrl", "logo_url"},
        };
        // Edits go to a copy, so a wrong type in a later field discards the earlier ones too: a
        // valid "name" with a number as "telefono" gives 400 and changes neither.
        Json updated = *company;
        for (const auto& [bodyKey, rowKey] : kKeys) {
            const auto found = body->find(bodyKey);
            if (found == body->end())
                continue;
            if (!found->is_null() && !found->is_string()) {
                r.error(400, QStringLiteral("Il campo %1 deve essere un testo.")
                                 .arg(QString::fromLatin1(bodyKey)));
                return;
            }
            // Null, an empty text and one made of spaces all end as null, so a field can be
            // cleared in any of these ways.
            const QString value = stringOrEmpty(*found).trimmed();
            updated[rowKey] = value.isEmpty() ? Json() : Json(value.toStdString());
        }
        // Checked on the merged record and not on the body: a body without "name" passes when the
        // stored name is there, while one that sends spaces has just turned it into null and is
        // refused.
        if (stringOrEmpty(updated.value("name", Json())).isEmpty()) {
            r.error(400, QStringLiteral("Indica il nome dell'azienda."));
            return;
        }
        // companyAnswer prefers a stored line to the parts, so the line has to be rebuilt here;
        // otherwise a change of city would go on showing the old one.
        const QString sede = sedeLegale(updated);
        updated["sede_legale"] = sede.isEmpty() ? Json() : Json(sede.toStdString());
        *company = std::move(updated);
        context.store.changed();
        r.json(200, Json{{"company", companyAnswer(*company, QStringLiteral("owner"))}});
    });
}

// ---- Team users ------------------------------------------------------------------------------

Json teamUser(const Json& user) {
    // Copies named fields one by one, so the other columns of the account, the password among
    // them, stay out of the answer. Memberships change their keys on the way: id and access_role
    // go out as companyId and role.
    Json memberships = Json::array();
    for (const Json& membership : user.value("companies", Json::array()))
        memberships.push_back(Json{{"companyId", membership.value("id", qint64(0))},
                                   {"role", membership.value("access_role", Json())}});
    // Trimming removes the joining space when one half is empty. Users created here have their
    // whole name in "nome" and an empty "cognome".
    const QString name = (stringOrEmpty(user.value("nome", Json())) + QLatin1Char(' ') +
                          stringOrEmpty(user.value("cognome", Json())))
                             .trimmed();
    return Json{{"id", user.value("id", qint64(0))},
                {"name", name.toStdString()},
                {"email", user.value("email", Json())},
                {"companies", std::move(memberships)}};
}

// True as soon as one company is in both lists, whatever the user's role there. An owner therefore
// finds their own account among the team, while a caller who owns nothing sees nobody.
bool sharesOwned(const Json& user, const QList<qint64>& owned) {
    for (const Json& membership : user.value("companies", Json::array())) {
        if (owned.contains(membership.value("id", qint64(0))))
            return true;
    }
    return false;
}

// The memberships a body asks for, each a company the caller owns with a known role; nothing
// after answering 400 or 403.
std::optional<Json> grantedMemberships(const Json& body, const QList<qint64>& owned, Responder& r) {
    // A body that is not an object is handled as one without "companies", so both get the same
    // 400.
    const Json& asked = body.is_object() ? body.value("companies", Json()) : Json();
    if (!asked.is_array()) {
        r.error(400, QStringLiteral("companies: serve una lista."));
        return std::nullopt;
    }
    // All or nothing: the first entry that fails ends the call and none of the others is granted.
    // An empty list passes and gives an empty result, which the creation of a user refuses and the
    // change of companies accepts.
    Json memberships = Json::array();
    for (const Json& entry : asked) {
        const Json& id = entry.is_object() ? entry.value("companyId", Json()) : Json();
        const QString role =
            entry.is_object() ? stringOrEmpty(entry.value("role", Json())) : QString();
        // The type is checked before get<qint64>() below, which needs a number. An unknown role is
        // refused here too, before ownership is looked at.
        if (!id.is_number_integer() || !kRoles.contains(role)) {
            r.error(400, QStringLiteral("Azienda o ruolo non validi."));
            return std::nullopt;
        }
        if (!owned.contains(id.get<qint64>())) {
            r.error(403, QStringLiteral("Puoi assegnare solo aziende di cui sei owner."));
            return std::nullopt;
        }
        // Rebuilds the entry with the stored names, id and access_role, which drops any other key
        // the body carried.
        memberships.push_back(Json{{"id", id}, {"access_role", role.toStdString()}});
    }
    return memberships;
}

// The team member the path names, who must belong to a company the caller owns.
Json* memberOfPath(ServiceContext& context, const HttpRequest& request, const Signed& who,
                   Responder& r) {
    const std::optional<qint64> id = numericParam(request, "id");
    Json* user = id ? byId(list(context.store.area(kAuthArea), "users"), *id) : nullptr;
    // A user outside the caller's companies gets the same 404 as one who does not exist. The check
    // looks at the memberships as they are now, so a user taken out of all the caller's companies
    // can no longer be reached by this path.
    if (!user || !sharesOwned(*user, ownedBy(*who.user))) {
        r.error(404, QStringLiteral("Utente non trovato."));
        return nullptr;
    }
    return user;
}

// The list holds what is hidden, not what is shown, so a user without one sees every module and a
// newly activated module is visible from the start. It is filed under the user's id as text, since
// JSON object keys are strings.
Json& hiddenModules(ServiceContext& context, qint64 userId) {
    Json& hidden = context.store.area(kTeam)["hidden_modules"][std::to_string(userId)];
    if (!hidden.is_array())
        hidden = Json::array();
    return hidden;
}

void teamRoutes(ServiceContext& context) {
    Router& router = context.router;

    router.get("/api/webchat/team/users", [&context](const HttpRequest& request, Responder r) {
        const std::optional<Signed> who = signedCaller(context, request, r);
        if (!who)
            return;
        Json& auth = context.store.area(kAuthArea);
        const QList<qint64> owned = ownedBy(*who->user);
        Json users = Json::array();
        for (const Json& user : list(auth, "users")) {
            if (sharesOwned(user, owned))
                users.push_back(teamUser(user));
        }
        Json ownedCompanies = Json::array();
        for (const qint64 id : owned) {
            // The order follows the caller's memberships, and an owned id whose company is missing
            // from the list is left out.
            if (const Json* company = byId(list(auth, "companies"), id))
                ownedCompanies.push_back(Json{{"id", id}, {"name", company->value("name", "")}});
        }
        r.json(200,
               Json{{"users", std::move(users)}, {"ownedCompanies", std::move(ownedCompanies)}});
    });

    router.post("/api/webchat/team/users", [&context](const HttpRequest& request, Responder r) {
        const std::optional<Signed> who = signedCaller(context, request, r);
        if (!who)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        // Each field falls back to an empty text when the body is not an object, so such a body
        // ends in the 400 for name and email and not in an exception.
        const QString name =
            body->is_object() ? stringOrEmpty(body->value("name", Json())) : QString();
        const QString email =
            body->is_object() ? stringOrEmpty(body->value("email", Json())).trimmed() : QString();
        const QString password =
            body->is_object() ? stringOrEmpty(body->value("password", Json())) : QString();
        if (name.trimmed().isEmpty() || !email.contains(u'@')) {
            r.error(400, QStringLiteral("Nome ed email sono obbligatori."));
            return;
        }
        Json& users = list(context.store.area(kAuthArea), "users");
        for (const Json& user : users) {
            // Upper and lower case count as the same, so an email differing only in that from an
            // existing one is refused. This comes before the password check: a taken email answers
            // 409 even when the password is too short as well.
            if (stringOrEmpty(user.value("email", Json())).compare(email, Qt::CaseInsensitive) ==
                0) {
                r.error(409, QStringLiteral("email_taken"));
                return;
            }
        }
        // The length is taken on the password as sent, without trimming, so spaces at the ends
        // count towards the 8.
        if (password.size() < kMinPassword) {
            r.error(400, QStringLiteral("new_password_too_short"));
            return;
        }
        // Reads the caller's account through who->user, so it has to come before the new user is
        // added: growing the array can move the records and leave that pointer invalid.
        std::optional<Json> memberships = grantedMemberships(*body, ownedBy(*who->user), r);
        if (!memberships)
            return;
        if (memberships->empty()) {
            r.error(400, QStringLiteral("Assegna almeno un'azienda."));
            return;
        }
        Json user{{"id", idAfterHighest(users)},
                  {"email", email.toStdString()},
                  {"password", password.toStdString()},
                  {"nome", name.trimmed().toStdString()},
                  {"cognome", ""},
                  {"companies", std::move(*memberships)}};
        // Adds a copy, and the answer is built from the local record, with no need of a reference
        // into the array that has just grown.
        users.push_back(user);
        context.store.changed();
        r.json(201, Json{{"user", teamUser(user)}});
    });

    router.patch("/api/webchat/team/users/:id/companies", [&context](const HttpRequest& request,
                                                                     Responder r) {
        const std::optional<Signed> who = signedCaller(context, request, r);
        if (!who)
            return;
        Json* user = memberOfPath(context, request, *who, r);
        if (!user)
            return;
        const std::optional<Json> body = readJsonBody(request, r);
        if (!body)
            return;
        // The ids are copied out, so they stay as they were at the start even when the caller
        // edits their own account and who->user and user are the same record.
        const QList<qint64> owned = ownedBy(*who->user);
        // Memberships of companies the caller does not own are not the caller's to change:
        // they are kept as they are, whatever the body says of them.
        Json kept = Json::array();
        Json asked = Json::array();
        const Json& listed = body->is_object() ? body->value("companies", Json()) : Json();
        if (listed.is_array()) {
            for (const Json& entry : listed) {
                const Json& id = entry.is_object() ? entry.value("companyId", Json()) : Json();
                // Well-formed entries for companies the caller does not own are dropped without an
                // error, so a client can send back the full list it received. Entries with a
                // malformed id are let through on purpose: grantedMemberships then answers 400 for
                // them.
                if (!id.is_number_integer() || owned.contains(id.get<qint64>()))
                    asked.push_back(entry);
            }
        }
        // A value that is not a list is passed on as it came, so that it gets the 400 for a
        // missing list and is not taken for an empty one, which would remove the user from all the
        // caller's companies.
        std::optional<Json> granted =
            grantedMemberships(Json{{"companies", listed.is_array() ? asked : listed}}, owned, r);
        if (!granted)
            return;
        // The list keeps its order: a user's first company is the one a session without a
        // chosen company works in, and changing roles must not move the user elsewhere.
        const auto grantedFor = [&granted](qint64 id) -> Json* {
            for (Json& membership : *granted) {
                if (membership.value("id", qint64(0)) == id)
                    return &membership;
            }
            return nullptr;
        };
        // Companies already given their place, so the second loop appends just the new ones. Say
        // the user is in 1, 5 and 2, the caller owns 1, 2 and 3, and the body grants 3 and 1:
        // company 1 takes its new role in place, 5 is kept, 2 is dropped and 3 goes to the end,
        // giving 1, 5, 3.
        QList<qint64> placed;
        for (const Json& membership : user->value("companies", Json::array())) {
            const qint64 id = membership.value("id", qint64(0));
            // Someone else's company: the membership is carried over whole, role included.
            if (!owned.contains(id)) {
                kept.push_back(membership);
            } else if (Json* replacement = grantedFor(id)) {
                kept.push_back(*replacement);
                placed << id;
            }
        }
        for (const Json& membership : *granted) {
            if (!placed.contains(membership.value("id", qint64(0))))
                kept.push_back(membership);
        }
        (*user)["companies"] = std::move(kept);
        context.store.changed();
        r.json(200, Json{{"user", teamUser(*user)}});
    });

    router.get(
        "/api/webchat/team/users/:id/modules", [&context](const HttpRequest& request, Responder r) {
            const std::optional<Signed> who = signedCaller(context, request, r);
            if (!who)
                return;
            const Json* user = memberOfPath(context, request, *who, r);
            if (!user)
                return;
            const Json& hidden = hiddenModules(context, user->value("id", qint64(0)));
            // The modules are those of the company the caller is working in, while the hidden list
            // belongs to the member. A company without instances gives an empty answer.
            const Json instances = memberOr(context.store.area(kModules).value("instances", Json()),
                                            who->caller.company, Json::array());
            Json modules = Json::array();
            for (const Json& instance : instances) {
                if (!instance.is_object() || !instance.value("attivo", false))
                    continue;
                // The id is kept as JSON so that it can be compared directly with the entries of
                // the hidden list.
                const Json id = instance.value("id", Json());
                const QString label = stringOrEmpty(instance.value("label", Json()));
                modules.push_back(
                    Json{{"instanceId", id},
                         {"label", label.isEmpty() ? instance.value("module_name", Json())
                                                   : Json(label.toStdString())},
                         {"visible", std::find(hidden.begin(), hidden.end(), id) == hidden.end()}});
            }
            r.json(200, Json{{"modules", std::move(modules)}});
        });

    router.patch(
        "/api/webchat/team/users/:id/modules/:instance",
        [&context](const HttpRequest& request, Responder r) {
            const std::optional<Signed> who = signedCaller(context, request, r);
            if (!who)
                return;
            const Json* user = memberOfPath(context, request, *who, r);
            if (!user)
                return;
            const std::optional<qint64> instance = numericParam(request, "instance");
            const std::optional<Json> body = readJsonBody(request, r);
            if (!body)
                return;
            const Json& enabled = body->is_object() ? body->value("enabled", Json()) : Json();
            // Both the instance in the path and the value in the body are checked here, before the
            // list is touched. "enabled" must be a real boolean: 1 or "true" gets the 400.
            if (!instance || !enabled.is_boolean()) {
                r.error(400, QStringLiteral("enabled: serve un valore vero o falso."));
                return;
            }
            Json& hidden = hiddenModules(context, user->value("id", qint64(0)));
            // The id is removed first whichever way the switch goes, so hiding a module twice does
            // not list it twice. With [4, 9] and instance 9, hiding gives [4] and then [4, 9]
            // again, while showing stops at [4].
            hidden.erase(std::remove(hidden.begin(), hidden.end(), Json(*instance)), hidden.end());
            if (!enabled.get<bool>())
                hidden.push_back(*instance);
            context.store.changed();
            r.json(200, Json{{"ok", true}});
        });
}

// Both groups of routes share this one module. The handlers capture the context by reference, so
// it has to stay alive as long as the router can call them.
const RouteModule kAziendeRoutes("aziende", [](ServiceContext& context) {
    companyRoutes(context);
    teamRoutes(context);
});

}  // namespace

}  // namespace vellutara::service
