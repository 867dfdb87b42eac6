// The controller padctl works on: opened, touch delivery paused, every
// chip's parameter block read (4096 bytes each, never a whole image).
#pragma once

#include "fwimage/ControllerParams.h"
#include "padlink_ops/ChipWrite.h"
#include "padstore/ControllerIdentity.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// "M", "S0".."S3" for chip 0..4, and the index that selects it.
std::string chipName(int chip);
std::uint16_t chipSelector(int chip);
// The chip (0..4) of a name; -1 for none.
int chipOfName(const std::string &name);

class AttachedController
{
public:
    enum class Status { Ok, NoController, PauseFailed, ReadFailed };

    AttachedController() = default;
    ~AttachedController();
    AttachedController(const AttachedController &) = delete;
    AttachedController &operator=(const AttachedController &) = delete;

    // Opens the controller, pauses delivery and reads the blocks; on
    // failure everything is released again and *detail says why.
    Status open(std::string *detail);
    // Resumes delivery and releases the handle (also done on destruction).
    // False when the controller did not take the resume.
    bool close();
    // Resumes delivery, keeping the handle (before a reset).
    bool resume();

    int handle() const;
    // The open handle's delivery pause, for an update to release.
    DeliveryPause &delivery() { return *m_pause; }
    int type = 0;
    int chips = 0;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::vector<fwimage::ParamBlockBytes> blocks; // master first

    padstore::ControllerIdentity identity() const;

private:
    std::unique_ptr<DeliveryPause> m_pause;
    bool m_resumeOk = true;
};
