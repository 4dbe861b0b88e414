#pragma once

#include "app/kit/text_range.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

namespace vexa::app {

// The English words of a text (SmartWritingEngine::englishWordPattern), followed through its
// changes: a long draft is not read word by word again after every keystroke. Words wholly
// inside the unchanged start and end of the text keep their places (those of the end shifted
// by the change in length); only the stretch between is read again.
class EnglishWordIndex {
public:
    // Words read between two returns to the event loop.
    static constexpr int kWordsPerSlice = 200;

    const QString& text() const { return m_text; }
    // The words' ranges in text order.
    const QList<TextRange>& words() const { return m_words; }
    // How many words the last completed follow read from the text (the rest it kept).
    int lastWordsRead() const { return m_lastWordsRead; }

    // Brings the index to `text`, returning to the event loop after every kWordsPerSlice words
    // read. False, and the index stays as it was, when `overtaken` answers true after such a
    // return (the text changed meanwhile, the screen went). The index goes with its owner, so
    // `overtaken` answers true once the owner is gone.
    QCoro::Task<bool> follow(QString text, std::function<bool()> overtaken);

private:
    QString m_text;
    QList<TextRange> m_words;
    int m_lastWordsRead = 0;
};

}  // namespace vexa::app
