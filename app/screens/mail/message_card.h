#pragma once

// One message of a conversation in the mail reader: sender and date, the attachments with open
// and save, and the body as plain text or as sanitised HTML on a white sheet, with the quoted
// history cut away and the inline pictures shown in place.
//
//   auto* card = new MessageCard({.accountId = 3, .message = message, .selected = true});
//
// The attachment lists and inline pictures read once stay in MailReadCache for the next time
// the message is opened.

#include "controls/html_parts.h"
#include "models/rec.h"

#include <QFrame>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <qcoro/qcorotask.h>

#include <list>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QVBoxLayout;

namespace vellutara {

class HtmlBodyCutter;
class EmbeddedPictures;
class PartsCutLine;
class SafeHtmlView;
class ToneText;

// "05 mar, 14:07" in local time; a text that is not an ISO 8601 date-time comes back as it is.
QString formatMailDate(const QString& iso);
// "1023 B", "1,5 KB", "3,3 MB".
QString mailBytes(double size);
// The HTML before the first sign of a quoted earlier message (a reply block, a blockquote, an
// "Original Message" rule, a Da:/Inviato: header); the whole text when there is none.
QString stripQuoted(const QString& html);
// Every src="cid:ID" (either quote) whose ID is in `pictures` pointed at that data URL.
QString resolveCid(const QString& html, const QHash<QString, QString>& pictures);
// A long HTML body cut into parts that each read alone as the whole reads at that point: a
// later part begins with the head's style sheets and the start tags, as written, of the
// elements still open where it begins. Cuts fall only before a block's start tag once a part
// has `firstChars` (the first) or `partChars` characters, and only where every open element is
// a plain container (never inside a table, a list, a paragraph or a heading). Read in the same
// way as the HTML view reads it, so an element the view hides hides its whole content
// whichever part it falls in. A body with no such place is one part.
std::vector<QString> htmlBodyParts(const QString& html, qsizetype firstChars, qsizetype partChars);

// The name, else the address, of the message's sender; empty when there is none.
QString mailSenderName(const Rec& message);
QString mailSenderAddress(const Rec& message);

// What the reader has read of each message (its attachment records and inline pictures as
// data URLs), kept for the life of the process so that opening a message again reads nothing,
// within bounds: the least recently used messages leave first once there are more than
// kMaxMessages or their pictures take more than kMaxBytes.
class MailReadCache {
public:
    static constexpr int kMaxMessages = 200;
    static constexpr qsizetype kMaxBytes = 48 * 1024 * 1024;

    static MailReadCache& instance();

    // Messages of different mailboxes never share an entry.
    static QString keyOf(qint64 accountId, const QString& messageId);

    std::optional<std::vector<Rec>> attachments(const QString& key);
    void putAttachments(const QString& key, std::vector<Rec> records);
    QHash<QString, QString> pictures(const QString& key) const;
    // Ignored for a message whose list is not (or no longer) held.
    void putPicture(const QString& key, const QString& contentId, const QString& dataUrl);

    int size() const { return int(entries_.size()); }
    qsizetype bytes() const { return bytes_; }
    void clear();

    // A message whose pictures are being read, so a second card waits for them instead of
    // asking again.
    bool claim(const QString& key);
    void release(const QString& key);

private:
    struct Entry {
        QString key;
        std::vector<Rec> records;
        QHash<QString, QString> pictures;
        qsizetype bytes = 0;
    };
    std::list<Entry>::iterator find(const QString& key);
    void trim();

    // Most recently used first.
    std::list<Entry> entries_;
    qsizetype bytes_ = 0;
    QSet<QString> reading_;
};

struct MessageCardOptions {
    qint64 accountId = 0;
    Rec message;
    // The message open in the list: drawn with the primary border.
    bool selected = false;
};

class MessageCard : public QFrame {
    Q_OBJECT
public:
    static constexpr double kRadius = 14.0;
    static constexpr int kInitialsSide = 32;
    static constexpr double kBodyPixels = 14.7;
    static constexpr double kBodyLineHeight = 1.35;
    // A long HTML body is shown in parts, one view each: the first (about a screenful) as the
    // card is shown, the next ones one per turn of the event loop, so the card shows at once
    // and the window keeps answering while the rest is laid out. What one part may hold is
    // bounded as html_parts says.
    static constexpr qsizetype kFirstPartChars = html_parts::kFirstPartChars;
    static constexpr qsizetype kPartChars = html_parts::kPartChars;
    static constexpr qsizetype kMaxPartChars = html_parts::kMaxPartChars;
    static constexpr qsizetype kMaxWordChars = html_parts::kMaxWordChars;
    static constexpr int kMaxPartElements = html_parts::kMaxPartElements;
    static constexpr int kMaxPartItems = html_parts::kMaxPartItems;
    static constexpr int kMaxPartRows = html_parts::kMaxPartRows;
    static constexpr int kMaxPartPictures = html_parts::kMaxPartPictures;
    static constexpr int kMaxPartLines = html_parts::kMaxPartLines;
    // The parts shown before the reader is asked: the body stops there with the line that
    // says so (cutNotice) and its button, which shows as many more.
    static constexpr int kPartsPerStep = html_parts::kPartsPerStep;
    // A long plain body is shown in labels of kPlainPartChars, cut at line breaks, made as the
    // reader nears the end of those on show (within a screenful, or kPlainAheadPixels): text
    // takes Qt microseconds a character to lay out, seconds a megabyte, and a mail may hold
    // many megabytes nobody reads to the end.
    static constexpr qsizetype kPlainPartChars = 4 * 1024;
    static constexpr int kPlainAheadPixels = 800;

    // What the line under a body too long to show whole says: `percent` is how much of it is
    // on show.
    static QString cutNotice(int percent);
    static QString showMoreLabel() { return html_parts::showMoreLabel(); }

    // What a click on a link the body holds but may not open says.
    static QString linkRefused() {
        return QStringLiteral("Link non aperto: si aprono solo indirizzi web e di posta.");
    }

    explicit MessageCard(MessageCardOptions options, QWidget* parent = nullptr);
    ~MessageCard() override;

    const Rec& message() const { return options_.message; }
    QString messageId() const;
    bool isSelected() const { return options_.selected; }
    bool loadingAttachments() const { return loading_; }
    bool attachmentsFailed() const { return failed_; }
    const std::vector<Rec>& attachments() const { return atts_; }
    const QHash<QString, QString>& pictures() const { return cid_; }
    // The HTML the sheet shows, after the quoted history is cut and the pictures resolved.
    QString preparedHtml(const QString& content);
    // The sheet of an HTML body (its first part), else null.
    SafeHtmlView* sheet() const { return sheet_; }
    // Every part of the HTML body shown so far, in order; empty for a plain body.
    const std::vector<SafeHtmlView*>& sheetParts() const { return views_; }
    // Whether the whole body is on show (for a long plain body, once read to its end).
    bool bodyComplete() const;
    // Whether a long HTML body stopped after the parts allowed so far, with the line that says
    // so and offers the next ones on show.
    bool bodyCut() const;
    // The line under a body that was cut (hidden while there is none), with its button.
    PartsCutLine* cutLine() const { return cutLine_; }
    // The plain body (its first part), else null.
    QLabel* plainBody() const { return plain_; }
    // Every part of the plain body shown so far, in order; empty for an HTML body.
    const std::vector<QLabel*>& plainParts() const { return plainParts_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<> loadAttachments();
    QCoro::Task<> readPictures(std::vector<Rec> records);
    QCoro::Task<> open(Rec attachment);
    QCoro::Task<> download(Rec attachment);
    void showAttachments();
    void showBody();
    void showPart(size_t index);
    void addPart();
    // Shows the cut line when the parts allowed are all on show and more remain, else hides it.
    void syncCutLine();
    void showMoreParts();
    // The plain body's next part of at most `chars` characters, made and counted as read.
    QLabel* nextPlainPart(qsizetype chars);
    // Whether the end of the plain body's parts is on show or within reach of the next scroll.
    bool plainEndInSight() const;
    SafeHtmlView* newPartView();
    const QString& cutBody();
    bool isHtml() const;

    MessageCardOptions options_;
    QString key_;
    std::vector<Rec> atts_;
    bool loading_ = false;
    bool failed_ = false;
    QHash<QString, QString> cid_;
    std::optional<QString> cut_;
    std::optional<QString> prepared_;
    int picturesCounted_ = -1;
    // The cut body in parts as far as it has been read, before the pictures are resolved (a
    // cid: reference never spans a cut), and what each view was last given.
    std::unique_ptr<HtmlBodyCutter> cutter_;
    std::vector<QString> bodyParts_;
    std::vector<QString> shownParts_;
    std::vector<SafeHtmlView*> views_;
    // The mail's pictures, decoded once for all its parts and every time the body is shown
    // again as another inline picture arrives.
    std::shared_ptr<EmbeddedPictures> decoded_;
    bool listKnown_ = false;
    bool started_ = false;
    // How many parts of an HTML body may be on show before the reader asks for more.
    size_t partsAllowed_ = kPartsPerStep;

    QWidget* attachmentsBox_ = nullptr;
    QWidget* attachmentRows_ = nullptr;
    SafeHtmlView* sheet_ = nullptr;
    QVBoxLayout* sheetColumn_ = nullptr;
    QTimer* nextPart_ = nullptr;
    PartsCutLine* cutLine_ = nullptr;
    QLabel* plain_ = nullptr;
    QString plainText_;
    // How far the plain body has gone into parts.
    qsizetype plainRead_ = 0;
    std::vector<QLabel*> plainParts_;
    QVBoxLayout* plainColumn_ = nullptr;
    ToneText* sender_ = nullptr;
};

}  // namespace vellutara
