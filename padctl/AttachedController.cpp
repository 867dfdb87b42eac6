/*
 * Opens the controller, pauses its touch delivery and copies each chip's parameter block into
 * memory. Once the pause object exists it holds the handle, so every later way out goes through
 * close, which resumes delivery before it closes the handle. Reading selects one chip after
 * another, so open selects the master again whether the reads succeed or fail.
 */
#include "AttachedController.h"

#include "fwimage/ImageNames.h"
#include "identity.h"
#include "padlink.h"

std::string chipName(int chip)
{
    return fwimage::chipName(chip);
}

std::uint16_t chipSelector(int chip)
{
    return padproto::chipIndex(chip);
}

int chipOfName(const std::string &name)
{
    for (int c = 0; c < 5; ++c)
        if (chipName(c) == name)
            return c;
    return -1;
}

AttachedController::~AttachedController()
{
    close();
}

AttachedController::Status AttachedController::open(std::string *detail)
{
    close();
    blocks.clear();
    const int handle = IO_OpenDevice(0);
    if (handle == -1)
        return Status::NoController;
    std::uint8_t t = 0, n = 0;
    // No pause object exists yet, so the handle is closed directly here. A count outside 1 to 5 is
    // refused because chips are numbered 0 to 4.
    if (IO_GetIdentity(handle, &vendorId, &productId, &t, &n) != 0 || n < 1 || n > 5) {
        IO_CloseDevice(handle);
        *detail = "the controller did not say what it is";
        return Status::ReadFailed;
    }
    type = t;
    chips = n;
    m_pause = std::make_unique<DeliveryPause>(handle);
    if (!m_pause->stopped()) {
        close();
        *detail = "the controller did not stop delivering touches";
        return Status::PauseFailed;
    }
    blocks.resize(std::size_t(chips));
    for (int c = 0; c < chips; ++c) {
        if (!readParamBlock(handle, chipSelector(c), blocks[std::size_t(c)].data())) {
            IO_SetChipIndex(PADLINK_CHIP_MASTER);
            close();
            blocks.clear();
            *detail = "the parameter block of chip " + chipName(c) + " could not be read";
            return Status::ReadFailed;
        }
    }
    IO_SetChipIndex(PADLINK_CHIP_MASTER);
    return Status::Ok;
}

bool AttachedController::close()
{
    // Without a pause object nothing is done and the last resume result is returned, so a second
    // close, such as the destructor's, does no harm.
    if (m_pause) {
        m_resumeOk = m_pause->resume();
        m_pause->close();
        m_pause.reset();
    }
    return m_resumeOk;
}

bool AttachedController::resume()
{
    if (m_pause)
        m_resumeOk = m_pause->resume();
    return m_resumeOk;
}

int AttachedController::handle() const
{
    return m_pause ? m_pause->handle() : -1;
}

padstore::ControllerIdentity AttachedController::identity() const
{
    padstore::ControllerIdentity id;
    id.type = type;
    id.chips = chips;
    if (!blocks.empty())
        id.firmware = padstore::firmwareText(fwimage::firmwareVersionOfBlock(blocks[0]));
    return id;
}
