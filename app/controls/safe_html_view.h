#pragma once

// Shows HTML that comes from outside (mail bodies, signatures, assistant answers) read-only and
// selectable. It loads nothing but small embedded raster images and the inline parts its caller
// hands over, runs nothing, hides what the sender hid, and gives links back to the caller
// instead of opening them. A link shows where it goes in a tip while the pointer rests on it or
// the keyboard is on it; one whose text names another host than it opens is handed on only
// once the question "Il collegamento porta altrove" is answered with "Apri <host>".
// Pictures are decoded away from the UI thread (EmbeddedPictures) and laid out as they arrive;
// one that cannot be shown says why in its place.
//
//   auto* body = new SafeHtmlView;
//   body->setAccessibleName(QStringLiteral("Testo del messaggio"));
//   body->setInlineParts(mail.inlineParts);
//   body->setHtml(mail.html);
//   connect(body, &SafeHtmlView::linkActivated, this, [](const QUrl& url) { open(url); });

#include <QHash>
#include <QSet>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

namespace vellutara {

class EmbeddedPictures;
struct LinkElsewhere;
struct VTokens;
class VTooltip;

class SafeHtmlView : public QTextBrowser {
    Q_OBJECT
public:
    // An embedded image or inline part larger than this is refused before it is decoded.
    static constexpr qsizetype kMaxImageBytes = 5 * 1024 * 1024;
    // The tallest a picture is shown, in logical pixels; its width is at most the view's.
    static constexpr int kMaxPictureHeight = 4096;

    explicit SafeHtmlView(QWidget* parent = nullptr);
    ~SafeHtmlView() override;

    // Replaces the content. Hidden elements (display:none, visibility:hidden, mso-hide:all, the
    // hidden attribute), scripts, and form fields, frames and titles (textarea, iframe, noembed,
    // noframes, xmp, title) with their content are left out; everything else is shown as Qt
    // draws HTML.
    void setHtml(const QString& html);
    // The parts that "cid:" addresses may name, keyed by Content-ID without angle brackets.
    // A "cid:" address with no part here shows nothing.
    void setInlineParts(QHash<QString, QByteArray> parts);
    // The pictures of the content, shared with the other views of one mail: a picture any of
    // them has decoded is not decoded again. By default the view keeps its own, for its
    // current content.
    void setPictures(std::shared_ptr<EmbeddedPictures> pictures);
    const std::shared_ptr<EmbeddedPictures>& pictures() const { return pictures_; }

    // True (the default): no scroll bar of its own down the side; the view is as tall as its
    // content at its width, for a mail reader's column or a chat bubble. False: a scrolling box.
    void setFitsContent(bool fits);
    bool fitsContent() const { return fitsContent_; }
    // True: the view is drawn on white mail paper in either theme (MailPaper), so what the HTML
    // leaves uncoloured, links included, takes the light theme's colours. False (the default):
    // the theme's own.
    void setOnPaper(bool onPaper);
    // The height the content needs at the current width, scroll bar and frame included.
    int contentHeight() const;

    // Whether a link may go to the caller: https, http to a loopback host, and mailto.
    static bool isOpenableLink(const QUrl& url);
    // Which links go to the caller (isOpenableLink unless set); the others are refused.
    void setLinkRule(std::function<bool(const QUrl&)> opens);

    // The text of the link at `position` in the document that opens `href`, whole however its
    // formats split it; empty when no such link stands there.
    QString linkTextAt(int position, const QString& href) const;
    // The tip that shows where the link under the pointer or the keyboard goes.
    VTooltip* linkTip() const { return linkTip_; }
    // The question whether to open a link whose text names another host, and its answers.
    static QString elsewhereTitle() { return QStringLiteral("Il collegamento porta altrove"); }
    static QString elsewhereMessage(const LinkElsewhere& hosts);
    static QString elsewhereOpenLabel(const LinkElsewhere& hosts);

    bool hasHeightForWidth() const override { return fitsContent_; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A link the user activated, already checked with the link rule and, when its text names
    // another host, answered "Apri"; the caller opens it.
    void linkActivated(const QUrl& url);
    // A link the user activated that the link rule refuses.
    void linkRefused(const QUrl& url);
    // The height the content needs at the current width changed (in fitting mode).
    void contentHeightChanged(int height);

protected:
    // Every resource the document asks for comes here: only embedded images and the parts
    // given are answered, everything else is answered with an empty placeholder.
    QVariant loadResource(int type, const QUrl& name) override;
    // Never navigates: a source would be read from a file.
    void doSetSource(const QUrl& name, QTextDocument::ResourceType type) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void activateLink(const QUrl& url);
    // The link the keyboard selected, or empty.
    QString selectedLink() const;
    QCoro::Task<> askBeforeOpening(QUrl url, QString shown, QString target);
    // The tip for the link `href` under the pointer, or where the keyboard is when the pointer
    // is not on one.
    void showLinkTip(const QUrl& href);
    void hideLinkTip();
    void applyTokens(const VTokens& tokens);
    void rebuild();
    QVariant decodedImage(const QUrl& url);
    void followPictures();
    // Lays out again the pictures that arrived since the last time.
    void showArrivedPictures();
    // The width a picture is fitted to in the current column.
    int pictureWidth() const;
    // The pictures asked for, fitted to the column as it is now.
    void refitPictures();
    // Said in the place of a picture that is not shown.
    QPixmap refusalPicture(const QString& text) const;
    void syncHeight();
    // The height for width, from a document laid out at textWidth, kept for the next ask.
    int remember(int width, QSizeF size, int textWidth) const;

    // The content as given, less what it hides.
    QString shown_;
    QString styleSheet_;
    QHash<QString, QByteArray> parts_;
    std::shared_ptr<EmbeddedPictures> pictures_;
    bool ownsPictures_ = true;
    // The pictures the current content asked for, and those that arrived since it was laid out.
    QSet<QUrl> asked_;
    QSet<QUrl> arrived_;
    // A column resized step by step is fitted once it rests.
    QTimer refit_;
    QColor refusalFill_;
    QColor refusalInk_;
    QColor refusalEdge_;
    // Lays the content out at widths other than the current one, for heightForWidth.
    mutable std::unique_ptr<QTextDocument> measure_;
    mutable QHash<int, int> heights_;
    std::function<bool(const QUrl&)> linkRule_;
    // Where the pointer released the button that activated a link, while it does.
    std::optional<QPoint> releasedAt_;
    // Where the pointer is over the text, while it is.
    std::optional<QPoint> pointerAt_;
    // Stands over the link the tip points at.
    QWidget* linkSpot_ = nullptr;
    VTooltip* linkTip_ = nullptr;
    bool asking_ = false;
    bool fitsContent_ = true;
    bool onPaper_ = false;
    int lastHeight_ = -1;
};

}  // namespace vellutara
