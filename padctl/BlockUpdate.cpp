/*
 * Turns a note and the backup choice into padctl's update policy, runs the shared
 * updateParamBlocks with it on the given controller, and closes that controller before handing
 * back the result.
 */
#include "BlockUpdate.h"

ParamUpdatePolicy padctlUpdatePolicy(const std::string &note, bool withoutBackup)
{
    ParamUpdatePolicy p;
    p.program = "padctl";
    // "before padctl threshold 20" becomes "padctl threshold 20"; a note without that
    // seven-character prefix is used whole.
    p.what = note.compare(0, 7, "before ") == 0 ? note.substr(7) : note;
    p.maker = "padctl";
    p.note = note;
    p.keepBackup = !withoutBackup;
    p.recheckUnreadable = true;
    p.rollBackHalfWritten = true;
    p.reset = true;
    p.waitUntilBack = true;
    p.verifyAfterReset = true;
    return p;
}

BlockUpdateResult updateBlocks(AttachedController &controller,
                               const std::vector<std::optional<fwimage::ParamBlockBytes>> &wanted,
                               const std::string &note,
                               const std::function<void(const std::string &)> &announce,
                               bool withoutBackup)
{
    ParamUpdateEvents events;
    events.backupSaved = announce;
    BlockUpdateResult r = updateParamBlocks(controller.delivery(), controller.identity(), controller.blocks, wanted,
                                            padctlUpdatePolicy(note, withoutBackup), events);
    controller.close();
    return r;
}
