// Reading the firmware images into the record, choosing an option, setting
// the threshold and patching the images. Failures are logged and otherwise
// ignored; callers go on.
#pragma once

#include <QString>

#include <cstdint>

class DeviceRecord;

namespace touchtune {

// Reads the file into the record's imageBuffer (at most its size).
void loadImage(DeviceRecord &record, const QString &fileName);
// Fills the record from imageBuffer.
void parseImage(DeviceRecord &record);
// Reads the file's three option records into optionSets and sets optionValid.
void readOptionRecords(DeviceRecord &record, const QString &fileName);
// Copies recordBuffer into option set `index`; a name containing "fw_M"
// marks a master image.
void storeOptionRecord(DeviceRecord &record, const QString &fileName, int index);
// Makes option set `index` the active set.
void selectOption(DeviceRecord &record, int index);
// Stores the threshold and its derived bytes.
void setThreshold(DeviceRecord &record, std::uint8_t threshold);
// Writes the record's values into the image file; the file changes only as
// a whole, so a failure (logged, false) leaves it as it was.
bool patchImage(DeviceRecord &record, const QString &fileName, bool master);
// Takes the slave chips' bytes 8 and 9 of the active set from a slave image,
// so a patch made before any option was chosen writes back what the slave holds.
void readSlaveBytes(DeviceRecord &record, const QString &fileName);
// The threshold byte of an image file; -1 (logged) when it cannot be read.
int readImageThreshold(DeviceRecord &record, const QString &fileName);

} // namespace touchtune
