/*
 * Collects what a socket notifier reports on standard input and emits a signal for each complete
 * line.
 */
#include "emulators/dalisim/StandardInputCommands.h"

#include <QString>

#include <unistd.h>

namespace {

constexpr int maxCommandLength = 4096;

} // namespace

StandardInputCommands::StandardInputCommands(QObject* parent)
    : QObject(parent), notifier(STDIN_FILENO, QSocketNotifier::Read)
{
    connect(&notifier, &QSocketNotifier::activated, this, &StandardInputCommands::OnReadable);
}

void StandardInputCommands::OnReadable()
{
    char chunk[512];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        // At the end of input the descriptor stays readable, so the notifier would fire again and
        // again.
        notifier.setEnabled(false);
        emit ended();
        return;
    }
    pending.append(chunk, int(n));
    // A long buffer with a newline is kept, since it holds whole commands.
    if (pending.size() > maxCommandLength && !pending.contains('\n'))
        pending.clear(); // no command is that long
    int end;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QString command = QString::fromUtf8(pending.left(end)).trimmed();
        pending.remove(0, end + 1);
        if (!command.isEmpty())
            emit commandReceived(command);
    }
}
