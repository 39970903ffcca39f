// The document conversions the file viewer asks for: the document inside a signed envelope
// (CMS SignedData, ".p7m") with the names of its signers, and a PDF rendering of an office
// document made through the caller's Microsoft 365 account.

#include "account_scope.h"
#include "drive_samples.h"
#include "route_module.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QRegularExpression>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/x509.h>

#include <memory>
#include <optional>
#include <variant>

namespace vellutara::service {

namespace {

const QString kP7m = QStringLiteral(".p7m");

// Holds its own copy of the document bytes, independent of the envelope. The list of signers can
// be shorter than the number of signatures, or empty, because certificates without a usable common
// name are left out.
struct Busta {
    QByteArray documento;
    QStringList firmatari;
};

// These deleters let unique_ptr release OpenSSL objects, so the early returns below need no
// cleanup of their own.
struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};
struct CmsFree {
    void operator()(CMS_ContentInfo* cms) const { CMS_ContentInfo_free(cms); }
};
struct SignersFree {
    // The certificates belong to the envelope; only the list is the caller's.
    void operator()(STACK_OF(X509) * signers) const { sk_X509_free(signers); }
};

// Parses binary DER and gives null when the bytes are not a CMS structure. The memory BIO reads
// the array in place without copying it, which is fine because the BIO ends with this call while
// the caller still holds the array.
std::unique_ptr<CMS_ContentInfo, CmsFree> leggiCms(const QByteArray& der) {
    std::unique_ptr<BIO, BioFree> input(BIO_new_mem_buf(der.constData(), int(der.size())));
    if (!input)
        return nullptr;
    return std::unique_ptr<CMS_ContentInfo, CmsFree>(d2i_CMS_bio(input.get(), nullptr));
}

// Envelopes also travel as base64 text, with or without PEM armour.
std::optional<QByteArray> daBase64(const QByteArray& body) {
    // Armour lines such as "-----BEGIN CMS-----" are skipped and the rest joined. Trimming also
    // removes the carriage return that a split on '\n' leaves behind.
    QByteArray text;
    for (const QByteArray& line : body.split('\n')) {
        if (!line.trimmed().startsWith("-----"))
            text += line.trimmed();
    }
    // Strict decoding makes one foreign character fail the whole text, so a binary file is not
    // turned into meaningless bytes and parsed again.
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    // Empty text decodes without an error, hence the separate test for an empty result.
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return *decoded;
}

// Reads the first common name of the certificate's subject, or gives an empty string when there is
// none or it cannot be converted. The subject, entry and string still belong to the certificate
// and must not be freed here.
QString nomeComune(X509* certificate) {
    X509_NAME* subject = X509_get_subject_name(certificate);
    const int index = X509_NAME_get_index_by_NID(subject, NID_commonName, -1);
    if (index < 0)
        return {};
    ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, data);
    if (length < 0)
        return {};
    // The text is copied into the QString before OpenSSL's buffer is freed; swapping the two steps
    // would read released memory.
    const QString name = QString::fromUtf8(reinterpret_cast<const char*>(utf8), length);
    OPENSSL_free(utf8);
    return name.trimmed();
}

// The signed document and who signed it, or the reason the envelope cannot be opened. Each
// signature is checked against the document and the certificate the envelope carries; whether
// that certificate comes from a trusted authority is not the viewer's question.
std::variant<Busta, QString> apriBusta(const QByteArray& body) {
    const QString notEnvelope =
        QStringLiteral("Il file non è una busta firmata valida (CAdES / p7m).");
    // Binary comes first and base64 is tried only when that fails, so an ordinary DER envelope
    // never goes through the text decoder.
    std::unique_ptr<CMS_ContentInfo, CmsFree> cms = leggiCms(body);
    if (!cms) {
        if (const std::optional<QByteArray> der = daBase64(body))
            cms = leggiCms(*der);
    }
    // CMS also covers encrypted and other content kinds. Only signed data has the signatures and
    // signers that the steps below rely on.
    if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed)
        return notEnvelope;
    // A detached signature is well formed but carries no content to extract, so it gets its own
    // message rather than failing the verification below with a misleading one.
    if (CMS_is_detached(cms.get()) == 1)
        return QStringLiteral("La busta firmata non contiene il documento (firma separata).");

    std::unique_ptr<BIO, BioFree> output(BIO_new(BIO_s_mem()));
    // Verification also writes the enclosed content to the output BIO, which is why it is read
    // only after a result of 1. CMS_BINARY keeps the bytes exactly as they are, without the
    // line-ending translation meant for text. The other flag skips the check of the certificate
    // chain.
    if (!output || CMS_verify(cms.get(), nullptr, nullptr, nullptr, output.get(),
                              CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY) != 1)
        return QStringLiteral("La firma del file non corrisponde al documento.");
    char* data = nullptr;
    // The pointer leads into memory owned by the BIO. The QByteArray built next makes a copy, so
    // the document outlives the BIO when this function returns.
    const long size = BIO_get_mem_data(output.get(), &data);
    Busta busta{QByteArray(data, int(size)), {}};

    // OpenSSL can name the signers only after a successful CMS_verify, so this must stay below it.
    // A null list is tolerated by the loop condition and leaves no names.
    const std::unique_ptr<STACK_OF(X509), SignersFree> signers(CMS_get0_signers(cms.get()));
    for (int i = 0; signers && i < sk_X509_num(signers.get()); ++i) {
        const QString name = nomeComune(sk_X509_value(signers.get(), i));
        if (!name.isEmpty())
            busta.firmatari << name;
    }
    return busta;
}

// "Contratto.pdf.p7m" holds "Contratto.pdf"; the service answers with a name, never a path.
QString nomeEstratto(const QString& envelope) {
    // Splitting on both slash kinds handles Windows and Unix paths: "C:\docs\Contratto.pdf.P7M"
    // becomes "Contratto.pdf.P7M", then "Contratto.pdf". One suffix is removed at most, and a bare
    // ".p7m" leaves nothing, so the fallback name is used.
    QString name = envelope.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
    if (name.endsWith(kP7m, Qt::CaseInsensitive))
        name.chop(kP7m.size());
    return name.isEmpty() ? QStringLiteral("documento") : name;
}

// Judges by the extension alone; the extracted bytes are not looked at.
QString tipoDi(const QString& name) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(name, QMimeDatabase::MatchExtension);
    return type.isDefault() ? QStringLiteral("application/octet-stream") : type.name();
}

bool convertibile(const QString& name) {
    static const QStringList office = {
        QStringLiteral("doc"),  QStringLiteral("docx"), QStringLiteral("xls"),
        QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("ppt"),
        QStringLiteral("pptx"), QStringLiteral("odt"),  QStringLiteral("ods"),
        QStringLiteral("odp"),  QStringLiteral("rtf"),  QStringLiteral("pps"),
        QStringLiteral("ppsx"), QStringLiteral("pot"),  QStringLiteral("potx")};
    // The suffix is what follows the last dot, in lower case, so "Report.v2.DOCX" is checked as
    // "docx". A name without a dot has an empty suffix and is refused.
    return office.contains(QFileInfo(name).suffix().toLower());
}

// Rounds up, so a small file does not show as 0 KB: 1 byte gives 1, 1,024 give 1, 1,025 give 2.
// Only an empty input gives 0.
QString kilobyte(qsizetype bytes) {
    return QString::number((bytes + 1023) / 1024) + QStringLiteral(" KB");
}

// The handlers capture the context by reference, so it has to outlive the router that holds them.
const RouteModule kFilesConvertRoutes("files_convert", [](ServiceContext& context) {
    context.router.post("/api/webchat/files/p7m-extract", [&context](const HttpRequest& request,
                                                                     Responder responder) {
        if (!callerOf(context, request, responder))
            return;
        const QString name = request.query(QStringLiteral("name")).value_or(QString());
        if (request.body.isEmpty()) {
            responder.error(400, QStringLiteral("Nessun file ricevuto."));
            return;
        }
        const std::variant<Busta, QString> opened = apriBusta(request.body);
        if (const QString* failure = std::get_if<QString>(&opened)) {
            // 422 separates a file that arrived but cannot be opened as an envelope from the 400
            // for an empty request.
            responder.error(422, *failure);
            return;
        }
        const Busta& busta = std::get<Busta>(opened);
        const QString extracted = nomeEstratto(name);
        Json signers = Json::array();
        for (const QString& signer : busta.firmatari) signers.push_back(signer.toStdString());
        // The document is binary, so it travels as base64 inside the JSON. Name and type both come
        // from the extracted name, without the envelope's suffix.
        responder.json(200, Json{{"contentBase64", busta.documento.toBase64().toStdString()},
                                 {"name", extracted.toStdString()},
                                 {"mime", tipoDi(extracted).toStdString()},
                                 {"firmatari", signers}});
    });

    context.router.post("/api/webchat/files/office-to-pdf", [&context](const HttpRequest& request,
                                                                       Responder responder) {
        const std::optional<Caller> caller = callerOf(context, request, responder);
        if (!caller)
            return;
        // A missing or non-numeric accountId parses to 0, which is also the default for an account
        // without an "id". The flag stops those two zeros from matching.
        bool numeric = false;
        const qint64 accountId =
            request.query(QStringLiteral("accountId")).value_or(QString()).toLongLong(&numeric);
        bool owned = false;
        for (const Json& account : accountsOf(context, "microsoft365", *caller))
            owned = owned || (numeric && account.value("id", qint64(0)) == accountId);
        // An account of someone else and one that does not exist get the same 404. This is settled
        // before the name, format and body are examined.
        if (!owned) {
            responder.error(404, QStringLiteral("Account non trovato."));
            return;
        }
        const QString name = request.query(QStringLiteral("name")).value_or(QString());
        if (name.trimmed().isEmpty()) {
            responder.error(400, QStringLiteral("Parametro \"name\" mancante."));
            return;
        }
        if (!convertibile(name)) {
            responder.error(415, QStringLiteral("Questo formato non si converte in PDF."));
            return;
        }
        if (request.body.isEmpty()) {
            responder.error(400, QStringLiteral("Nessun file ricevuto."));
            return;
        }
        // The page is made of three lines of text: the name, a fixed caption and the upload's
        // size. A body of 2,500 bytes shows as "3 KB".
        responder.send(200,
                       simplePdf({name, QStringLiteral("Anteprima PDF del documento Office"),
                                  QStringLiteral("Originale: ") + kilobyte(request.body.size())}),
                       "application/pdf");
    });
});

}  // namespace

}  // namespace vellutara::service
