#include "core/xlsx_reader.h"

#include "kit/background_pool.h"
#include "models/app_error.h"

#include <QBuffer>
#include <QHash>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipfileinfo.h>
#include <quazip/unzip.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

namespace vellutara {

namespace {

const QString kNotExcel = QStringLiteral("Non è un file Excel (.xlsx).");
const QString kNoSheets = QStringLiteral("Il file non contiene fogli leggibili.");
const QString kTooLarge = QStringLiteral("Il file Excel è troppo grande per essere letto.");
const QString kCancelled = QStringLiteral("Lettura del file Excel annullata.");

AppError damaged(const QString& what) {
    return AppError(QStringLiteral("Il file Excel è danneggiato (%1).").arg(what));
}

// ---- Numbers and texts of the cells ---------------------------------------------------------

// A whole number as the file writes it: optional sign, decimal digits, nothing else.
std::optional<qint64> wholeNumber(QStringView text) {
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+')) {
        negative = text[at] == u'-';
        ++at;
    }
    if (at == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; at < text.size(); ++at) {
        const char16_t c = text[at].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        if (value > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::nullopt;
        value = value * 10 + (c - u'0');
    }
    return negative ? -value : value;
}

int wholeOr(QStringView text, int fallback) {
    const std::optional<qint64> value = wholeNumber(text);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max())
        return fallback;
    return int(*value);
}

// A finite real number in decimal or exponent notation; nothing else (no "inf", no "nan").
std::optional<double> realNumber(QStringView text) {
    std::array<char, 64> ascii{};
    if (text.isEmpty() || text.size() >= qsizetype(ascii.size()))
        return std::nullopt;
    qsizetype length = 0;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool allowed = (u >= u'0' && u <= u'9') || u == u'.' || u == u'-' || u == u'+' ||
                             u == u'e' || u == u'E';
        if (!allowed)
            return std::nullopt;
        ascii[length++] = char(u);
    }
    const char* begin = ascii.data();
    const char* end = begin + length;
    if (*begin == '+') {
        ++begin;
        if (begin == end || *begin == '-' || *begin == '+')
            return std::nullopt;
    }
    double value = 0;
    const auto [stop, error] = std::from_chars(begin, end, value);
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString two(qint64 number) {
    return number < 10 && number >= 0 ? QLatin1Char('0') + QString::number(number)
                                      : QString::number(number);
}

// The decimal text of a double as a JavaScript-like printer writes it: shortest digits that
// read back, plain from 1e-6 to below 1e21, exponent outside; a whole plain value keeps ".0".
QString shortestText(double value) {
    std::array<char, 64> buffer{};
    const double magnitude = std::fabs(value);
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
                                      std::chars_format::scientific);
    const std::string_view written(buffer.data(), result.ptr - buffer.data());
    const std::size_t exponentAt = written.find('e');
    std::string digits;
    for (std::size_t i = 0; i < exponentAt; ++i) {
        if (written[i] != '.')
            digits += written[i];
    }
    int exponent = 0;
    std::from_chars(written.data() + exponentAt + 1 + (written[exponentAt + 1] == '+'),
                    written.data() + written.size(), exponent);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int count = int(digits.size());
    const int point = exponent + 1;  // digits before the decimal point
    std::string text = value < 0 ? "-" : "";
    if (magnitude == 0) {
        text += "0.0";
    } else if (point >= count && point <= 21) {
        text += digits + std::string(std::size_t(point - count), '0') + ".0";
    } else if (point > 0 && point <= 21) {
        text += digits.substr(0, std::size_t(point)) + '.' + digits.substr(std::size_t(point));
    } else if (point > -6 && point <= 0) {
        text += "0." + std::string(std::size_t(-point), '0') + digits;
    } else {
        text += digits.substr(0, 1);
        if (count > 1)
            text += '.' + digits.substr(1);
        text += 'e';
        text += point - 1 < 0 ? '-' : '+';
        text += std::to_string(std::abs(point - 1));
    }
    return QString::fromLatin1(text.data(), qsizetype(text.size()));
}

// Days from 1970-01-01 to a civil date and back (proleptic Gregorian calendar).
qint64 daysFromCivil(qint64 year, unsigned month, unsigned day) {
    year -= month <= 2;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = unsigned(year - era * 400);
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + qint64(dayOfEra) - 719468;
}

struct Civil {
    qint64 year;
    unsigned month;
    unsigned day;
};

Civil civilFromDays(qint64 days) {
    days += 719468;
    const qint64 era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned dayOfEra = unsigned(days - era * 146097);
    const unsigned yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned monthIndex = (5 * dayOfYear + 2) / 153;
    const unsigned day = dayOfYear - (153 * monthIndex + 2) / 5 + 1;
    const unsigned month = monthIndex < 10 ? monthIndex + 3 : monthIndex - 9;
    return {qint64(yearOfEra) + era * 400 + (month <= 2), month, day};
}

constexpr qint64 kDayMs = 86'400'000;
// The widest span of time a date value of the runtime is asked to hold, in milliseconds from
// 1970 either way; serial days beyond it are shown as the number they are.
constexpr double kLatestMs = 8.64e15;

// ---- Reading the archive ----------------------------------------------------------------------

// UTF-8 by the standard's strict rules: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isStrictUtf8(const QByteArray& bytes) {
    const auto* at = reinterpret_cast<const unsigned char*>(bytes.constData());
    const auto* end = at + bytes.size();
    while (at < end) {
        // Runs of ASCII are the common case: eight bytes at a time.
        while (end - at >= 8) {
            quint64 word;
            std::memcpy(&word, at, 8);
            if (word & 0x8080808080808080ULL)
                break;
            at += 8;
        }
        if (at == end)
            break;
        const unsigned char lead = *at;
        if (lead < 0x80) {
            ++at;
            continue;
        }
        int follow = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (end - at <= follow)
            return false;
        if (at[1] < low || at[1] > high)
            return false;
        for (int i = 2; i <= follow; ++i) {
            if (at[i] < 0x80 || at[i] > 0xBF)
                return false;
        }
        at += follow + 1;
    }
    return true;
}

// A part's text goes to the XML reader already decided: strict UTF-8, or else one character a
// byte (ISO 8859-1). The XML declaration's own encoding is not consulted.
void feed(QXmlStreamReader& xml, const QByteArray& bytes) {
    xml.setNamespaceProcessing(false);
    if (isStrictUtf8(bytes)) {
        // Text handed over as a QString locks the reader to UTF-8 for what follows, so the
        // bytes go in as they are, with no round trip through UTF-16.
        xml.addData(QString());
        xml.addData(bytes);
    } else {
        xml.addData(QString::fromLatin1(bytes));
    }
}

// What one read may still hold: values kept and elements opened, counted together. Every charge
// also looks whether the caller has called the read off.
class Budget {
public:
    Budget(qint64 values, XlsxReadControl* control) : left_(values), control_(control) {}

    void spend(qint64 count) {
        left_ -= count;
        spent_ += count;
        checkCalledOff();
        if (left_ < 0)
            refuse();
    }
    // For steps that keep nothing: a read called off ends at the next one.
    void checkCalledOff() const {
        if (control_ && control_->isCancelled()) {
            report();
            throw AppError(kCancelled);
        }
    }
    // Past a limit of its own (formats, sheets): the same refusal as the budget's.
    [[noreturn]] void refuse() const {
        report();
        throw AppError(kTooLarge);
    }
    void report() const {
        if (control_)
            control_->noteCharged(spent_);
    }

private:
    qint64 left_;
    qint64 spent_ = 0;
    XlsxReadControl* control_;
};

class Package {
public:
    // Each entry of the archive's directory is a value kept: a small archive can list millions.
    Package(const QByteArray& bytes, const detail::XlsxLimits& limits, Budget& budget)
        : bytes_(bytes), buffer_(&bytes_), zip_(&buffer_), limits_(limits), budget_(budget) {
        if (!zip_.open(QuaZip::mdUnzip))
            throw damaged(QStringLiteral("archivio illeggibile"));
        for (bool more = zip_.goToFirstFile(); more; more = zip_.goToNextFile()) {
            budget_.spend(1);
            unz64_file_pos position{};
            if (unzGetFilePos64(zip_.getUnzFile(), &position) != UNZ_OK)
                throw damaged(QStringLiteral("archivio illeggibile"));
            // The first of two equal names is the one a lookup finds.
            const QString name = zip_.getCurrentFileName();
            if (!entries_.contains(name))
                entries_.insert(name, position);
        }
        if (zip_.getZipError() != UNZ_OK)
            throw damaged(QStringLiteral("archivio illeggibile"));
    }

    bool has(const QString& path) const { return entries_.contains(path); }

    // The inflated bytes of one entry, read through a bounded buffer: the size the archive
    // declares is only a hint, and reading stops as soon as the limit is passed.
    QByteArray read(const QString& path) { return read(path, limits_.maxPartBytes); }
    QByteArray read(const QString& path, qint64 partLimit) {
        const auto found = entries_.constFind(path);
        unz64_file_pos position = found.value();
        // QuaZip opens "the current file"; the positions taken above make it that entry.
        if (!zip_.goToFirstFile() || unzGoToFilePos64(zip_.getUnzFile(), &position) != UNZ_OK)
            throw damaged(path);
        QuaZipFileInfo64 info;
        if (!zip_.getCurrentFileInfo(&info))
            throw damaged(path);
        const qint64 room = std::min(partLimit, limits_.maxTotalBytes - totalRead_);
        if (room < 0 || info.uncompressedSize > quint64(room))
            throw AppError(kTooLarge);
        QuaZipFile file(&zip_);
        if (!file.open(QIODevice::ReadOnly))
            throw damaged(path);
        QByteArray data;
        data.resize(qsizetype(info.uncompressedSize) + 1);
        qint64 filled = 0;
        for (;;) {
            // A large part takes a while to inflate: a read called off stops between chunks.
            budget_.checkCalledOff();
            if (filled == data.size()) {
                if (filled > room)
                    throw AppError(kTooLarge);
                data.resize(std::min<qint64>(room + 1, std::max<qint64>(filled * 2, 64 << 10)));
            }
            // At most a megabyte a call, so a call-off is seen between them.
            const qint64 got =
                file.read(data.data() + filled, std::min<qint64>(data.size() - filled, 1 << 20));
            if (got < 0)
                throw damaged(path);
            if (got == 0)
                break;
            filled += got;
        }
        if (filled > room)
            throw AppError(kTooLarge);
        file.close();
        if (file.getZipError() != UNZ_OK)
            throw damaged(path);
        data.truncate(qsizetype(filled));
        totalRead_ += filled;
        return data;
    }

private:
    QByteArray bytes_;
    QBuffer buffer_;
    QuaZip zip_;
    const detail::XlsxLimits& limits_;
    Budget& budget_;
    QHash<QString, unz64_file_pos> entries_;
    qint64 totalRead_ = 0;
};

// ---- Reading the parts ------------------------------------------------------------------------

// The local name of an attribute: what follows the first ":", unless the name starts with it.
QStringView localName(QStringView qualified) {
    const qsizetype colon = qualified.indexOf(u':');
    return colon > 0 ? qualified.mid(colon + 1) : qualified;
}

// Attributes are found by their name exactly as written, prefix included.
const QXmlStreamAttribute* findAttribute(const QXmlStreamAttributes& attributes, QStringView name) {
    for (const QXmlStreamAttribute& attribute : attributes) {
        if (attribute.qualifiedName() == name)
            return &attribute;
    }
    return nullptr;
}

bool hasAttribute(const QXmlStreamAttributes& attributes, QStringView name) {
    return findAttribute(attributes, name) != nullptr;
}

// Empty when missing.
QStringView attribute(const QXmlStreamAttributes& attributes, QStringView name) {
    const QXmlStreamAttribute* found = findAttribute(attributes, name);
    return found ? found->value() : QStringView();
}

// The text inside runs ("t") that may nest: a piece of text is kept once, in document order,
// however many open runs hold it, so nesting costs nothing beyond the text itself.
class RunText {
public:
    void open() { ++open_; }
    void close() {
        if (open_ > 0)
            --open_;
    }
    void add(QStringView text) {
        if (open_ > 0)
            text_.append(text);
    }
    qsizetype size() const { return text_.size(); }
    // The text collected from position `from` on.
    QString from(qsizetype from) const { return from == 0 ? text_ : text_.sliced(from); }
    void clear() {
        open_ = 0;
        text_.clear();
    }

private:
    int open_ = 0;
    QString text_;
};

// One part's XML, read token by token, each opened element charged to the read's budget as it
// comes: however the elements nest, a read ends within the budget. A part's text never holds
// more characters than the part has bytes, unless its header declares entities (a few bytes
// each could stand for kilobytes); no spreadsheet program writes one, so such a part is refused.
class PartXml {
public:
    PartXml(QString path, const QByteArray& bytes, Budget& budget)
        : path_(std::move(path)), budget_(budget), keptLeft_(bytes.size()) {
        feed(xml_, bytes);
    }

    bool atEnd() const { return xml_.atEnd(); }

    QXmlStreamReader::TokenType next() {
        const QXmlStreamReader::TokenType token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement)
            budget_.spend(1);
        else
            budget_.checkCalledOff();
        if (token == QXmlStreamReader::DTD && !xml_.entityDeclarations().isEmpty())
            throw damaged(QStringLiteral("%1: entità dichiarate").arg(path_));
        return token;
    }

    // Reads on to the end of the element just started, charging what is inside it.
    void skipElement() {
        for (int depth = 1; depth > 0 && !xml_.atEnd();) {
            const QXmlStreamReader::TokenType token = next();
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement)
                --depth;
        }
    }

    // Charges text kept from this part: strings nested in one another each keep the text of
    // those inside them, so what is kept may outgrow the part where nothing else can.
    void keep(qsizetype characters) {
        keptLeft_ -= characters;
        if (keptLeft_ < 0)
            throw AppError(kTooLarge);
    }

    const QXmlStreamReader& xml() const { return xml_; }
    QStringView qualifiedName() const { return xml_.qualifiedName(); }
    QXmlStreamAttributes attributes() const { return xml_.attributes(); }
    QStringView text() const { return xml_.text(); }

    void throwIfBroken() const {
        if (xml_.hasError())
            throw damaged(QStringLiteral("%1, riga %2: %3")
                              .arg(path_)
                              .arg(xml_.lineNumber())
                              .arg(xml_.errorString()));
    }

private:
    QString path_;
    QXmlStreamReader xml_;
    Budget& budget_;
    qint64 keptLeft_;
};

QHash<QString, QString> readRelationships(Package& package, Budget& budget) {
    QHash<QString, QString> targets;
    const QString path = QStringLiteral("xl/_rels/workbook.xml.rels");
    if (!package.has(path))
        return targets;
    PartXml xml(path, package.read(path), budget);
    while (!xml.atEnd()) {
        if (xml.next() == QXmlStreamReader::StartElement &&
            xml.qualifiedName() == u"Relationship") {
            budget.spend(1);
            const QXmlStreamAttributes attributes = xml.attributes();
            targets.insert(attribute(attributes, u"Id").toString(),
                           attribute(attributes, u"Target").toString());
        }
    }
    xml.throwIfBroken();
    return targets;
}

QStringList readSharedStrings(Package& package, Budget& budget) {
    QStringList strings;
    const QString path = QStringLiteral("xl/sharedStrings.xml");
    if (!package.has(path))
        return strings;
    PartXml xml(path, package.read(path), budget);
    // Each "si" takes its place in the list at its start tag and its text at its end tag: the
    // text of the runs ("t") read in between. Both may nest in a damaged file.
    struct OpenItem {
        qsizetype slot;
        qsizetype textFrom;
    };
    QList<OpenItem> openItems;
    RunText runs;
    while (!xml.atEnd()) {
        switch (xml.next()) {
            case QXmlStreamReader::StartElement: {
                const QStringView name = xml.qualifiedName();
                if (name == u"si") {
                    budget.spend(1);
                    openItems.append({strings.size(), runs.size()});
                    strings.append(QString());
                } else if (name == u"t" && !openItems.isEmpty()) {
                    runs.open();
                }
                break;
            }
            case QXmlStreamReader::EndElement: {
                const QStringView name = xml.qualifiedName();
                if (name == u"si" && !openItems.isEmpty()) {
                    const OpenItem item = openItems.takeLast();
                    QString text = runs.from(item.textFrom);
                    xml.keep(text.size());
                    strings[item.slot] = std::move(text);
                    if (openItems.isEmpty())
                        runs.clear();
                } else if (name == u"t") {
                    runs.close();
                }
                break;
            }
            case QXmlStreamReader::Characters:
                runs.add(xml.text());
                break;
            default:
                break;
        }
    }
    xml.throwIfBroken();
    return strings;
}

QList<bool> readDateStyles(Package& package, const detail::XlsxLimits& limits, Budget& budget) {
    const QString path = QStringLiteral("xl/styles.xml");
    if (!package.has(path))
        return {};
    PartXml xml(path, package.read(path, limits.maxStylesBytes), budget);
    // The custom formats by id, judged as they are read: only the verdict is kept, however
    // long the code (a later format of an id replaces an earlier one).
    QHash<int, bool> judged;
    QList<int> styleFormats;
    int depth = 0;
    int cellXfsDepth = -1;  // depth of the first "cellXfs" while inside it
    bool cellXfsSeen = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.next();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = xml.qualifiedName();
            if (name == u"numFmt") {
                budget.spend(1);
                const QXmlStreamAttributes attributes = xml.attributes();
                const int id = wholeOr(attribute(attributes, u"numFmtId"), -1);
                const bool builtIn = detail::isDateFmt(id, std::nullopt);
                judged.insert(id,
                              builtIn || detail::isDateCode(attribute(attributes, u"formatCode")));
            } else if (name == u"cellXfs" && !cellXfsSeen) {
                cellXfsSeen = true;
                cellXfsDepth = depth;
            } else if (name == u"xf" && cellXfsDepth >= 0 && depth == cellXfsDepth + 1) {
                if (styleFormats.size() >= limits.maxCellFormats)
                    budget.refuse();
                budget.spend(1);
                const QXmlStreamAttributes attributes = xml.attributes();
                styleFormats.append(wholeOr(attribute(attributes, u"numFmtId"), 0));
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == cellXfsDepth)
                cellXfsDepth = -1;
            --depth;
        }
    }
    xml.throwIfBroken();
    // The custom formats may come anywhere in the part, so the styles take their verdicts at
    // the end: each format was judged once, however many styles share it.
    QList<bool> dates;
    dates.reserve(styleFormats.size());
    for (const int id : std::as_const(styleFormats)) {
        budget.checkCalledOff();
        const auto verdict = judged.constFind(id);
        dates.append(verdict != judged.cend() ? *verdict : detail::isDateFmt(id, std::nullopt));
    }
    return dates;
}

// The first `most` characters of `name`, without half a character, and an ellipsis when it
// was longer: only the kept part is copied.
QString boundedName(QStringView name, int most) {
    if (name.size() <= most)
        return name.toString();
    QStringView kept = name.first(std::max(most - 1, 0));
    if (!kept.isEmpty() && kept.back().isHighSurrogate())
        kept.chop(1);
    return kept.toString() + QChar(0x2026);
}

struct SheetEntry {
    std::optional<QString> name;
    QString relationship;
};

QList<SheetEntry> readWorkbook(const QByteArray& bytes, const detail::XlsxLimits& limits,
                               Budget& budget) {
    QList<SheetEntry> sheets;
    PartXml xml(QStringLiteral("xl/workbook.xml"), bytes, budget);
    while (!xml.atEnd()) {
        if (xml.next() != QXmlStreamReader::StartElement || xml.qualifiedName() != u"sheet")
            continue;
        if (sheets.size() >= limits.maxSheets)
            budget.refuse();
        budget.spend(1);
        SheetEntry sheet;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (hasAttribute(attributes, u"name"))
            sheet.name = boundedName(attribute(attributes, u"name"), limits.maxSheetName);
        for (const QXmlStreamAttribute& attribute : attributes) {
            if (localName(attribute.qualifiedName()) == u"id") {
                sheet.relationship = attribute.value().toString();
                break;
            }
        }
        sheets.append(std::move(sheet));
    }
    xml.throwIfBroken();
    return sheets;
}

// One worksheet part, streamed: rows by their "r", cells by their reference, values by type. A
// row without a number follows the row before it, a cell without a reference the cell before
// it in its row, as the format allows.
class SheetReader {
public:
    SheetReader(const QStringList& strings, const QList<bool>& dateStyles,
                const detail::XlsxLimits& limits, Budget& budget)
        : strings_(strings), dateStyles_(dateStyles), limits_(limits), budget_(budget) {}

    XlsxSheet read(const QString& path, const QByteArray& bytes, const QString& name) {
        XlsxSheet sheet;
        sheet.name = name;
        PartXml xml(path, bytes, budget_);
        // The rows being read, innermost last (a damaged file may nest them): their depth, the
        // position of the row they fill and the column of their last cell.
        QList<OpenRow> open;
        qint64 previousRow = 0;
        int depth = 0;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.next();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                const QStringView element = xml.qualifiedName();
                if (element == u"row") {
                    const QXmlStreamAttributes attributes = xml.attributes();
                    const std::optional<qint64> given = wholeNumber(attribute(attributes, u"r"));
                    const qint64 number = given ? *given : previousRow + 1;
                    if (number > limits_.maxRows) {
                        // What follows is never read, so it is never parsed either.
                        sheet.truncated = true;
                        break;
                    }
                    if (number < 1)
                        throw damaged(QStringLiteral("%1: riga %2").arg(path).arg(number));
                    if (sheet.rows.size() < number) {
                        budget_.spend(number - sheet.rows.size());
                        sheet.rows.resize(qsizetype(number));
                    }
                    previousRow = number;
                    open.append({depth, qsizetype(number - 1), -1});
                } else if (element == u"c" && !open.isEmpty() && open.back().depth == depth - 1) {
                    readCell(xml, sheet, open.back());
                    --depth;  // the cell's end tag has been read
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (!open.isEmpty() && open.back().depth == depth)
                    open.removeLast();
                --depth;
            }
        }
        xml.throwIfBroken();
        while (!sheet.rows.isEmpty() &&
               std::all_of(sheet.rows.back().cbegin(), sheet.rows.back().cend(),
                           [](const QString& text) { return text.isEmpty(); }))
            sheet.rows.removeLast();
        return sheet;
    }

private:
    struct OpenRow {
        int depth;
        qsizetype index;
        int lastColumn;
    };

    void readCell(PartXml& xml, XlsxSheet& sheet, OpenRow& open) {
        const QXmlStreamAttributes attributes = xml.attributes();
        // Far columns saturate, so one more never overflows.
        const int column = hasAttribute(attributes, u"r")
                               ? detail::colIndex(attribute(attributes, u"r"))
                               : open.lastColumn + 1;
        open.lastColumn = column;
        if (column < 0 || column >= limits_.maxColumns) {
            xml.skipElement();
            return;
        }
        const QStringView type = attribute(attributes, u"t");
        const bool inlineString = type == u"inlineStr";
        // The first "v" directly inside the cell, and for inline strings every "t" at any depth.
        // One buffer for every cell's value: it keeps its capacity, so a cell costs no allocation
        // before its shown text.
        QString& value = value_;
        value.resize(0);
        bool valueSeen = false;
        bool inValue = false;
        int valueDepth = 0;
        runs_.clear();
        int depth = 0;
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.next();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                const QStringView element = xml.qualifiedName();
                if (depth == 1 && !valueSeen && element == u"v") {
                    valueSeen = true;
                    inValue = true;
                    valueDepth = depth;
                } else if (inlineString && element == u"t") {
                    runs_.open();
                }
            } else if (token == QXmlStreamReader::EndElement) {
                if (depth == 0)
                    break;
                if (inValue && depth == valueDepth)
                    inValue = false;
                if (inlineString && xml.qualifiedName() == u"t")
                    runs_.close();
                --depth;
            } else if (token == QXmlStreamReader::Characters) {
                if (inValue)
                    value.append(xml.text());
                runs_.add(xml.text());
            }
        }
        if (xml.xml().hasError())
            return;

        QStringList& row = sheet.rows[open.index];
        QString text;
        if (type == u"s") {
            const std::optional<qint64> index = wholeNumber(value);
            if (index && *index >= 0 && *index < strings_.size())
                text = strings_.at(qsizetype(*index));
        } else if (inlineString) {
            text = runs_.from(0);
        } else if (type == u"b") {
            text = value == u"1" ? QStringLiteral("VERO") : QStringLiteral("FALSO");
        } else if (type == u"str" || type == u"e") {
            text = value;
        } else if (!value.isEmpty()) {
            const int style = wholeOr(attribute(attributes, u"s"), 0);
            text = style >= 0 && style < dateStyles_.size() && dateStyles_.at(style)
                       ? detail::date(value)
                       : detail::num(value);
        }
        budget_.spend(1);
        if (row.size() <= column) {
            // Rows tend to be as wide as the ones before them: grow once, not cell by cell.
            if (row.capacity() <= column)
                row.reserve(std::max(column + 1, sheet.columnCount));
            row.resize(column + 1);
        }
        row[column] = std::move(text);
        sheet.columnCount = std::max(sheet.columnCount, column + 1);
    }

    const QStringList& strings_;
    const QList<bool>& dateStyles_;
    const detail::XlsxLimits& limits_;
    Budget& budget_;
    RunText runs_;
    QString value_;
};

// A relationship target as an entry path: absolute targets lose their "/", the others are
// relative to the workbook's folder.
QString entryPath(const QString& target) {
    return target.startsWith(QLatin1Char('/')) ? target.mid(1) : QStringLiteral("xl/") + target;
}

struct ParseOutcome {
    QList<XlsxSheet> sheets;
    std::exception_ptr error;
};

}  // namespace

namespace detail {

int colIndex(QStringView reference) {
    // Far beyond any column read, and far from overflowing when multiplied once more.
    constexpr int kSaturated = 1 << 24;
    int value = 0;
    for (const QChar c : reference) {
        const char16_t u = c.unicode();
        int letter = 0;
        if (u >= u'A' && u <= u'Z')
            letter = u - u'A' + 1;
        else if (u >= u'a' && u <= u'z')
            letter = u - u'a' + 1;
        else
            break;
        value = value >= kSaturated ? kSaturated : value * 26 + letter;
    }
    return value - 1;
}

bool isDateFmt(int id, const std::optional<QString>& code) {
    if ((id >= 14 && id <= 22) || (id >= 45 && id <= 47))
        return true;
    return code && isDateCode(*code);
}

bool isDateCode(QStringView code) {
    // Quoted sections go first, then bracketed ones in what is left (a bracket may close past
    // a quoted section). A mark with no partner after it leaves no partner for a later one, so
    // the rest stays as it is. The code is read in place, never copied: it may be as long as
    // its part.
    const auto unquoted = [code](auto&& kept) {
        for (qsizetype at = 0; at < code.size(); ++at) {
            if (code[at] == u'"') {
                const qsizetype close = code.indexOf(u'"', at + 1);
                if (close >= 0) {
                    at = close;
                    continue;
                }
            }
            kept(at);
        }
    };
    qsizetype lastClose = -1;
    unquoted([&](qsizetype at) {
        if (code[at] == u']')
            lastClose = at;
    });
    // What is left, in lower case (only ASCII letters lower to the letters looked for).
    static constexpr char16_t kGeneral[] = u"general";
    qsizetype generalMatched = 0;
    bool general = false;
    bool dateLetter = false;
    bool inSection = false;
    unquoted([&](qsizetype at) {
        const char16_t c = code[at].unicode();
        if (inSection) {
            inSection = c != u']';
            return;
        }
        if (c == u'[' && at < lastClose) {
            inSection = true;
            return;
        }
        const char16_t lower = c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c;
        dateLetter = dateLetter || lower == u'd' || lower == u'm' || lower == u'y' ||
                     lower == u'h' || lower == u's';
        // No start of "general" is also its end, so a mismatch restarts the match.
        if (lower == kGeneral[generalMatched])
            ++generalMatched;
        else
            generalMatched = lower == kGeneral[0] ? 1 : 0;
        if (generalMatched == 7) {
            general = true;
            generalMatched = 0;
        }
    });
    return dateLetter && !general;
}

QString num(QStringView value) {
    const std::optional<double> read = realNumber(value);
    if (!read)
        return value.toString();
    const double number = *read;
    if (std::fabs(number) < 1e15 && number == std::trunc(number))
        return QString::number(qint64(number));
    // Twelve significant digits hide the binary noise of sums such as 0.1 + 0.2.
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.11e", number);
    const double rounded = std::strtod(buffer.data(), nullptr);
    QString text = shortestText(rounded);
    text.replace(QLatin1Char('.'), QLatin1Char(','));
    return text;
}

QString date(QStringView value) {
    const std::optional<double> read = realNumber(value);
    if (!read)
        return value.toString();
    static const qint64 baseDays = daysFromCivil(1899, 12, 30);
    const double offset = std::round(*read * double(kDayMs));  // halves away from zero
    const double sinceEpoch = offset + double(baseDays * kDayMs);
    if (std::fabs(sinceEpoch) > kLatestMs)
        return value.toString();
    const auto ms = qint64(sinceEpoch);
    qint64 days = ms / kDayMs;
    qint64 inDay = ms % kDayMs;
    if (inDay < 0) {
        inDay += kDayMs;
        --days;
    }
    const Civil civil = civilFromDays(days);
    QString text = two(civil.day) + QLatin1Char('/') + two(civil.month) + QLatin1Char('/') +
                   QString::number(civil.year);
    if (*read != std::trunc(*read)) {
        const qint64 minutes = inDay / 60'000;
        text += QLatin1Char(' ') + two(minutes / 60) + QLatin1Char(':') + two(minutes % 60);
    }
    return text;
}

QList<XlsxSheet> parseXlsx(const QByteArray& bytes, const XlsxLimits& limits,
                           XlsxReadControl* control) {
    if (control && control->isCancelled())
        throw AppError(kCancelled);
    Budget budget(limits.maxValues, control);
    Package package(bytes, limits, budget);
    const QString workbookPath = QStringLiteral("xl/workbook.xml");
    if (!package.has(workbookPath))
        throw AppError(kNotExcel);
    const QList<SheetEntry> entries = readWorkbook(package.read(workbookPath), limits, budget);
    const QHash<QString, QString> targets = readRelationships(package, budget);
    const QStringList strings = readSharedStrings(package, budget);
    const QList<bool> dateStyles = readDateStyles(package, limits, budget);

    QList<XlsxSheet> sheets;
    SheetReader reader(strings, dateStyles, limits, budget);
    for (const SheetEntry& entry : entries) {
        budget.checkCalledOff();
        const QString path = entryPath(targets.value(entry.relationship));
        if (!package.has(path))
            continue;
        sheets.append(
            reader.read(path, package.read(path), entry.name.value_or(QStringLiteral("Foglio"))));
    }
    budget.report();
    if (sheets.isEmpty())
        throw AppError(kNoSheets);
    return sheets;
}

}  // namespace detail

void XlsxReadControl::cancel() {
    cancelled_.store(true, std::memory_order_relaxed);
}

bool XlsxReadControl::isCancelled() const {
    return cancelled_.load(std::memory_order_relaxed);
}

qint64 XlsxReadControl::charged() const {
    return charged_.load(std::memory_order_relaxed);
}

void XlsxReadControl::noteCharged(qint64 count) {
    charged_.store(count, std::memory_order_relaxed);
}

QList<XlsxSheet> parseXlsx(const QByteArray& bytes) {
    return detail::parseXlsx(bytes, detail::XlsxLimits{});
}

QString xlsxTooLargeMessage() {
    return kTooLarge;
}

// GCC gives a coroutine's frame the linkage of the coroutine, so a local of this file's own
// types (or a lambda) kept in the frame draws -Wsubobject-linkage once this file is compiled
// in a batch with others; no other file ever sees the frame.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
QCoro::Task<QList<XlsxSheet>> parseXlsxInBackground(QByteArray bytes,
                                                    std::shared_ptr<XlsxReadControl> control) {
    // The failure travels back as it was thrown: QtConcurrent would wrap anything that is not
    // a QException.
    QFuture<ParseOutcome> parsing = QtConcurrent::run(
        &kit::backgroundPool(),
        [bytes = std::move(bytes), control = std::move(control)]() -> ParseOutcome {
            try {
                return {detail::parseXlsx(bytes, detail::XlsxLimits{}, control.get()), nullptr};
            } catch (...) {
                return {{}, std::current_exception()};
            }
        });
    ParseOutcome outcome = co_await parsing;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.sheets);
}
#pragma GCC diagnostic pop

}  // namespace vellutara
