/*
 * Launches a program that outlives this process, with the null device as its input and a copy of
 * our environment less one variable; the result tells whether it started, not how it ended.
 */
#include "app/ChildPrograms.h"

#include <QProcess>
#include <QProcessEnvironment>

namespace dictova {

bool startDetachedProgram(const QStringList& argv) {
    if (argv.isEmpty()) {
        return false;
    }
    QProcess process;
    process.setProgram(argv.front());
    process.setArguments(argv.mid(1));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("XDG_CACHE_HOME"));
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    return process.startDetached();
}

}  // namespace dictova
