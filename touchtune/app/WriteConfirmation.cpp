/*
 * Follows one write from the moment it is made to its confirmation and possible undo, and words
 * each stage for the user. written starts the cycle and the next chipsRead confirms it;
 * undoStarted and undoEnded bracket an undo, which a further chipsRead completes. The texts are
 * built from the state, the backup path and the last reading.
 */
#include "touchtune_app/WriteConfirmation.h"

#include "touchtune_app/DisplayText.h"

#include <QDir>
#include <QFileInfo>

namespace touchtune {

void WriteConfirmation::written(const QString &backup)
{
    m_state = State::Written;
    m_backup = backup;
    m_undoError.clear();
    m_chips = ChipsRead();
}

void WriteConfirmation::chipsRead(const ChipsRead &chips)
{
    // The reading is replaced in every state, but only a write or an undo in progress moves on; a
    // later reload just refreshes the values shown.
    m_chips = chips;
    if (m_state == State::Written)
        m_state = State::Confirmed;
    else if (m_state == State::Undoing)
        m_state = State::Undone;
}

void WriteConfirmation::undoStarted()
{
    if (canUndo()) {
        m_state = State::Undoing;
        m_undoError.clear();
    }
}

void WriteConfirmation::undoEnded(const QString &error)
{
    if (m_state != State::Undoing)
        return;
    // The backup path is kept, so canUndo lets a failed undo be tried again.
    if (!error.isEmpty()) {
        m_state = State::UndoFailed;
        m_undoError = error;
    }
    // Success becomes Undone once the chips are read again.
}

QString WriteConfirmation::pathText(const QString &path, const QString &home)
{
    const QFileInfo info(path);
    QString folder = info.path();
    // The slash keeps a sibling folder from matching: with home /home/a, /home/a/x becomes ~/x
    // while /home/ab stays whole.
    if (!home.isEmpty() && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
        folder = QLatin1Char('~') + folder.mid(home.size());
    return info.fileName() + QStringLiteral(" in ") + folder;
}

bool WriteConfirmation::canUndo() const
{
    // Undone is left out, so the same backup is not put back twice.
    return !m_backup.isEmpty() && (m_state == State::Confirmed || m_state == State::UndoFailed);
}

QString WriteConfirmation::holdsText(const ChipsRead &chips)
{
    // Chips that differ are listed one by one, since a single number would not be true of them
    // all.
    const QString threshold = chipsDisagree(chips.thresholds)
                                  ? QStringLiteral("threshold ") + chipThresholdsText(chips.thresholds)
                                  : QStringLiteral("threshold %1").arg(chips.threshold);
    if (chips.option < 0)
        return threshold + QStringLiteral(", a noise rejection set that is none of the options");
    // Options count from 0 inside and from 1 on screen: 0 reads "Option 1".
    return threshold + QStringLiteral(", noise rejection Option %1").arg(chips.option + 1);
}

QString WriteConfirmation::text() const
{
    const QString backup = pathText(m_backup, QDir::homePath());
    const QString holds = m_chips.read
                              ? QStringLiteral("The controller now holds %1.").arg(holdsText(m_chips))
                              : QStringLiteral("The controller could not be read again: what it holds is unknown.");
    const QString backupLine = m_backup.isEmpty() ? QStringLiteral("No backup was reported: this write cannot be undone here.")
                                                  : QStringLiteral("Backup: %1").arg(backup);
    switch (m_state) {
    case State::None:
        return QString();
    case State::Written:
        return QStringLiteral("Written. Reading the controller again...");
    case State::Confirmed:
        return QStringLiteral("Written. ") + holds + QLatin1Char('\n') + backupLine;
    case State::Undoing:
        return QStringLiteral("Undoing: putting back %1...").arg(backup);
    case State::Undone:
        return QStringLiteral("Undone: the backup %1 was put back. ").arg(backup) + holds;
    case State::UndoFailed:
        return QStringLiteral("Undo failed: %1\n").arg(m_undoError) + holds + QLatin1Char('\n') + backupLine;
    }
    return QString();
}

QString WriteConfirmation::undoQuestion() const
{
    return QStringLiteral("Put back what the controller held before this write,\nfrom the backup %1?").arg(pathText(m_backup, QDir::homePath()));
}

} // namespace touchtune
