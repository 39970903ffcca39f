// Not a route module: the client generator that the registry routes and benchmarks share.

#include "routes/clienti_generator.h"

#include "store.h"

#include <QRandomGenerator>

#include <array>

namespace vellutara::service {

namespace {

// City, postcode and province sit in one record so that a single draw gives a consistent address.
// The office number does not reach the output row on its own. It only becomes the last three of
// the ten digits from which a company's VAT number is built.
struct Place {
    const char* citta;
    const char* cap;
    const char* provincia;
    int ufficio;  // the tax office digits of a VAT number issued there
};

// A row picks its entry by uniform draw, so repeated provinces weigh more: BG holds 4 of the 24
// entries, about one client in six. Adding, removing or reordering entries changes the rows a
// given seed produces, and the same goes for the word lists below.
constexpr std::array kPlaces{
    Place{"Bergamo", "24121", "BG", 16},
    Place{"Treviglio", "24047", "BG", 16},
    Place{"Dalmine", "24044", "BG", 16},
    Place{"Seriate", "24068", "BG", 16},
    Place{"Milano", "20121", "MI", 15},
    Place{"Monza", "20900", "MB", 108},
    Place{"Brescia", "25121", "BS", 17},
    Place{"Como", "22100", "CO", 13},
    Place{"Lecco", "23900", "LC", 97},
    Place{"Cremona", "26100", "CR", 19},
    Place{"Crema", "26013", "CR", 19},
    Place{"Lodi", "26900", "LO", 98},
    Place{"Varese", "21100", "VA", 12},
    Place{"Mantova", "46100", "MN", 20},
    Place{"Verona", "37121", "VR", 23},
    Place{"Vicenza", "36100", "VI", 24},
    Place{"Bassano del Grappa", "36061", "VI", 24},
    Place{"Padova", "35121", "PD", 28},
    Place{"Treviso", "31100", "TV", 26},
    Place{"Conegliano", "31015", "TV", 26},
    Place{"Venezia", "30121", "VE", 27},
    Place{"San Donà di Piave", "30027", "VE", 27},
    Place{"Belluno", "32100", "BL", 25},
    Place{"Rovigo", "45100", "RO", 29},
};

constexpr std::array kCognomi{"Rossi",  "Colombo",  "Ferrari",  "Bianchi", "Brambilla",
                              "Galli",  "Villa",    "Zanella",  "Furlan",  "Scarpa",
                              "Bertin", "Rigo",     "Gritti",   "Mapelli", "Pellegrini",
                              "Marchi", "Lombardi", "Baldan",   "Tognon",  "Carraro",
                              "Mazza",  "Pozzi",    "Cattaneo", "Longhi",  "Sartori"};

constexpr std::array kNomi{"Marco",  "Giulia",   "Luca",   "Anna",   "Stefano",
                           "Elena",  "Matteo",   "Chiara", "Paolo",  "Francesca",
                           "Andrea", "Roberta",  "Davide", "Silvia", "Alessandro",
                           "Marta",  "Giovanni", "Laura",  "Simone", "Federica"};

constexpr std::array kAttivita{"Costruzioni", "Immobiliare", "Edilizia",  "Impianti",
                               "Restauri",    "Serramenti",  "Coperture", "Ristrutturazioni",
                               "Hotel",       "Logistica",   "Meccanica", "Servizi"};

constexpr std::array kForme{"S.r.l.", "S.n.c.", "S.p.A.", "S.a.s.", "S.r.l.s."};

constexpr std::array kVie{"Via Roma",    "Via Garibaldi",  "Via Mazzini",   "Viale Europa",
                          "Via Verdi",   "Via Dante",      "Corso Italia",  "Via Marconi",
                          "Via Manzoni", "Piazza Libertà", "Via dei Mille", "Via Cavour"};

// Indexed by month, January to December. The literal also holds a terminating NUL at index 12, so
// an index must stay within 0 to 11.
constexpr char kMonthLetters[] = "ABCDEHLMPRST";

QString _lowerAscii(QString text) {
    // Decomposition splits an accented letter into its base letter and a combining mark. The ASCII
    // filter then drops just the mark, so "Libertà" gives "liberta" instead of losing its last
    // letter. Spaces and punctuation go too, which keeps the result usable inside an email
    // address.
    text = text.normalized(QString::NormalizationForm_D);
    QString folded;
    for (const QChar c : std::as_const(text)) {
        if (c.isLetterOrNumber() && c.unicode() < 128)
            folded += c.toLower();
    }
    return folded;
}

// Builds the 16 characters as 3 + 3 + 2 + 1 + 2 + 1 + 3 + 1: surname, name, year, month, day, then
// letter, three digits, letter. Only the first six depend on the arguments; the rest comes from
// the generator and advances its state.
QString _codiceFiscale(QRandomGenerator& random, const QString& cognome, const QString& nome) {
    const auto letters = [](const QString& word) {
        QString consonants;
        QString vowels;
        for (const QChar c : word.toUpper()) {
            if (!c.isLetter())
                continue;
            (QStringLiteral("AEIOU").contains(c) ? vowels : consonants) += c;
        }
        // Consonants come first, vowels fill the gap and X pads whatever is left: "Rossi" gives
        // RSS, "Anna" gives NNA, and an empty word would give XXX.
        return (consonants + vowels + QStringLiteral("XXX")).left(3);
    };
    // Stopping at 28 makes the day valid in every month. The code marks women by adding 40 to the
    // day, so the result is 1 to 28 or 41 to 68, and always fits two digits. The choice is drawn
    // independently of the first name.
    const int day = 1 + int(random.bounded(28)) + (random.bounded(2) ? 40 : 0);
    return letters(cognome) + letters(nome) +
           QStringLiteral("%1").arg(50 + random.bounded(50), 2, 10, QLatin1Char('0')) +
           QLatin1Char(kMonthLetters[random.bounded(12)]) +
           QStringLiteral("%1").arg(day, 2, 10, QLatin1Char('0')) +
           QLatin1Char('A' + char(random.bounded(26))) +
           QStringLiteral("%1").arg(random.bounded(1000), 3, 10, QLatin1Char('0')) +
           QLatin1Char('A' + char(random.bounded(26)));
}

}  // namespace

// Expects ASCII digits, since each character is turned into a number by subtracting '0'. For
// "1000000015" the final 5 doubles to 10 and counts as 1, so the sum is 1 + 1 + 1 = 3 and the
// check digit is 7.
int partitaIvaCheckDigit(const QByteArray& firstTen) {
    int sum = 0;
    for (int i = 0; i < 10 && i < firstTen.size(); ++i) {
        int digit = firstTen[i] - '0';
        // The index is zero-based, so this doubles the second, fourth and so on up to the tenth
        // digit.
        if (i % 2 == 1) {
            digit *= 2;
            if (digit > 9)
                digit -= 9;
        }
        sum += digit;
    }
    // The outer modulo matters when the sum is a multiple of ten: 10 - 0 would otherwise yield two
    // digits.
    return (10 - sum % 10) % 10;
}

// All draws come from one generator seeded here, so within one build the same seed repeats the
// same rows, and a smaller count yields the beginning of a longer list. An extra draw anywhere in
// the loop shifts the rows after it. A count of zero or less returns an empty array, not null.
Json generateClienti(int count, quint32 seed) {
    QRandomGenerator random(seed);
    Json clienti = Json::array();
    for (int index = 0; index < count; ++index) {
        const Place& place = kPlaces[random.bounded(int(kPlaces.size()))];
        const QString cognome = QString::fromUtf8(kCognomi[random.bounded(int(kCognomi.size()))]);
        const QString via = QStringLiteral("%1 %2")
                                .arg(QString::fromUtf8(kVie[random.bounded(int(kVie.size()))]))
                                .arg(1 + random.bounded(180));
        // Decided by position, not by a draw: indexes 2, 5, 8 are people and the others companies,
        // so the mix is the same for any seed.
        const bool persona = index % 3 == 2;
        QString nome;
        QString codice;
        QString email;
        if (persona) {
            const QString proprio = QString::fromUtf8(kNomi[random.bounded(int(kNomi.size()))]);
            nome = cognome + QLatin1Char(' ') + proprio;
            codice = _codiceFiscale(random, cognome, proprio);
            email = QStringLiteral("%1.%2%3@gmail.com")
                        .arg(_lowerAscii(proprio), _lowerAscii(cognome))
                        .arg(index + 1);
        } else {
            const QString attivita =
                QString::fromUtf8(kAttivita[random.bounded(int(kAttivita.size()))]);
            nome = QStringLiteral("%1 %2 %3")
                       .arg(attivita, cognome,
                            QString::fromUtf8(kForme[random.bounded(int(kForme.size()))]));
            // The modulo applies to index * 7 before the addition, so the serial stays between
            // 1000000 and 9999998, always seven digits. Index 5 gives 1000035. The office is
            // padded to three, 16 becoming 016, which makes exactly the ten digits the check digit
            // needs.
            const QByteArray firstTen =
                QByteArray::number(1000000 + index * 7 % 8999999).rightJustified(7, '0') +
                QByteArray::number(place.ufficio).rightJustified(3, '0');
            codice =
                QString::fromLatin1(firstTen) + QString::number(partitaIvaCheckDigit(firstTen));
            // The row number keeps addresses distinct even when two companies draw the same
            // activity and surname.
            email = QStringLiteral("info%1@%2%3.it")
                        .arg(index + 1)
                        .arg(_lowerAscii(attivita), _lowerAscii(cognome));
        }
        Json row = Json::object();
        row["id"] = index + 1;
        row["nome_ragione_sociale"] = nome.toStdString();
        row["codice_fiscale_piva"] = codice.toStdString();
        row["email"] = email.toStdString();
        // The prefix runs from 320 to 349, and the subscriber part is zero-padded to seven digits,
        // so a draw of 42 becomes 0000042.
        row["telefono"] = QStringLiteral("+39 3%1 %2")
                              .arg(20 + random.bounded(30))
                              .arg(random.bounded(10000000), 7, 10, QLatin1Char('0'))
                              .toStdString();
        row["via"] = via.toStdString();
        row["cap"] = place.cap;
        row["citta"] = place.citta;
        row["provincia"] = place.provincia;
        // These keys are present with a null value rather than left out, so every row has the same
        // set of keys.
        row["paese"] = nullptr;
        row["note"] = nullptr;
        row["sdi_pec"] = nullptr;
        row["sdi_codice"] = nullptr;
        // Fixed timestamps keep the output independent of the clock.
        row["created_at"] = "2025-01-01T08:00:00Z";
        row["updated_at"] = "2025-01-01T08:00:00Z";
        clienti.push_back(std::move(row));
    }
    return clienti;
}

// Replaces the whole "clienti" entry, so earlier clients are dropped rather than added to. The
// store is notified only once the new list is in place.
void fillClienti(Store& store, int count, quint32 seed) {
    store.area(QStringLiteral("anagrafiche"))["clienti"] = generateClienti(count, seed);
    store.changed();
}

}  // namespace vellutara::service
