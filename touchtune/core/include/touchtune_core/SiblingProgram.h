// Where the suite's other programs are found: beside the running program,
// as in the build tree and after installation.
#pragma once

#include <QString>

namespace touchtune {

// `name` in `toolFolder`, or in the running program's folder when that is
// empty, as an absolute path: never a bare name that a PATH search could
// resolve.
QString siblingProgram(const QString &name, const QString &toolFolder = QString());

} // namespace touchtune
