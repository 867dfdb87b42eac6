// The per-user folder of parameter backups: one file per backup, named by
// the time it was saved, the newest kept.
#pragma once

#include "ParamBackup.h"

#include <cstddef>
#include <string>
#include <vector>

namespace padstore {

class BackupStore
{
public:
    static constexpr std::size_t kKeep = 50;

    explicit BackupStore(std::string dir);
    // stateDir("backups"); on failure the folder is empty and save fails.
    static BackupStore userDefault(std::string *error);

    const std::string &dir() const { return m_dir; }

    // Saves b as a new file named by the time (never replacing one),
    // keeps the newest kKeep and returns the path; empty on failure.
    std::string save(const ParamBackup &b, std::string *error);
    // Paths of the stored backups, newest first.
    std::vector<std::string> list() const;

private:
    std::string m_dir;
};

} // namespace padstore
