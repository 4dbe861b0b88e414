#pragma once

// A shown draft editor with its real operations over a temporary home, hand-ticked timers, an
// injected image chooser and recovery question.

#include "app/draft/reading_view_dialog.h"
#include "app/draft/vdraft_history.h"
#include "app/draft/vdraft_hooks.h"
#include "app/draft/vdraft_image_layers.h"
#include "app/draft/vdraft_recovery.h"
#include "app/kit/app_preferences.h"
#include "tests/support/manual_timers.h"
#include "tests/support/test_home.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTest>

#include <memory>
#include <optional>

namespace vexa::test {

class VDraftEditorTest : public ::testing::Test {
protected:
    VDraftEditorTest() { app::AppPreferences::resetForTesting(); }
    ~VDraftEditorTest() override {
        dialog.reset();
        app::AppPreferences::resetForTesting();
    }

    app::ReadingViewDialogEnvironment environment() {
        app::ReadingViewDialogEnvironment env;
        env.timers = timers.factory();
        env.fileWork = fileWork;
        env.hooks = app::standardReadingViewHooks();
        // Table mode here is the editor state's alone; the table page runs in its own suite, on
        // the web engine.
        env.hooks.tableEditor = {};
        app::addImageLayerHooks(
            env.hooks, [this](QWidget*) -> QCoro::Task<std::optional<QString>> { co_return chosenImage; });
        app::addRecoveryHooks(env.hooks, [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            ++questionsAsked;
            co_return answer;
        });
        return env;
    }

    // Opens a new editor (closing the one before) at 900 × 700, shown, the text field focused.
    app::ReadingViewDialog& open(const QString& text = {}) {
        dialog.reset();
        dialog = std::make_unique<app::ReadingViewDialog>(
            app::ReadingViewDialogArgs{text, QStringLiteral("English"), false, std::nullopt}, nullptr,
            environment());
        dialog->resize(900, 700);
        dialog->show();
        QApplication::setActiveWindow(dialog.get());
        dialog->textField()->setFocus();
        QCoreApplication::processEvents();
        return *dialog;
    }

    app::ReadingViewDialogState& state() { return dialog->state(); }
    app::VviewRichTextController& controller() { return dialog->state().controller(); }
    app::VDraftImageLayers& layers() { return app::VDraftImageLayers::of(dialog->state()); }

    // The recovery save's delay passes.
    void saveDelayPasses() {
        const auto current = timers.made;
        for (const auto& slot : current)
            if (slot->interval == app::VDraftRecovery::kSaveDelay)
                slot->fire();
    }

    void type(const QString& text) { QTest::keyClicks(dialog->textField(), text); }

    // A PNG of the given pixel size in the home folder.
    QString image(int width, int height, const QString& name = QStringLiteral("picture.png")) {
        const QString path = QDir(home.path()).filePath(name);
        QImage picture(width, height, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        EXPECT_TRUE(picture.save(path));
        return path;
    }

    TestHome home;
    ManualTimers timers;
    // Where the draft's saves and reads run: by default each is done when the step that makes it
    // returns.
    app::FileWork fileWork = app::FileWork::OnCallerThread;
    std::optional<QString> chosenImage;
    std::optional<QString> answer;
    int questionsAsked = 0;
    std::unique_ptr<app::ReadingViewDialog> dialog;
};

}  // namespace vexa::test
