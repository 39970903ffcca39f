#pragma once

// The side panel that shows any document a module page holds (a drive file, a mail
// attachment): chosen by the name's extension, a PDF, a workbook's sheets, an office document
// converted to PDF, a picture or a text; with opening in the system's application, printing,
// saving to disk and, for a signed ".p7m" envelope, saving the extracted document to a drive.
//
//   apriDocumento(this, [api, id] { return api->download(id); }, QStringLiteral("Offerta.docx"),
//                 [api, id] { return api->downloadAsPdf(id); });

#include "core/xlsx_sheet.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vellutara {

class PanelBar;
class VButton;
class XlsxReadControl;

using BytesLoader = std::function<QCoro::Task<QByteArray>()>;

class FileViewerPanel : public QWidget {
    Q_OBJECT
public:
    // What the body shows, the first that applies.
    enum class Corpo {
        fallito,
        pdf,
        fogli,
        pdfOffice,
        preparazione,
        erroreOffice,
        immagine,
        testo,
        senzaAnteprima,
        caricamento,
    };

    static constexpr double kSpinnerSize = 24.0;
    static constexpr int kTextPixelSize = 13;
    static constexpr double kSaveDialogWidth = 480.0;
    // Text past this many bytes is not drawn: a log of hundreds of megabytes would take the
    // panel minutes to lay out. The whole file still opens in its application.
    static constexpr qsizetype kTextCapBytes = 256 * 1024;
    // A line of the text view is laid out whole, in time that grows faster than its length: a
    // longer line is broken into lines of at most this many characters, at a space when one is
    // near its end.
    static constexpr int kLongestLine = 1000;
    // Combining marks kept on one character: ordinary writing stacks two or three, and a run of
    // thousands on one letter is shaped as one cluster.
    static constexpr int kMostMarks = 8;

    FileViewerPanel(BytesLoader loader, QString fileName, BytesLoader pdfLoader = {},
                    QWidget* parent = nullptr);
    ~FileViewerPanel() override;

    // After the last ".", in lower case; empty without a ".".
    static QString estensione(const QString& name);
    static bool isOffice(const QString& extension);
    static bool isImage(const QString& extension);
    static bool isText(const QString& extension);
    // The first kTextCapBytes of `bytes` as text: UTF-8, or UTF-16 or UTF-32 after their byte
    // order mark; bytes that are not UTF-8 at all read as Latin-1, stray bad sequences in UTF-8
    // become U+FFFD. Never fails.
    static QString testoDi(const QByteArray& bytes);

    static QString noMicrosoftAccountMessage();
    static QString officeFailedMessage();
    static QString noApplicationMessage();
    static QString driveSaveFailedMessage();

    // The given file name ends with ".p7m", in any case.
    bool isP7m() const { return p7m_; }
    // The document's current name: the given one, or the extracted document's.
    const QString& nome() const { return nome_; }
    QString title() const;
    bool hasBytes() const { return bytes_.has_value(); }
    const std::optional<QByteArray>& bytes() const { return bytes_; }
    const QString& mime() const { return mime_; }
    const QStringList& firmatari() const { return firmatari_; }
    const std::optional<QString>& loadError() const { return loadError_; }
    const std::optional<QString>& officeError() const { return officeError_; }
    bool isPreparing() const { return preparing_; }
    bool isSaved() const { return saved_; }
    bool isSaving() const { return saving_; }
    // Files written for other applications; deleted when the panel goes.
    const QStringList& temporaryPaths() const { return temporaryPaths_; }
    // The workbook's read in the background, last started; called off when the panel goes.
    const std::shared_ptr<XlsxReadControl>& letturaFogli() const { return letturaFogli_; }
    Corpo corpo() const;

    PanelBar* bar() const { return bar_; }
    VButton* apriButton() const { return apri_; }
    VButton* stampaButton() const { return stampa_; }
    VButton* scaricaButton() const { return scarica_; }
    VButton* driveButton() const { return drive_; }
    // The body's content now.
    QWidget* bodyContent() const { return content_; }

    // The office preview again; what "Riprova" runs.
    QCoro::Task<> preparaOffice();
    // Asks for a drive folder and uploads the document there; true once it is saved.
    QCoro::Task<bool> salvaDrive();
    // The back action: an extracted document not yet saved asks first.
    QCoro::Task<> chiudi();
    // Opens the document in the system's application for its kind.
    void esterno();

private:
    QCoro::Task<> carica(BytesLoader loader);
    QCoro::Task<> scarica();
    QCoro::Task<> stampa();
    std::optional<QByteArray> pdfDaStampare() const;
    void refresh();
    void refreshBar();
    void refreshBody();
    QWidget* buildBody(Corpo corpo);

    QString fileName_;
    BytesLoader pdfLoader_;
    bool p7m_;
    QString nome_;
    std::optional<QByteArray> bytes_;
    QString mime_ = QStringLiteral("application/octet-stream");
    QStringList firmatari_;
    bool loadFailed_ = false;
    std::optional<QString> loadError_;
    bool saved_ = false;
    bool saving_ = false;
    std::optional<QByteArray> officePdf_;
    std::optional<QList<XlsxSheet>> sheets_;
    bool preparing_ = false;
    std::optional<QString> officeError_;
    QStringList temporaryPaths_;
    // Bumped by each office preparation, so only the latest one changes the state.
    int preparation_ = 0;
    std::shared_ptr<XlsxReadControl> letturaFogli_;

    PanelBar* bar_;
    VButton* apri_;
    VButton* stampa_;
    VButton* scarica_;
    VButton* drive_ = nullptr;
    QWidget* frame_;
    QWidget* content_ = nullptr;
    std::optional<Corpo> shown_;
};

// Opens the document in the side panel of the module page around `context`, in place of the
// panel open there; returns at once.
void apriDocumento(QWidget* context, BytesLoader loader, QString fileName,
                   BytesLoader pdfLoader = {});

}  // namespace vellutara
