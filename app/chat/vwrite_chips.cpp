#include "app/chat/vwrite_chips.h"

#include "app/chat/chat_center_labels.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QVariant>

namespace vexa::app {

namespace {

struct Chip {
    int index;
    QString text;
};

const char* const kShownProperty = "vwriteShown";

// Replaces the area's content with the idle text or one chip per entry, unless it already shows
// exactly that.
void fill(QWidget* area, const QString& idle, const QList<Chip>& chips, int selected, bool phrase,
          const std::function<void(const QString&)>& accept) {
    QStringList signature{idle, QString::number(selected)};
    for (const Chip& chip : chips)
        signature << QString::number(chip.index) << chip.text;
    const QString shown = signature.join(QChar(0x1F));
    if (area->property(kShownProperty).toString() == shown)
        return;
    area->setProperty(kShownProperty, shown);
    QLayout* layout = area->layout();
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QString prefix =
        phrase ? QStringLiteral("vwrite-phrase-chip-") : QStringLiteral("vwrite-spell-chip-");
    if (chips.isEmpty()) {
        if (!idle.isEmpty()) {
            auto* label = new QLabel(idle, area);
            label->setObjectName(prefix + QStringLiteral("idle"));
            label->setTextFormat(Qt::PlainText);
            layout->addWidget(label);
        }
        return;
    }
    for (const Chip& chip : chips) {
        auto* button = new QPushButton(area);
        button->setObjectName(prefix + QString::number(chip.index));
        button->setFocusPolicy(Qt::NoFocus);
        button->setCheckable(true);
        // The chosen chip is drawn tinted and bordered.
        button->setChecked(chip.index == selected);
        if (phrase) {
            button->setText(
                button->fontMetrics().elidedText(chip.text, Qt::ElideRight, VwriteChips::kPhraseLabelWidth));
            button->setToolTip(chip.text);
        } else {
            button->setText(QStringLiteral("\u2713 ") + chip.text);
        }
        const QString text = chip.text;
        QObject::connect(button, &QPushButton::clicked, area, [accept, text] { accept(text); });
        layout->addWidget(button);
    }
}

}  // namespace

void VwriteChips::show(QWidget* spellArea, QWidget* phraseArea, const ChatWritingFields& writing,
                       const QString& language, const std::function<void(const QString&)>& accept) {
    const bool off = writing.smartInputMode == VSmartInputMode::off;
    QList<Chip> spell;
    if (!off && !writing.phraseMode && writing.smartSuggestions.size() >= 8)
        for (int i = 5; i < 8; ++i)
            spell.append({i, writing.smartSuggestions.at(i)});
    QList<Chip> phrases;
    if (!off && writing.phraseMode)
        for (int i = 0; i < std::min<int>(2, int(writing.smartSuggestions.size())); ++i)
            phrases.append({i, writing.smartSuggestions.at(i)});
    fill(spellArea, off ? chat_center_labels::spellOff(language) : QString(), spell,
         writing.selectedSuggestionIndex, false, accept);
    fill(phraseArea, phrases.isEmpty() ? chat_center_labels::suggestPhrase(language) : QString(), phrases,
         writing.selectedSuggestionIndex, true, accept);
}

}  // namespace vexa::app
