#pragma once

// The rows of the shared-store contract table: every store that keeps a file several window
// processes share, each described by the little the table needs of it. A store added later
// joins the table by adding a row here; the columns (shared_store_contract_test.cpp) and the
// writer process (tests/app/tools/store_writer.cpp) stay as they are.
//
// Change n of a row is recognisable in its file: a preference key "k<n>", a chat draft or the
// draft editor's draft "draft <n>" with stamp n, a provider memory "p<n>", a word or phrase
// spelled from n in letters, a traffic row of n prompt characters, a Bridge turn numbered n, a
// saved conversation numbered n, a scheduled share whose id ends in n.

#include "app/kit/file_work_queue.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

namespace vexa::test {

// What a write answers when it failed and told the user nothing (the store only returned false).
inline const QString kSaidNothing = QStringLiteral("<the write failed and said nothing>");

// One window's instance of a store.
class StoreWriter {
public:
    virtual ~StoreWriter() = default;
    // Writes change n, made about `padding` bytes larger than it is by text that does not compress
    // where the store's content allows it. "" when saved (also when the store rightly kept a newer
    // record, or kept the change beside the file while another window holds it, which the shared
    // files tell in a notice of their own), else what the user is told: a thrown error's text, the
    // store's failure or notice text, or kSaidNothing.
    virtual QString write(int n, int padding = 0) = 0;
};

// A window whose change takes more than one turn of its GUI thread (an editor: the keys typed, then
// the pause that saves), opened with its stored state read.
class GuiWindow {
public:
    virtual ~GuiWindow() = default;
    // The user's turns that make change n, in order; the table times each on its own.
    virtual std::vector<std::function<void()>> turns(int n) = 0;
    // Between two turns, untimed: waits for what the next turn takes up from elsewhere (the file
    // work the last one queued), as a user's next action comes later. Nothing by default.
    virtual void awaitWork() {}
    // Once the change's turns are over: a later turn of the window's event loop, its clock moved on,
    // so that what it tries again (a change kept behind the other window's lock) can land. Nothing
    // by default.
    virtual void idle() {}
};

struct SharedStoreRow {
    const char* name;
    // True: a newer change replaces an older one (a draft); false: changes accumulate.
    bool replaces;
    // The store's file in the current test home (its lock is "<file>.lock").
    std::function<QString()> file;
    // A window's instance of the store, opened now (its view of the file is taken now).
    std::function<std::unique_ptr<StoreWriter>()> open;
    // Which changes a fresh reader finds; throws std::runtime_error when the file does not read
    // whole or its record is torn (a draft's text and stamp of different changes).
    std::function<QSet<int>()> kept;
    // What a window does on its GUI thread to make change n, through the program's own path (the
    // controller or service the user's action goes through, as the program builds it, never a queue
    // call or a file-work setting of the test's own); answers what the window keeps alive meanwhile (the
    // service whose saves are queued). Null for a store written only from worker jobs.
    std::function<std::shared_ptr<void>(int n)> guiWrite;
    // Instead of guiWrite, for a change of several turns: opens the window, before its turns are
    // timed.
    std::function<std::shared_ptr<GuiWindow>()> guiWindow = {};
};

const std::vector<SharedStoreRow>& sharedStoreRows();
// Test output names a row, not its bytes.
inline void PrintTo(const SharedStoreRow& row, std::ostream* out) { *out << row.name; }
const SharedStoreRow* findSharedStoreRow(const QString& name);

// Sets up what every row needs in the current per-user folders (a project), unless it is there.
void prepareSharedStoreHome();

}  // namespace vexa::test
