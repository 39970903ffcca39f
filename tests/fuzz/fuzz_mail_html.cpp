// Fuzzes the mail HTML filter and what the mail view does with its output: Qt's HTML reader and
// a layout at a reader's width, under an offscreen GUI application. Whatever a mail holds, the
// filter keeps only ranges of it, in order, but for the lengths and spans it bounds; Qt is
// never handed tables, nor text in elements, nested deeper than the filter allows; the
// document stays within the size Qt can lay out; and an input whose reading and layout take
// longer than the per-input limit fails. A broken promise aborts, so libFuzzer keeps the input.

#include "controls/html_filter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextTable>
#include <QUrl>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

// The view's: a picture's worth of base64 within its 5 MB limit.
constexpr qsizetype kMaxRunLength = 5 * 1024 * 1024 / 3 * 4 + 5 * 1024 * 1024 / 16 + 256;

void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

// Answers every resource as the view does, so nothing is read from disk.
class ShownDocument : public QTextDocument {
protected:
    QVariant loadResource(int type, const QUrl&) override {
        if (type == QTextDocument::ImageResource) {
            QPixmap blank(1, 1);
            blank.fill(Qt::transparent);
            return blank;
        }
        return QString();
    }
};

int tableDepth(const QTextFrame* frame) {
    int deepest = 0;
    for (const QTextFrame* child : frame->childFrames()) {
        const int below = tableDepth(child) + (qobject_cast<const QTextTable*>(child) ? 1 : 0);
        deepest = std::max(deepest, below);
    }
    return deepest;
}

// Whether Qt, reading `html`, puts any text under more elements than the filter lets nest: a
// style sheet colours such text. Each tag opens at most one element, but for the table and row
// Qt makes around a cell (two for each table within the table limit): markup with fewer tags
// cannot nest so deep, and is not read a second time.
bool nestsTextPastTheLimit(const QString& html) {
    using namespace vellutara::html;
    if (html.count(u'<') + 2 * kMaxTableDepth <= kMaxElementDepth)
        return false;
    const QColor deep(1, 2, 3);
    ShownDocument document;
    document.setDefaultStyleSheet(QStringLiteral("* ").repeated(kMaxElementDepth + 1) +
                                  QStringLiteral("{ color: %1; }").arg(deep.name()));
    // Text at the end stands in every element the markup leaves open.
    document.setHtml(html + QStringLiteral("x"));
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().foreground().color() == deep)
                return true;
        }
    }
    return false;
}

// Whether `kept` is `given` less some of its characters, the rest in order.
bool isKeptFrom(const QString& kept, const QString& given) {
    qsizetype at = 0;
    for (const QChar c : kept) {
        while (at < given.size() && given[at] != c) ++at;
        if (at == given.size())
            return false;
        ++at;
    }
    return true;
}

// The text less its digits and decimal points: what stays the same where the filter writes a
// length or a span within its bounds in place of the mail's.
QString withoutNumbers(QString text) {
    text.removeIf([](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
    return text;
}

// Never destroyed: libFuzzer leaves through exit(), after which Qt's own statics are gone.
QGuiApplication* gApplication = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gApplication = new QGuiApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QElapsedTimer clock;
    clock.start();
    const QString given = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString shown = vellutara::html::filteredMailHtml(given, kMaxRunLength);
    // Numbers it holds within bounds are its own: the rest is the mail's.
    const QString shownLetters = withoutNumbers(shown);
    const QString givenLetters = withoutNumbers(given);
    require(shownLetters.size() <= givenLetters.size(), "the filter only leaves out");
    require(isKeptFrom(shownLetters, givenLetters),
            "what the filter keeps is the mail's own text, in order");

    ShownDocument document;
    document.setDocumentMargin(0);
    document.setHtml(shown);
    document.setTextWidth(600);
    require(document.size().height() >= 0, "the document lays out");
#ifdef VELLUTARA_FUZZ_TIME_LIMIT_MS
    // The reader's work alone is timed: the checks below read the markup again under a style
    // sheet whose selector Qt matches up every element's ancestors, which on a few thousand
    // elements nested to the limit costs more than the mail itself.
    require(clock.elapsed() <= VELLUTARA_FUZZ_TIME_LIMIT_MS,
            "the mail is read and laid out within the time a reader waits");
#endif
    // Past 2^23 pixels a float no longer moves from one line to the next and Qt's layout never
    // ends; with every length bounded, the largest input stays well below.
    require(document.size().height() < double(1 << 22) && document.size().width() < double(1 << 22),
            "the document stays within the size Qt lays out");
    require(tableDepth(document.rootFrame()) <= vellutara::html::kMaxTableDepth,
            "Qt nests tables no deeper than the filter allows");
    require(!nestsTextPastTheLimit(shown), "Qt nests elements no deeper than the filter allows");
    return 0;
}
