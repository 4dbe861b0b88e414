#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace vexa::app {

// One word of the personal vocabulary. A value: a change makes a new entry.
struct VocabularyEntry {
    static inline const QString kPersonal = QStringLiteral("Personal");
    static inline const QString kSpecial = QStringLiteral("Special");

    QString word;                       // as the user spells it
    QString type = kPersonal;           // exactly "Personal" or "Special"
    int useCount = 0;                   // how often the word was used
    int acceptedCount = 0;              // how often it was accepted as a correction
    std::optional<QDateTime> lastUsed;  // local time of the last recorded use
    QString description;                // free note, may be empty

    bool isSpecial() const { return type == kSpecial; }

    // The same entry with another type (`remove` demotes a used Special word to Personal).
    VocabularyEntry copyWith(const QString& newType) const {
        VocabularyEntry copy = *this;
        copy.type = newType;
        return copy;
    }

    bool operator==(const VocabularyEntry&) const = default;
};

// One word of the vocabulary's sorted index: its key and its completion scores, worked out when
// the entry is put, so that completing a prefix shared by thousands of words only compares numbers.
struct IndexedWord {
    QString key;
    QString word;
    double completionScore = 0;  // among the built-in words and the vocabulary
    double personalScore = 0;    // among the vocabulary only
};

}  // namespace vexa::app

// Moved as bytes when a word goes into the middle of the index.
Q_DECLARE_TYPEINFO(vexa::app::IndexedWord, Q_RELOCATABLE_TYPE);
