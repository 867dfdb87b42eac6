/*
 * Keeps parameter backups as stamped files in one folder. Saving formats the backup, writes it
 * under a new name, prunes old files and reads the new one back before returning its path; an
 * empty path means failure, with the reason in error when given. Listing turns the stored names
 * into full paths.
 */
#include "BackupStore.h"

#include "StateDir.h"
#include "StoreFiles.h"

namespace padstore {

namespace {

const char kSuffix[] = ".padbak";

void setError(std::string *error, const std::string &text)
{
    if (error)
        *error = text;
}

} // namespace

BackupStore::BackupStore(std::string dir)
    : m_dir(std::move(dir))
{
}

BackupStore BackupStore::userDefault(std::string *error)
{
    return BackupStore(stateDir("backups", error));
}

std::string BackupStore::save(const ParamBackup &b, std::string *error)
{
    if (m_dir.empty()) {
        setError(error, "no backup folder");
        return {};
    }
    const std::string text = formatBackup(b, error);
    if (text.empty())
        return {};
    const std::string path = writeNewStamped(m_dir, kSuffix, text, error);
    if (path.empty())
        return {};
    // The substr drops the folder and the slash, leaving the new file's bare name. Pruning comes
    // before the read-back, so the check below also fails if the new file did not survive it.
    pruneStamped(m_dir, kSuffix, kKeep, path.substr(m_dir.size() + 1));
    // A path printed is a backup kept: it must be there and read back as
    // saved before anything relies on it.
    std::string back, why;
    ParamBackup check;
    if (!readSmallFile(path, kMaxBackupFile, back, &why) || back != text || !parseBackup(back, check, &why)) {
        setError(error, "the backup " + path + " does not read back as saved"
                            + (why.empty() ? std::string() : ": " + why));
        return {};
    }
    return path;
}

std::vector<std::string> BackupStore::list() const
{
    std::vector<std::string> paths;
    if (m_dir.empty())
        return paths;
    for (const std::string &name : stampedNames(m_dir, kSuffix))
        paths.push_back(m_dir + "/" + name);
    return paths;
}

} // namespace padstore
