// The session's records read from the answer of "/api/webchat/auth/me", and the active company.

#include "models/app_error.h"
#include "models/session.h"
#include "suite_main.h"

#include <QTest>

using namespace vellutara;

namespace {

// The companies get a slug alone and keep the default of their other fields. Their order is that
// of the list given, which matters because the first company is the fallback when the active slug
// matches none.
AuthState withCompanies(std::vector<const char*> slugs, std::optional<QString> active) {
    std::vector<UserCompany> companies;
    for (const char* slug : slugs) companies.push_back(UserCompany{.slug = slug});
    return AuthState::authenticated(Me{.id = 1}, std::move(companies), std::move(active));
}

}  // namespace

// Lets an AuthState be stored in a test data column. The macro has to stand outside any namespace
// and before the first addColumn<AuthState>.
Q_DECLARE_METATYPE(vellutara::AuthState)

class TestSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The active slug names the second company, so a state that simply took the first would fail.
    // The id 7.9 is cut to 7, not rounded to 8.
    void readsTheAnswerOfMe() {
        // The raw string needs its own delimiter: the address ends in (BG)", and a plain raw
        // string would stop at that bracket and quote.
        const Json answer = Json::parse(R"json({
            "user": {"id": 7.9, "email": "demo@vellutara.it", "name": "Giulia Ferri"},
            "companies": [
                {"id": 1, "slug": "edil-ferri", "name": "Edil Ferri S.r.l.",
                 "logo_url": "data:image/png;base64,AAAA", "piva": "04821730167",
                 "sede_legale": "Via Bergamo 18, 24047 Treviglio (BG)",
                 "telefono": "+39 0363 482190", "email": "amministrazione@edilferri.it",
                 "access_role": "Titolare"},
                {"id": 2, "slug": "ferri-restauri", "logo_url": null}
            ],
            "activeCompanySlug": "ferri-restauri"
        })json");
        const AuthState state = AuthState::fromMe(answer);
        QCOMPARE(state.status(), AuthStatus::authenticated);
        // The extra parentheses keep the commas inside the braces from being read by the
        // preprocessor as separate macro arguments.
        QVERIFY(state.user() == (Me{7, "demo@vellutara.it", "Giulia Ferri"}));
        QCOMPARE(state.companies().size(), size_t(2));
        // The record is compared as a whole, so a value read into the wrong field, such as
        // telefono into piva, shows up here.
        QVERIFY(state.companies()[0] == (UserCompany{
                                            .slug = "edil-ferri",
                                            .name = "Edil Ferri S.r.l.",
                                            .logoUrl = "data:image/png;base64,AAAA",
                                            .piva = "04821730167",
                                            .sedeLegale = "Via Bergamo 18, 24047 Treviglio (BG)",
                                            .telefono = "+39 0363 482190",
                                            .email = "amministrazione@edilferri.it",
                                            .accessRole = "Titolare",
                                        }));
        // Absent and null values: empty texts where the field is a text, nothing where optional.
        QVERIFY(state.companies()[1] == (UserCompany{.slug = "ferri-restauri"}));
        QCOMPARE(state.activeCompanySlug(), std::optional<QString>("ferri-restauri"));
        QCOMPARE(state.activeCompany()->slug, QStringLiteral("ferri-restauri"));
    }

    // The user's id is all an answer must contain. Missing texts become empty, and without
    // companies there is no active one, so activeCompany() returns null.
    void aMinimalAnswerIsASessionWithoutCompanies() {
        const AuthState state = AuthState::fromMe(Json{{"user", {{"id", 3}}}});
        QVERIFY(state.user() == (Me{3, "", ""}));
        QVERIFY(state.companies().empty());
        QCOMPARE(state.activeCompanySlug(), std::nullopt);
        QCOMPARE(state.activeCompany(), nullptr);
        // Null in either field must give the very state that leaving the field out gives.
        const AuthState nullFields = AuthState::fromMe(
            Json{{"user", {{"id", 3}}}, {"companies", nullptr}, {"activeCompanySlug", nullptr}});
        QVERIFY(nullFields == state);
    }

    // The rows go from the outside in: the answer itself, then the user, then the list of
    // companies and its entries. One bad company refuses the whole answer.
    void malformedAnswersAreDataErrors_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("not an object") << QByteArray(R"(["user"])");
        QTest::newRow("no user") << QByteArray(R"({"companies": []})");
        QTest::newRow("user not an object") << QByteArray(R"({"user": 5})");
        QTest::newRow("user without id") << QByteArray(R"({"user": {"email": "a@b.it"}})");
        QTest::newRow("user id null") << QByteArray(R"({"user": {"id": null}})");
        // A text of digits is not converted to a number, though a fractional number is accepted
        // and cut.
        QTest::newRow("user id a text") << QByteArray(R"({"user": {"id": "7"}})");
        QTest::newRow("companies not a list")
            << QByteArray(R"({"user": {"id": 1}, "companies": {"id": 1}})");
        // A slug is not enough for a company: the id is required as well, although the records
        // compared in readsTheAnswerOfMe do not list it.
        QTest::newRow("company without id")
            << QByteArray(R"({"user": {"id": 1}, "companies": [{"slug": "edil-ferri"}]})");
        QTest::newRow("company not an object")
            << QByteArray(R"({"user": {"id": 1}, "companies": ["edil-ferri"]})");
    }
    void malformedAnswersAreDataErrors() {
        QFETCH(QByteArray, answer);
        // Each row is valid JSON, so parsing succeeds and the exception comes from fromMe.
        QVERIFY_THROWS_EXCEPTION(DataError, AuthState::fromMe(Json::parse(answer.toStdString())));
    }

    void activeCompany_data() {
        QTest::addColumn<AuthState>("state");
        QTest::addColumn<QString>("expected");  // empty: none
        QTest::newRow("matching slug")
            << withCompanies({"edil-ferri", "ferri-restauri"}, "ferri-restauri")
            << "ferri-restauri";
        // A slug that matches no company does not leave the session without an active one:
        // "chiusa" is not in the list, so "edil-ferri", the first, is taken.
        QTest::newRow("unknown slug gives the first")
            << withCompanies({"edil-ferri", "ferri-restauri"}, "chiusa") << "edil-ferri";
        QTest::newRow("no slug gives the first")
            << withCompanies({"edil-ferri", "ferri-restauri"}, std::nullopt) << "edil-ferri";
        // The fallback needs a company to fall back on. With an empty list the slug is of no use
        // and the result is null.
        QTest::newRow("no companies") << withCompanies({}, "edil-ferri") << "";
        QTest::newRow("signed out") << AuthState::signedOut() << "";
    }
    void activeCompany() {
        QFETCH(AuthState, state);
        QFETCH(QString, expected);
        const UserCompany* active = state.activeCompany();
        // Null is turned into an empty text so that one column can express both outcomes. Qt
        // compares a null and an empty QString as equal.
        QCOMPARE(active ? active->slug : QString(), expected);
    }

    // Slugs are not assumed to be unique. With "b" at places 1 and 2 the search stops at place 1
    // and gives "Seconda", and the name tells the two apart where the slug could not.
    void twoCompaniesWithTheActiveSlugGiveTheFirstOfThem() {
        std::vector<UserCompany> companies{{.slug = "a", .name = "Prima"},
                                           {.slug = "b", .name = "Seconda"},
                                           {.slug = "b", .name = "Terza"}};
        const AuthState state = AuthState::authenticated(Me{.id = 1}, companies, "b");
        QCOMPARE(state.activeCompany()->name, QStringLiteral("Seconda"));
    }
};

VELLUTARA_TEST_APPLESS_MAIN(TestSession)
#include "tst_session.moc"
