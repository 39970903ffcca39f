#pragma once

// The dialog that edits the signature the service keeps for one mailbox: the HTML source in a
// plain field with bold, italic, underline and "remove formatting", an import from the
// clipboard, and a live preview. The source is only editable once the stored signature has
// been read: a failed read offers to read it again, never an empty field whose save would
// wipe the stored signature.
//
//   showSignatureDialog(this, accountId);

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace vellutara {

class SafeHtmlView;
class VButton;
class VTextController;
class VTextField;

namespace signature {

// The text with the selection [start, end) wrapped in <tag>…</tag>; nothing for an empty or
// out-of-range selection.
std::optional<QString> wrapped(const QString& text, int start, int end, const QString& tag);
// The text with every tag inside [start, end) removed, or in the whole text when the range
// is empty or out of range; tags reaching outside the range stay.
QString withoutTags(const QString& text, int start, int end);

struct Import {
    // What to append to the signature; empty when the clipboard held nothing.
    QString appended;
    // The toast that tells what happened.
    QString message;
    bool error = false;
};
// The clipboard's text as it joins a signature: HTML as it is, plain text line by line in
// escaped <div> elements, an empty line as <div><br></div>.
Import fromClipboard(const QString& clipboard);

}  // namespace signature

class SignatureDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxWidth = 720.0;

    explicit SignatureDialog(qint64 accountId, QWidget* parent = nullptr);
    ~SignatureDialog() override;

    // Reads the stored signature; the field appears once it has answered.
    QCoro::Task<> load();
    void wrap(const QString& tag);
    void clearFormat();
    void paste();
    QCoro::Task<> save();

    VTextController* controller() const { return html_; }
    VTextField* field() const { return field_; }
    SafeHtmlView* preview() const { return preview_; }
    VButton* saveButton() const { return save_; }
    bool isLoading() const { return loading_; }
    bool loadFailed() const { return loadFailed_; }
    bool isSaving() const { return saving_; }
    // The HTML the preview shows now: the start of a signature too long to lay out at each
    // keystroke (see htmlStart), which previewCut() then tells.
    QString previewHtml() const;
    // The line under the preview that says it shows only the start; hidden when it shows all.
    QWidget* previewCut() const { return previewCut_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void redrawPreview();

    qint64 accountId_;
    VTextController* html_;
    VTextField* field_;
    SafeHtmlView* preview_;
    QWidget* previewCut_;
    QWidget* editor_;
    QWidget* spinner_;
    QWidget* failure_;
    VButton* save_;
    bool started_ = false;
    bool loading_ = true;
    bool loadFailed_ = false;
    bool saving_ = false;
};

// Opens the dialog for the mailbox over `context`'s window; returns once it has closed.
QCoro::Task<> showSignatureDialog(QWidget* context, qint64 accountId);

}  // namespace vellutara
