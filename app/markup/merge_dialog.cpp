#include "app/markup/merge_dialog.h"

#include "app/ui/dialog_finish.h"
#include "app/ui/vexa_theme.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <iterator>

namespace vexa::app {

namespace {

QLabel* plainText(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QComboBox* pixelList(const QString& objectName, const int* values, int count, int current, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(objectName);
    for (int i = 0; i < count; ++i)
        list->addItem(mergePixelsLabel(values[i]), values[i]);
    list->setCurrentIndex(list->findData(current));
    return list;
}

}  // namespace

struct MergeDialog::Parts {
    QWidget* title = nullptr;
    QWidget* content = nullptr;
    QComboBox* layout = nullptr;
    QComboBox* margin = nullptr;
    QComboBox* gap = nullptr;
    QPushButton* cancel = nullptr;
    QPushButton* arrange = nullptr;

    static Parts build(int fileCount) {
        const MergeOptions initial = MergeOptions::initialFor(fileCount);
        Parts p;
        QLabel* title = DraggableDialog::titleLabel(mergeDialogTitle(fileCount));
        title->setObjectName(QStringLiteral("vmarkup-merge-title"));
        p.title = title;

        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(plainText(QStringLiteral("Layout"), content));
        p.layout = new QComboBox(content);
        p.layout->setObjectName(QStringLiteral("vmarkup-merge-layout"));
        for (const auto& [layout, label] : mergeLayoutChoices(fileCount))
            p.layout->addItem(label, int(layout));
        p.layout->setCurrentIndex(p.layout->findData(int(initial.layout)));
        column->addWidget(p.layout);
        column->addSpacing(8);
        column->addWidget(plainText(QStringLiteral("Outer Margin — all four sides"), content));
        p.margin = pixelList(QStringLiteral("vmarkup-merge-margin"), kMergeMargins,
                             int(std::size(kMergeMargins)), initial.margin, content);
        column->addWidget(p.margin);
        column->addSpacing(8);
        column->addWidget(plainText(QStringLiteral("Gap — between images"), content));
        p.gap = pixelList(QStringLiteral("vmarkup-merge-gap"), kMergeGaps, int(std::size(kMergeGaps)),
                          initial.gap, content);
        column->addWidget(p.gap);
        column->addSpacing(8);
        QLabel* note = plainText(kMergeNote, content);
        note->setObjectName(QStringLiteral("vmarkup-merge-note"));
        note->setWordWrap(true);
        column->addWidget(note);
        p.content = content;

        p.cancel = new QPushButton(QStringLiteral("Cancel"));
        p.cancel->setObjectName(QStringLiteral("vmarkup-merge-cancel"));
        p.arrange = new QPushButton(QStringLiteral("Arrange"));
        p.arrange->setObjectName(QStringLiteral("vmarkup-merge-arrange"));
        p.arrange->setDefault(true);
        markFilledButton(p.arrange);
        return p;
    }

    DraggableDialogOptions options() const {
        DraggableDialogOptions options;
        options.title = title;
        options.content = content;
        options.actions = {cancel, arrange};
        return options;
    }
};

MergeDialog::MergeDialog(QWidget* parent, int fileCount)
    : MergeDialog(parent, fileCount, Parts::build(fileCount)) {}

MergeDialog::MergeDialog(QWidget* parent, int fileCount, const Parts& parts)
    : DraggableDialog(parent, parts.options()), m_options(MergeOptions::initialFor(fileCount)) {
    setObjectName(QStringLiteral("vmarkup-merge-dialog"));
    setWindowTitle(mergeDialogTitle(fileCount));
    setMinimumWidth(420);
    // Each list changes the dialog's choice at once; nothing reaches the editor before Arrange.
    connect(parts.layout, &QComboBox::currentIndexChanged, this, [this, list = parts.layout](int) {
        m_options.layout = MergeLayout(list->currentData().toInt());
    });
    connect(parts.margin, &QComboBox::currentIndexChanged, this,
            [this, list = parts.margin](int) { m_options.margin = list->currentData().toInt(); });
    connect(parts.gap, &QComboBox::currentIndexChanged, this,
            [this, list = parts.gap](int) { m_options.gap = list->currentData().toInt(); });
    connect(parts.cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(parts.arrange, &QPushButton::clicked, this, &QDialog::accept);
}

QCoro::Task<std::optional<MergeOptions>> MergeDialog::ask(QWidget* parent, int fileCount) {
    return openForResult(new MergeDialog(parent, fileCount));
}

}  // namespace vexa::app
