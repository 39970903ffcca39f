#pragma once

// What the text of an answer was, without keeping the text: its length and a 64-bit hash of
// its bytes and content type under this run's random seed. A list read again every few
// seconds is known by it to be the one already held, and the list need not be read anew.
//
//   if (last.answer() == AnswerPrint::of(answer.body, answer.contentType)) return last;

#include <QByteArrayView>
#include <QHash>
#include <QHashFunctions>
#include <QString>

#include <cstddef>

namespace vellutara {

struct AnswerPrint {
    qsizetype size = 0;
    std::size_t hash = 0;

    // The seed is drawn afresh by every run, so no sender can make up a second text that passes
    // for the first.
    static AnswerPrint of(QByteArrayView text, const QString& contentType) {
        return {text.size(), qHashMulti(QHashSeed::globalSeed(), text, contentType)};
    }
    bool operator==(const AnswerPrint&) const = default;
};

}  // namespace vellutara
