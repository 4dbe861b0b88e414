#pragma once

#include <QDateTime>
#include <QString>

namespace vexa::app {

// One learned phrase of the Smart Input: how many sent prompts contained it and when the
// last one was sent.
struct PhraseFrequency {
    QString phrase{};      // the spelling first learned, words joined by single spaces
    int count = 0;         // sent prompts that contained it
    QDateTime lastUsed{};  // local time
    QString language{};    // the UI language name it was learned under, as given ("English")

    // Phrases are told apart per language and without regard to case.
    static QString keyOf(const QString& language, const QString& phrase) {
        return language.toLower() + QLatin1Char('|') + phrase.toLower();
    }
    QString key() const { return keyOf(language, phrase); }

    bool operator==(const PhraseFrequency&) const = default;
};

}  // namespace vexa::app
