#pragma once

// The accounts the stand-in service starts with (service/demo/auth.json), by what a test needs
// of them. Plain character arrays, so they read as a QString, a std::string or a JSON value.

namespace vellutara::test::demo {

// Every demo account's password.
inline constexpr char kPassword[] = "Cantiere2026!";

// Giulia Ferri: owner of one firm and administrator of another, with a one-time code and
// two passkeys. Her first firm, "edil-ferri", has the custom modules 11 and 12.
inline constexpr char kOwnerEmail[] = "demo@vellutara.it";
inline constexpr char kTotpCode[] = "246810";

// Chiara Galli: one firm, "edil-ferri" (the records most suites read), no one-time code, one
// unlabelled passkey.
inline constexpr char kOfficeEmail[] = "ufficio@vellutara.it";

// Sara Ferri: one firm, "ferri-restauri", with few records and no automations or connector
// apps; no one-time code.
inline constexpr char kRestauriEmail[] = "restauri@vellutara.it";

// Marco Rinaldi: has to enrol an authenticator app before the first sign-in.
inline constexpr char kEnrolEmail[] = "nuovo@vellutara.it";
inline constexpr char kEnrolCode[] = "135790";

// Paolo Esposito: locked out for a quarter of an hour.
inline constexpr char kLockedEmail[] = "bloccato@vellutara.it";

}  // namespace vellutara::test::demo

namespace vellutara {
// Suites that use the App's namespace write demo::kPassword too.
namespace demo = test::demo;
}  // namespace vellutara
