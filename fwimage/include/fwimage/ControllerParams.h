// The controller's settings read from its chips' parameter blocks, and the
// blocks a threshold or option change turns them into: the same values and
// the same bytes as the settings utility's load and apply, so every program
// that changes a setting writes what it would.
#pragma once

#include "fwimage/ImageLayout.h"
#include "fwimage/OptionSet.h"
#include "fwimage/ParamBlock.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace fwimage {

using ParamBlockBytes = std::array<std::uint8_t, kParamBlockSize>;

// The threshold range the settings utility offers.
constexpr int kThresholdMin = 6;
constexpr int kThresholdMax = 30;

// What the load reads: the master's fields; the option sets from the
// master's records, their shared fields and Slave bytes then from the first
// slave's; an option valid only where every record read holds its marker;
// the active set's Slave bytes from the first slave's block.
struct ControllerParams
{
    ImageFields master;
    std::array<OptionSet, 3> options{};
    std::array<bool, 3> optionValid{};
};

// blocks: master first, then the slaves in order; at least one.
ControllerParams readControllerParams(const std::vector<ParamBlockBytes> &blocks);

// The patch the apply writes for these settings as they stand.
ImagePatch currentPatch(const ControllerParams &params);

// Every chip's block with the patch written in, as the apply patches the
// images: the master gets the Master bytes and its two flags, each slave
// the Slave bytes; all get the threshold bytes and the master's calibration
// block. Nothing else changes.
std::vector<ParamBlockBytes> applyPatchToBlocks(const std::vector<ParamBlockBytes> &blocks,
                                                const ImagePatch &patch);

// What one chip holds.
struct ChipSettings
{
    int threshold = 0;        // the byte at 0xC44D
    int option = -1;          // 0..2 the valid option its active set matches; -1 none ("custom")
    int firmwareVersion = 1;  // its own version word, as firmwareVersionFrom reads it
};

ChipSettings readChipSettings(const ParamBlockBytes &block, bool master, const ControllerParams &params);

// The firmware version a chip's block carries (0xCFEC, as
// firmwareVersionFrom reads it): the controller's identity takes the master's.
int firmwareVersionOfBlock(const ParamBlockBytes &block);

// "RX:28,TX:48,03A": the sensor layout as the settings utility shows it
// (UTF-8; a tag character above 0x7F is its Latin-1 letter).
std::string layoutText(std::uint16_t rxCount, std::uint16_t txCount, std::uint8_t tagNumber, char tagChar);

} // namespace fwimage
