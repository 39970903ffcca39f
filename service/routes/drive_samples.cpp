// Not a route module: samples and generated files of the fake drives.

#include "routes/drive_samples.h"

#include "account_scope.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QStringList>

#include <array>

namespace vellutara::service {

namespace {

// Makes the content of the demo drives: the bytes and size of a stored file, repeatable lists of
// generated files, and the lookup of the drive a request names. fileBytes and fileSize both start
// from unpadded, which picks the source of the bytes, and have to agree on the resulting length.
// simplePdf writes a whole PDF by hand, and pdfText prepares its strings by escaping the backslash
// before the parentheses, since the other order would escape the backslashes just added.
QByteArray pdfText(const QString& line) {
    QByteArray text = line.toLatin1();
    text.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
    return text;
}

QByteArray decodedBase64(const Json& value) {
    return value.is_string()
               ? QByteArray::fromBase64(QByteArray::fromStdString(value.get<std::string>()))
               : QByteArray();
}

// "pdf" and "text" are made here, the PDF showing the file's own name; any other kind is looked up
// in `samples` as base64. A kind that is not found there gives no bytes.
QByteArray sampleBytes(const Json& file, const Json& samples) {
    const std::string kind = file.value("sample", std::string());
    if (kind == "pdf")
        return simplePdf({QString::fromStdString(file.value("name", std::string()))});
    if (kind == "text")
        return QByteArrayLiteral("Documento di prova dell'archivio.\n");
    return samples.is_object() ? decodedBase64(samples.value(kind, Json())) : QByteArray();
}

// The first source present wins: "sample", then "contentBase64", then plain "content". A file with
// none of them is empty.
QByteArray unpadded(const Json& file, const Json& samples) {
    if (file.contains("sample"))
        return sampleBytes(file, samples);
    if (file.contains("contentBase64"))
        return decodedBase64(file["contentBase64"]);
    return QByteArray::fromStdString(file.value("content", std::string()));
}

// A recipe for one sort of generated file. A pattern may leave out any of the placeholders, and
// the sizes are in units of 1024 bytes with both ends included.
struct Kind {
    const char* pattern;  // %1 a number, %2 a site, %3 a supplier, %4 a date
    const char* extension;
    const char* mimeType;
    const char* sample;
    int minKb;
    int maxKb;
};

// The number and order of these rows, and of the sites and suppliers below, decide what a seed
// produces: adding or moving an entry changes the files generated for existing seeds.
constexpr std::array kKinds{
    Kind{"Scansione DDT %1 - %3", "pdf", "application/pdf", "pdf", 80, 900},
    Kind{"DDT %1 %3 del %4", "pdf", "application/pdf", "pdf", 60, 400},
    Kind{"Fattura %1 %3", "pdf", "application/pdf", "pdf", 40, 300},
    Kind{"Foto cantiere %2 %4 (%1)", "jpg", "image/jpeg", "jpeg", 1500, 6000},
    Kind{"IMG_%1", "jpg", "image/jpeg", "jpeg", 1800, 5200},
    Kind{"Foto difetto %2 n%1", "png", "image/png", "png", 300, 2500},
    Kind{"Computo metrico %2 rev%1", "xlsx",
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", "xlsx", 30, 400},
    Kind{"Verbale sopralluogo %2 %4", "docx",
         "application/vnd.openxmlformats-officedocument.wordprocessingml.document", "text", 20,
         200},
    Kind{"POS %2 agg %1", "pdf", "application/pdf", "pdf", 200, 1500},
    Kind{"DURC %3 %4", "pdf", "application/pdf", "pdf", 90, 180},
    Kind{"Planimetria %2 piano %1", "dwg", "image/vnd.dwg", "text", 500, 8000},
    Kind{"Preventivo %1 %2", "pdf", "application/pdf", "pdf", 50, 350},
    Kind{"Presentazione lavori %2", "pptx",
         "application/vnd.openxmlformats-officedocument.presentationml.presentation", "pptx", 400,
         3000},
    Kind{"Nota spese %4", "txt", "text/plain", "text", 1, 4},
};

constexpr std::array kSites{"Via Roma 12",       "Condominio Le Betulle", "Villa Colombo",
                            "Scuola Manzoni",    "Capannone Zanica",      "Via Tasso 41",
                            "Palazzina Seriate", "Cascina Brambilla",     "Piazza Pontida 3",
                            "Residenza Il Parco"};

constexpr std::array kSuppliers{
    "Calcestruzzi Bergamaschi", "Ferramenta Colombo", "Laterizi Brambilla", "Noleggi Orobici",
    "Edilcolori Villa",         "Idrotermica Gritti", "Legnami Mapelli",    "Isolanti Lombardi"};

}  // namespace

QByteArray simplePdf(const QStringList& lines) {
    // Text starts at height 780 and each T* moves 20 points down, so line n sits at 780 - 20 * (n
    // - 1). Lines are not wrapped and there is no second page: the 41st would fall at -20, below
    // the sheet.
    QByteArray stream = "BT /F1 14 Tf 56 780 Td 20 TL\n";
    for (const QString& line : lines) stream += '(' + pdfText(line) + ") Tj T*\n";
    stream += "ET";
    // An object's number is its position in this list plus one, and references such as "4 0 R"
    // rely on it, so the order can't change without changing them too. "/Length" counts the
    // stream's bytes without the line breaks around it.
    const QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 5 0 R "
        ">> >> /Contents 4 0 R >>",
        "<< /Length " + QByteArray::number(stream.size()) + " >>\nstream\n" + stream +
            "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"};
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (qsizetype index = 0; index < objects.size(); ++index) {
        // The cross-reference table needs the byte position where each object begins, so it is
        // noted before the object is added. The first is 9, the length of the header line.
        offsets << pdf.size();
        pdf += QByteArray::number(index + 1) + " 0 obj\n" + objects[index] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Each entry must be exactly 20 bytes, which is why there is a space before the line break and
    // why offsets are padded to ten digits. The count is the five objects plus the free entry
    // numbered 0.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const qsizetype offset : offsets)
        pdf += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

QByteArray fileBytes(const Json& file, const Json& samples) {
    QByteArray bytes = unpadded(file, samples);
    const qsizetype padTo = file.value("padTo", qsizetype(0));
    // Padding only lengthens: 100 bytes with a "padTo" of 1000 gain 900 zero bytes, while a
    // "padTo" below the real length is ignored.
    if (padTo > bytes.size())
        bytes.append(QByteArray(padTo - bytes.size(), '\0'));
    return bytes;
}

qsizetype fileSize(const Json& file, const Json& samples) {
    // Above 64 KiB the sample is not built and "padTo" is the answer, so a listing need not decode
    // it for each file. This matches fileBytes only while the sample is no longer than its
    // "padTo". A "padTo" of 102400 returns at once; one of 4096 goes on to measure the bytes.
    const qsizetype padTo = file.value("padTo", qsizetype(0));
    // Generated files are padded well beyond their sample.
    if (file.contains("sample") && padTo > 64 * 1024)
        return padTo;
    return std::max(unpadded(file, samples).size(), padTo);
}

std::vector<GeneratedFile> generateDriveFiles(int count, quint32 seed) {
    QRandomGenerator random(seed);
    std::vector<GeneratedFile> files;
    // A negative count would become a huge size_t; it is taken as 0 and gives an empty list.
    files.reserve(size_t(std::max(count, 0)));
    const QDate start(2019, 1, 7);
    for (int index = 0; index < count; ++index) {
        // Every fiftieth file repeats an earlier name, as copies do on a real drive.
        if (index % 50 == 49) {
            // Each pass adds exactly one file, so `files` holds `index` entries here. The first
            // copy is made at index 49 and picks among entries 0 to 48.
            GeneratedFile copy = files[size_t(random.bounded(index))];
            files.push_back(copy);
            continue;
        }
        const Kind& kind = kKinds[random.bounded(int(kKinds.size()))];
        const QDate date = start.addDays(random.bounded(6 * 365));
        // Site and supplier are drawn even when the pattern has no place for them, so each new
        // file uses the same sequence of draws. The number is the index plus one in four digits:
        // index 6 with "IMG_%1" gives "IMG_0007".
        const QString name =
            QString::fromUtf8(kind.pattern)
                .replace(QLatin1String("%1"),
                         QString::number(index + 1).rightJustified(4, QLatin1Char('0')))
                .replace(QLatin1String("%2"),
                         QString::fromUtf8(kSites[random.bounded(int(kSites.size()))]))
                .replace(QLatin1String("%3"),
                         QString::fromUtf8(kSuppliers[random.bounded(int(kSuppliers.size()))]))
                .replace(QLatin1String("%4"), date.toString(QStringLiteral("yyyy-MM-dd")));
        // The upper bound of bounded() is excluded, hence the + 1: a range of 1 to 4 KB gives 1024
        // to 4096 bytes.
        files.push_back({name + QLatin1Char('.') + QLatin1String(kind.extension),
                         QString::fromUtf8(kind.mimeType), QString::fromUtf8(kind.sample),
                         qsizetype(random.bounded(kind.minKb * 1024, kind.maxKb * 1024 + 1))});
    }
    return files;
}

// Uses the global generator, so unlike the generated files these ids differ from run to run.
// Leading zeros are kept: the value 0xab ends in "00000000000000ab".
std::string newDriveId(const char* prefix) {
    const quint64 value = QRandomGenerator::global()->generate64();
    return std::string(prefix) +
           QByteArray::number(value, 16).rightJustified(16, '0').toStdString();
}

std::string isoNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
}

Json* ownedDrive(ServiceContext& context, Json& area, const char* provider,
                 bool (*expand)(Json& entries), const HttpRequest& request, Responder& responder,
                 std::string* accountKey) {
    const std::optional<Caller> caller = callerOf(context, request, responder);
    if (!caller)
        return nullptr;
    const std::optional<std::string> key =
        ownAccount(context, provider, *caller, request, responder);
    if (!key)
        return nullptr;
    // Written only once both the caller and the account are known; on a null return the caller's
    // variable is left as it was.
    if (accountKey)
        *accountKey = *key;
    Json& drives = area["drives"];
    if (!drives.is_object())
        drives = Json::object();
    Json& entries = drives[*key];
    if (!entries.is_array())
        entries = Json::array();
    // `expand` runs at each call, so it has to return true only when it changed the entries and do
    // nothing to a list already expanded. The pointer returned leads into `area` and must not be
    // kept across changes that add drives.
    if (expand(entries))
        context.store.changed();
    return &entries;
}

}  // namespace vellutara::service
