// Fuzz target: firmware images and their option records, in memory and as
// files. The input fills the parameter block (repeated to fill it, so short
// inputs reach every field); its first bytes choose the image's length
// around the block's end, master or slave, and the coefficients written into
// the calibration block.
#include "fwimage/CalibrationBlock.h"
#include "fwimage/ImageFile.h"
#include "fwimage/ImageLayout.h"
#include "fwimage/OptionSet.h"
#include "fwimage/ParamBlock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace fwimage;

namespace {

void check(bool ok)
{
    // Unlike assert, this still fires in builds with NDEBUG, and the fuzzer records the abort as a
    // crash.
    if (!ok)
        std::abort();
}

const std::string &scratchImage()
{
    // The lambda runs once per process, so every input reuses one directory. mkdtemp fills in the
    // X's in place and so needs a writable array.
    static const std::string path = [] {
        char dir[] = "/tmp/fwimage-fuzz-XXXXXX";
        if (!mkdtemp(dir))
            std::abort();
        return std::string(dir) + "/fw_M.bin";
    }();
    return path;
}

bool writeFile(const std::string &path, const std::vector<std::uint8_t> &bytes)
{
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that it runs even after a short write; buffered data may only fail to
    // reach the disk here.
    return std::fclose(f) == 0 && ok;
}

std::vector<std::uint8_t> readFile(const std::string &path)
{
    // The spare 0x1000 bytes let a file that grew past a full image show up as a longer vector
    // instead of being cut to the expected size.
    std::vector<std::uint8_t> bytes(kImageSize + 0x1000);
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    constexpr std::size_t kHead = 3 + 6 * sizeof(double);
    // The head takes 51 bytes. At least one more must follow, because the fill is indexed modulo
    // its size and its last byte is read.
    if (size < kHead + 1)
        return 0;
    const bool master = data[0] & 1;
    const bool viaFile = data[0] & 2;
    // From a few bytes short of the block's first field to past its end.
    const std::size_t length = kParamBlock + (std::size_t(data[1] | (data[2] << 8)) % (kParamBlockSize + 64));
    CalibrationCoefficients coefficients;
    // Copied because data + 3 need not be aligned for a double. Any bit pattern can arrive, NaN
    // and infinities included.
    std::memcpy(coefficients.data(), data + 3, sizeof coefficients);
    const std::uint8_t *fill = data + kHead;
    const std::size_t fillSize = size - kHead;

    // The length runs from 0xC000 to 0xD03F, so the 0xFF prefix is always whole while the
    // parameter block may be cut anywhere, even to nothing.
    std::vector<std::uint8_t> image(length, 0xFF);
    for (std::size_t i = kParamBlock; i < length; ++i)
        image[i] = fill[(i - kParamBlock) % fillSize];

    // Option records as the settings utility reads them.
    OptionSet set;
    // All marked records decode into the same set, so a later one overwrites the shared fields of
    // an earlier one; with none marked the set stays zero.
    for (std::uint32_t at : kOptionRecords) {
        if (at + kOptionRecordSize > length)
            continue;
        OptionRecord record;
        std::memcpy(record.data(), image.data() + at, record.size());
        if (hasOptionMarker(record))
            decodeOptionRecord(record, master, set);
    }

    ImageFields fields;
    const bool parsed = parseImageFields(image.data(), image.size(), fields);
    // Parsing must succeed exactly from length 0xCFF0 on, one past the layout tag number.
    check(parsed == (length >= kParamReadEnd));
    if (parsed) {
        check(fields.firmwareVersion >= 1 && fields.firmwareVersion <= 4000);
        check(fields.rxCount == rxCountFor(fields.txCount));
    }

    ImagePatch patch;
    patch.thresholdBytes = deriveThreshold(fill[0]);
    for (std::size_t i = 0; i < kCalibrationBlockSize; ++i)
        patch.calibrationBlock[i] = calibrationByte(coefficients[i]);
    patch.activeSet = set;
    // With a one-byte fill both indexes are 0. The values are arbitrary, not just 0 or 1.
    patch.masterBytes = {fill[fillSize / 2], fill[fillSize - 1]};

    std::vector<std::uint8_t> patched = image;
    if (applyPatch(patched.data(), patched.size(), patch, master)) {
        ImageFields after;
        // A patch needs only 0xC459 bytes but parsing needs 0xCFF0, so a patched image may still
        // be too short to read back.
        if (parseImageFields(patched.data(), patched.size(), after)) {
            check(after.thresholdBytes == patch.thresholdBytes);
            check(after.calibrationBlock == patch.calibrationBlock);
        }
        for (std::size_t i = 0; i < kParamBlock; ++i)
            check(patched[i] == 0xFF);
    } else {
        // A refusal has to be explained by the length alone, and must not leave a half-written
        // patch.
        check(length < kPatchEnd && patched == image);
    }
    std::vector<std::uint8_t> calibrated = image;
    if (!writeCalibrationBlock(calibrated.data(), calibrated.size(), coefficients))
        check(calibrated == image);

    if (!viaFile)
        return 0;
    // The same image on disk: records read back, patches replace it whole.
    const std::string &path = scratchImage();
    // A scratch file that cannot be written says nothing about the code under test, so the input
    // is dropped.
    if (!writeFile(path, image))
        return 0;
    const OptionRecordsRead records = readOptionRecordFile(path);
    check(records.opened);
    for (std::size_t r = 0; r < records.records.size(); ++r) {
        const RecordRead &rec = records.records[r];
        check(rec.bytesRead <= kOptionRecordSize);
        for (std::size_t i = 0; i < rec.bytesRead; ++i)
            check(rec.bytes[i] == image[kOptionRecords[r] + i]);
    }
    const FileUpdateStatus status = patchImageFile(path, patch, master);
    const std::vector<std::uint8_t> onDisk = readFile(path);
    // The copy patched in memory is the reference: the file must equal it on success and the
    // original image on any failure.
    if (status == FileUpdateStatus::Ok)
        check(onDisk == patched);
    else
        check(onDisk == image);
    const FileUpdateStatus calStatus = writeCalibrationBlockFile(path, coefficients);
    // Either status is acceptable here; what must hold is that the file keeps its length.
    check(readFile(path).size() == onDisk.size());
    (void)calStatus;
    unlink(path.c_str());
    return 0;
}
