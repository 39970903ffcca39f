#pragma once

// The composer at the foot of every chat: the queue notice, the attachment chips, the growing
// text field that edits the controller's input, and the row of the attach menu, the permission
// mode, the model and the send or stop button. It keeps no chat data: the page and the drawer
// show the same unsent text.
//
//   auto* composer = new ChatInput(/*compact=*/true);

#include "controls/hoverable.h"

#include <QTextEdit>

#include <qcoro/qcorotask.h>
#include <QWidget>

#include <functional>
#include <memory>

namespace vellutara {

class SpringValue;
class VPopover;
class ChatInput;

namespace kit {
class AnimationController;
}

// The composer's text field: plain text only (a paste inserts its text, nothing is dropped
// into it), its keys first offered to the composer.
class ChatInputEditor : public QTextEdit {
    Q_OBJECT
public:
    // True when the composer took the key.
    using KeyHandler = std::function<bool(QKeyEvent* event)>;

    explicit ChatInputEditor(KeyHandler onKey, QWidget* parent = nullptr);

    // The lines the text takes at the current width, at least one.
    int lineCount() const;

    // The hint shown while the field is empty: on one line, cut with an ellipsis where the
    // field is too narrow (the platform's own placeholder would wrap under the first line).
    void setHint(const QString& hint);
    QString hint() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    KeyHandler onKey_;
    QString hint_;
};

// The round send button: the send glyph, or the smaller stop glyph while a reply runs and
// there is nothing to send, cross-fading between the two; it grows under the pointer and
// shrinks while pressed.
class ChatSendButton : public Hoverable {
    Q_OBJECT
public:
    static constexpr int kDiameter = 36;
    static constexpr double kPressedScale = 0.9;
    static constexpr double kHoveredScale = 1.06;

    explicit ChatSendButton(QWidget* parent = nullptr);
    ~ChatSendButton() override;

    // `stop`: the stop form. Without `enabled` it takes no taps and is drawn muted.
    void set(bool stop, bool enabled, std::function<void()> onTap);
    bool isStop() const { return stop_; }
    bool isEnabled() const { return enabled_; }
    // 0 showing the send glyph, 1 the stop glyph; in between while cross-fading.
    double stopValue() const;
    double scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool stop_ = false;
    bool enabled_ = false;
    SpringValue* fade_;
    SpringValue* scale_;
};

class ChatInput : public QWidget {
    Q_OBJECT
public:
    // The field grows up to this many lines.
    static constexpr int kMaxLines = 18;
    static constexpr int kMaxLinesCompact = 12;
    static constexpr int kAttachmentRowMs = 200;
    static constexpr int kChipLabelWidth = 220;
    // The model chip's label is cut beyond this width.
    static constexpr int kModelLabelPhone = 110;
    static constexpr int kModelLabelCompact = 150;
    static constexpr int kModelLabelWide = 240;
    static constexpr double kModelMenuMaxHeight = 360.0;

    explicit ChatInput(bool compact, QWidget* parent = nullptr);
    ~ChatInput() override;

    bool isCompact() const { return compact_; }
    ChatInputEditor* editor() const;
    ChatSendButton* sendButton() const;
    // The attach menu and the model menu.
    VPopover* attachMenu() const;
    VPopover* modelMenu() const;
    Hoverable* modeChip() const;
    // The text the mode chip shows beside its icon; empty when compact or on a phone.
    QString modeLabel() const;
    // The label of the model chip, before it is cut.
    QString modelLabel() const;
    // The queue notice, empty when nothing waits.
    QString queueNotice() const;
    // The placeholder shown now.
    QString placeholder() const;
    // The field's height limit in lines.
    int maxLines() const;
    // The attachment row: open (1), closed (0), or in between while it slides.
    double attachmentRowValue() const;
    // The labels of the chips, in order.
    QStringList chipLabels() const;
    // The highlight of the box: the field has the focus.
    bool isFocusHighlighted() const;

    // The menu actions, as the attach menu runs them.
    QCoro::Task<> pickLocal();
    QCoro::Task<> pickDrive();
    QCoro::Task<> pickMail();

    // The key handler of the field: true when the key was taken.
    bool handleKey(QKeyEvent* event);

    // The mode table: label and tooltip; a mode not in it counts as "default".
    static QString modeLabelOf(const QString& mode);
    static QString modeTooltipOf(const QString& mode);
    static char32_t modeIconOf(const QString& mode);
    static QString queueNoticeFor(int queued);

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void bind();
    void sync();
    void syncAttachments();
    void syncHeight();
    void restyleEditor();

    struct Private;
    bool compact_;
    std::unique_ptr<Private> d;
};

}  // namespace vellutara
