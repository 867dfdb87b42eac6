#include "DeviceSequences.h"

#include "ControllerFinder.h"
#include "DeviceRecord.h"
#include "ImageOperations.h"
#include "ToolRunner.h"
#include "identity.h"

#include <QStringList>
#include <QThread>

#include <vector>

namespace touchtune {

namespace {

const QString kMasterImage = QStringLiteral("fw_M.bin");
const QString kFirstSlaveImage = QStringLiteral("fw_S0.bin");

// The dump tool's arguments for each chip of a product, in order.
std::vector<QStringList> dumpCommands(int type)
{
    std::vector<QStringList> all = {
        {QStringLiteral("fw_M.bin")},
        {QStringLiteral("/s5"), QStringLiteral("fw_S0.bin")},
        {QStringLiteral("/s6"), QStringLiteral("fw_S1.bin")},
        {QStringLiteral("/s7"), QStringLiteral("fw_S2.bin")},
        {QStringLiteral("/s8"), QStringLiteral("fw_S3.bin")},
    };
    all.resize(std::size_t(padproto::chipCount(type)));
    return all;
}

// The images of a product, master first.
QStringList imageNames(int type)
{
    QStringList names{QStringLiteral("fw_M.bin"), QStringLiteral("fw_S0.bin"),
                      QStringLiteral("fw_S1.bin"), QStringLiteral("fw_S2.bin"),
                      QStringLiteral("fw_S3.bin")};
    return names.mid(0, padproto::chipCount(type));
}

void realSleep(int ms)
{
    QThread::msleep(static_cast<unsigned long>(ms));
}

bool hidSearch(std::uint16_t usagePage, std::uint16_t usage, std::atomic<int> &type)
{
    return findController(usagePage, usage, type);
}

bool knownType(int type)
{
    return padproto::productOfType(type) != nullptr;
}

} // namespace

void loadDeviceData(DeviceRecord &record, const SequenceHooks &hooks)
{
    const auto search = hooks.findController ? hooks.findController : hidSearch;
    if (!search(padproto::kUsagePage, padproto::kUsage, record.type)) {
        record.type = 0;
        record.present = 0;
        return;
    }
    const int type = record.type.load();
    if (record.present == 0 && knownType(type)) {
        (hooks.sleepMs ? hooks.sleepMs : realSleep)(kSettleDelayMs);
        const QString dumpTool = dumpToolPath(hooks.toolFolder);
        const auto run = hooks.runTool ? hooks.runTool : runTool;
        for (const QStringList &arguments : dumpCommands(type))
            run(dumpTool, arguments);
        loadImage(record, kMasterImage);
        parseImage(record);
        readOptionRecords(record, kMasterImage);
        if (type >= 2) {
            // An option counts only when the master's record holds it too:
            // its master bytes come from that record.
            const auto masterValid = record.optionValid;
            readOptionRecords(record, kFirstSlaveImage);
            for (std::size_t i = 0; i < masterValid.size(); ++i)
                record.optionValid[i] = record.optionValid[i] && masterValid[i];
            readSlaveBytes(record, kFirstSlaveImage);
        }
    }
    record.present = 1;
    record.busy = 0;
}

void applyParameters(DeviceRecord &record, const SequenceHooks &hooks)
{
    if (record.present == 0)
        return;
    const int type = record.type.load();
    if (knownType(type)) {
        const QStringList images = imageNames(type);
        for (const QString &image : images)
            patchImage(record, image, image == kMasterImage);
        const auto run = hooks.runTool ? hooks.runTool : runTool;
        run(updateToolPath(hooks.toolFolder), QStringList(images) << QStringLiteral("/r") << QStringLiteral("/j"));
    }
    loadImage(record, kMasterImage);
    parseImage(record);
}

} // namespace touchtune
