// The reader of SymbolicVariables.json, which users edit by hand: any content gives a list
// or a problem sentence, and the list expands prompts.

#include "app/workspace/symbolic_variable_store.h"
#include "fuzz/fuzz_support.h"

#include <QDir>

#include <cstdlib>

using vexa::app::SymbolicVariableStore;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const QString path = [] {
        vexa::fuzz::prepareHome();
        QDir(QDir::homePath()).mkpath(QStringLiteral("Documents/VexaAI"));
        return QDir(QDir::homePath())
            .filePath(QStringLiteral("Documents/VexaAI/") + SymbolicVariableStore::kFileName);
    }();
    vexa::fuzz::writeInput(path, vexa::fuzz::bytes(data, size));
    const SymbolicVariableStore store;
    const SymbolicVariableStore::Contents contents = store.inspect();
    if (!contents.problem.isEmpty() && !contents.variables.isEmpty())
        std::abort();
    (void)SymbolicVariableStore::expand(QStringLiteral("&a &B_1 &&c &"), contents.variables);
    // What was read is saved as a file that reads back to the same variables: a user's
    // list never changes by being saved.
    vexa::fuzz::writeInput(path, SymbolicVariableStore::encode(contents.variables));
    const SymbolicVariableStore::Contents again = store.inspect();
    if (!again.problem.isEmpty() || again.variables != contents.variables)
        std::abort();
    return 0;
}
