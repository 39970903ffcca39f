#pragma once

// A generated PDF and the e-mail that carries it, side by side. PdfMailPanel is a whole
// overlay panel: it generates the document once, previews it and offers Scarica, Stampa and
// Invia per mail, which puts a composer beside the preview. PdfMailSplit is that composer
// beside the previews of its attachments, for callers that keep their own PDFs. PdfStack and
// pdfPreviews show a list of PdfAttachmentView; pdfOf shows one.
//
// (PdfMailSplit is not MailSplit: that name is the connectors page's per-mailbox switch.)

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class QStackedWidget;

namespace vellutara {

class MailComposer;
class PhoneObserver;

namespace kit {
class AnimationController;
class SnapshotLayer;
}  // namespace kit
class VButton;
class VSegmented;

// One previewed attachment, as its caller describes it at every build.
struct PdfAttachmentView {
    // Names the attachment among its siblings ("fattura", "doc").
    QString id;
    QString label;
    QString fileName;
    // Absent while the document is being produced.
    std::optional<QByteArray> bytes;
    // Given: the card offers "Togli".
    std::function<void()> onRemove;
};

// A spinner while the bytes are absent, else the PDF view of them, named by the id, "-" and the
// byte count, so that other bytes make another view.
QWidget* pdfOf(const PdfAttachmentView& item);

// Cards of the attachments one under the other, sharing the height equally: label and file
// name, "Togli" when the item can be removed, and the expand button when the stack is given
// onExpand; the preview below.
class PdfStack : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 10;
    static constexpr double kRadius = 14.0;

    PdfStack(std::vector<PdfAttachmentView> items,
             std::function<void(const PdfAttachmentView&)> onExpand = {},
             QWidget* parent = nullptr);

    // The ids joined with "|": what identifies the column.
    QString key() const;
    QList<QWidget*> cards() const { return cards_; }

private:
    std::vector<PdfAttachmentView> items_;
    QList<QWidget*> cards_;
};

// One item: its bare preview; any other number: a PdfStack without expanding.
QWidget* pdfPreviews(const std::vector<PdfAttachmentView>& items);

// The incoming face of a document panel fading in while it rises from `rise` of its height
// below (nothing: in place).
kit::SnapshotLayer* riseIntoView(QWidget* target, kit::AnimationController* motion,
                                 double rise = 0.0);
// A generated PDF saved where the user chooses, said in a toast on `context` while it lasts; a
// cancelled save says nothing.
QCoro::Task<> scaricaPdf(QWidget* context, QString fileName, QByteArray pdf);

// The composer beside its attachments. Desktop: the composer at 42 % of the width (440 to 620
// pixels), the stack in a card beside it; an expanded attachment covers both with "Riduci".
// Phone: a "Messaggio" / "Anteprima" choice over one of the two. The composer lives on through
// every change, so nothing typed is lost.
class PdfMailSplit : public QWidget {
    Q_OBJECT
public:
    static constexpr double kComposerShare = 0.42;
    static constexpr int kComposerMin = 440;
    static constexpr int kComposerMax = 620;
    static constexpr int kGap = 14;
    // Another set of attachments fades in over this long.
    static constexpr int kListFadeMs = 260;
    // The row under an expanded attachment fades out over this long.
    static constexpr int kRowFadeMs = 200;

    PdfMailSplit(MailComposer* composer, std::vector<PdfAttachmentView> attachments,
                 QWidget* parent = nullptr);
    ~PdfMailSplit() override;

    void setAttachments(std::vector<PdfAttachmentView> attachments);
    MailComposer* composer() const { return composer_; }

    // The composer's width for an area `available` pixels wide.
    static int composerWidth(int available);
    // The second tab's label for that many attachments.
    static QString previewTabLabel(int attachments);

    std::optional<QString> expandedId() const { return expandedId_; }
    void expand(const QString& id);
    // The expanded attachment, when its id is still among the attachments.
    const PdfAttachmentView* expanded() const;
    VButton* reduceButton() const { return reduce_; }
    VSegmented* tabs() const { return tabs_; }
    int tab() const { return tab_; }
    PdfStack* stack() const { return stack_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();

    QPointer<MailComposer> composer_;
    std::vector<PdfAttachmentView> attachments_;
    std::optional<QString> expandedId_;
    int tab_ = 0;
    PhoneObserver* phone_;
    QWidget* holder_ = nullptr;
    QWidget* composerSlot_ = nullptr;
    PdfStack* stack_ = nullptr;
    VButton* reduce_ = nullptr;
    VSegmented* tabs_ = nullptr;
    kit::AnimationController* listMotion_;
    kit::AnimationController* rowMotion_;
    // The ids of the column on show; none before the first build.
    std::optional<QString> shownKey_;
    // The row has faded out under the expanded attachment.
    bool rowFaded_ = false;
};

struct PdfMailPanelOptions {
    QString title;
    QString fileName;
    // Run once, when the panel opens.
    std::function<QCoro::Task<QByteArray>()> generate;
    // Builds the composer of "Invia per mail", given where it stands, the way back to the
    // preview and the generated bytes.
    std::function<MailComposer*(QWidget* context, std::function<void()> back,
                                std::function<QCoro::Task<QByteArray>()> bytes)>
        composerBuilder;
    // Buttons placed before Scarica; the panel takes them over.
    QList<QWidget*> actions;
    // Previewed after the document.
    std::vector<PdfAttachmentView> extraAttachments;
};

class PdfMailPanel : public QWidget {
    Q_OBJECT
public:
    // The two faces swap over this long, the incoming one rising from this share of the
    // height below.
    static constexpr int kFaceMs = 300;
    static constexpr double kFaceRise = 0.025;

    explicit PdfMailPanel(PdfMailPanelOptions options, QWidget* parent = nullptr);
    ~PdfMailPanel() override;

    static QString failureText(const QString& failure) {
        return QStringLiteral("Impossibile generare il PDF: ") + failure;
    }

    std::optional<QByteArray> pdfBytes() const { return pdfBytes_; }
    std::optional<QString> error() const { return error_; }
    bool isComposing() const { return composing_; }
    void setComposing(bool composing);

    VButton* downloadButton() const { return download_; }
    VButton* printButton() const { return print_; }
    VButton* mailButton() const { return mail_; }
    // The composer face's split while composing.
    PdfMailSplit* split() const { return split_; }

private:
    QCoro::Task<> generate();
    QCoro::Task<> download();
    QCoro::Task<> print();
    void refresh();
    std::vector<PdfAttachmentView> attachments() const;

    PdfMailPanelOptions options_;
    std::optional<QByteArray> pdfBytes_;
    std::optional<QString> error_;
    bool composing_ = false;
    QStackedWidget* faces_;
    QWidget* previewBody_;
    VButton* download_;
    VButton* print_;
    VButton* mail_;
    PdfMailSplit* split_ = nullptr;
    kit::AnimationController* faceMotion_;
};

}  // namespace vellutara
