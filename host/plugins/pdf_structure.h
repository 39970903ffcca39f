#pragma once

// A look at a PDF's bones before QtPdf reads it. The PDF library walks the page tree without
// noticing a loop and unpacks a page's drawing whole, however large, under one lock shared by
// every document: a file of a few hundred bytes holds it forever and a megabyte of packed
// drawing becomes a gigabyte. This reads what the library would read (the cross-reference,
// or every `N G obj` when that is broken; object streams; the page tree; each page's drawing
// streams, decrypted when the document opens without a password) and refuses what the
// library cannot take, with the reason in Italian.

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace vellutara::host {

class PdfStructure {
public:
    // A page tree deeper than this is refused; the library gives up only past 1 024 levels.
    static constexpr int kMaxTreeDepth = 256;
    // The most a page's drawing (its contents, the forms, patterns and appearances it uses)
    // may unpack to: the library draws such a page in well under a second.
    static constexpr qint64 kMaxPageBytes = 32 * 1024 * 1024;
    // The most one object stream, and all of them together, may unpack to: the library
    // unpacks each whole as soon as one of its objects is needed.
    static constexpr qint64 kMaxObjectStreamBytes = 32 * 1024 * 1024;
    static constexpr qint64 kMaxObjectStreamsBytes = 96 * 1024 * 1024;

    // Reads the document's structure; `bytes` must outlive the check.
    explicit PdfStructure(const QByteArray& bytes);
    ~PdfStructure();
    PdfStructure(const PdfStructure&) = delete;
    PdfStructure& operator=(const PdfStructure&) = delete;

    // Why the library must not read the document (a page tree that loops or is too deep, an
    // object stream too large), or nothing when it may.
    std::optional<QString> documentFault() const;

    // Why page `page` (zero-based, of `pageCount` the library found) must not be drawn: its
    // drawing unpacks to more than kMaxPageBytes. `cancelled`, when given, stops the look
    // early (with no fault).
    std::optional<QString> pageFault(int page, int pageCount,
                                     const std::atomic<bool>* cancelled = nullptr) const;

    static QString loopMessage();
    static QString depthMessage();
    static QString objectStreamMessage();
    static QString pageMessage(int page);
    static QString encryptionMessage();

private:
    struct Reader;
    std::unique_ptr<Reader> reader_;
};

}  // namespace vellutara::host
