#pragma once

#include <QFile>
#include <QString>

// The four point lists of a calibration run in the working directory:
// target X, target Y, touch X, touch Y. Each value is written as a decimal
// integer followed by one space.
class PointFiles
{
public:
    static constexpr int kFiles = 4;
    static const char *const kNames[kFiles];

    // The values read back for the result table. The lists have room for
    // kCapacity values each; anything beyond is neither read nor shown.
    struct Table
    {
        static constexpr int kCapacity = 50;
        double values[kFiles][kCapacity] = {};
        // Values read from the target X file: one row each.
        int rows = 0;
    };

    PointFiles();
    ~PointFiles();

    static void removeAll();

    // Truncates and opens all four; a file that cannot be opened loses its
    // values silently (the folder may be missing).
    void openForWriting();
    void appendPair(const int pair[kFiles]);
    void close();
    bool isOpen(int file) const { return m_files[file].isOpen(); }

    // Replaces pair n (1..) in place in all four files, each rewritten in
    // one step, in the format the run writes. False, nothing changed, when a
    // file holds fewer than n values or cannot be read; a failed rewrite
    // leaves that file as it was.
    static bool replacePair(int n, const int pair[kFiles], QString *error = nullptr);

    // Refills the table from the files. A file that cannot be opened keeps
    // its list as it was; reading stops at the first thing that is not a
    // number and after kCapacity values.
    static void readBack(Table &table);

private:
    QFile m_files[kFiles];
};
