#pragma once

#include <QString>

namespace vexa::app {

// Where a packaged asset ("assets/vexaai_handshake_logo.png") is: in the program's data
// folder, else beside the module. The first of them when neither holds it.
QString packagedAssetPath(const QString& relativePath);

}  // namespace vexa::app
