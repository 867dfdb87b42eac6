// The line under the tabs that confirms the last write into the chips: what
// they hold once read again, the backup the write made, and whether that
// backup can be put back (Undo). Free of widgets; the dialog shows its text.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace touchtune {

// What the chips were found to hold when they were read again.
struct ChipsRead
{
    // False: they could not be read (gone, or a dump failed).
    bool read = false;
    // Each chip's threshold, master first.
    std::vector<std::uint8_t> thresholds;
    // The master's threshold and the option (0..2) its active set matches,
    // -1 for none.
    int threshold = 0;
    int option = -1;
};

class WriteConfirmation
{
public:
    enum class State
    {
        None,        // nothing written since the window opened
        Written,     // a write reached the chips; they are read again
        Confirmed,   // the line says what they hold
        Undoing,     // the backup is being put back
        Undone,      // it was; the line says what they hold now
        UndoFailed   // it was not, and the line says why
    };

    // A write reached the chips; `backup` is the copy taken before it
    // (empty when none was reported: no Undo then).
    void written(const QString &backup);
    // The chips were read again after a write or an undo.
    void chipsRead(const ChipsRead &chips);
    // The user confirmed Undo: the backup is being restored.
    void undoStarted();
    // The restore ended; `error` is empty when it succeeded.
    void undoEnded(const QString &error);

    State state() const { return m_state; }
    const QString &backup() const { return m_backup; }
    // Whether Undo is offered (the controls may still refuse it while the
    // controller is away or busy).
    bool canUndo() const;
    // The line to show; empty with nothing to confirm.
    QString text() const;
    // The one question Undo asks.
    QString undoQuestion() const;

    // "threshold 20, noise rejection Option 2" or, for chips that differ,
    // "threshold M 20   S0 19, ...".
    static QString holdsText(const ChipsRead &chips);
    // "<name> in <folder>", the folder under `home` written with "~": a
    // line that wraps between words in a narrow window.
    static QString pathText(const QString &path, const QString &home);

private:
    State m_state = State::None;
    QString m_backup;
    QString m_undoError;
    ChipsRead m_chips;
};

} // namespace touchtune
