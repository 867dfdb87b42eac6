// padsim: the controller emulator.
//   padsim serve --socket PATH --state DIR [options]   runs the controller
//   padsim ctl --socket PATH COMMAND [ARGS...]          drives a running one
#include "CtlClient.h"
#include "PadServer.h"
#include "PadVersion.h"
#include "identity.h"
#include "padsim_core/ControllerCore.h"
#include "padsim_core/DefaultImage.h"
#include "padsim_core/ImageStore.h"
#include "padsim_core/ServeOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace padsim;

namespace {

// Exit code 2 means a bad command line and 1 a failed start; otherwise the server's own result is
// returned. The order of the locals matters: the core's callbacks refer to the store and the
// server refers to the core, so the store has to be declared first and destroyed last.
int serve(const std::vector<std::string> &args)
{
    std::string error;
    const auto options = parseServeOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "padsim serve: %s\n%s", error.c_str(), serveUsage());
        return 2;
    }
    // An existing directory is the normal case on a restart. Only the last path component is
    // created, so a missing parent ends the start here.
    if (::mkdir(options->stateDir.c_str(), 0755) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "padsim serve: cannot create %s: %s\n", options->stateDir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    ImageStore store(options->stateDir);
    CoreConfig config;
    config.type = options->type;
    config.unitSize = options->unitSize;
    // The core keeps the block size in one byte, so only values up to 255 pass through this cast
    // unchanged.
    config.blockSize = std::uint8_t(options->blockSize);
    config.busyUs = options->busyMs * 1000;
    config.screenW = options->screenW;
    config.screenH = options->screenH;
    const int chips = padproto::chipCount(options->type);
    // Flash first; the given image only seeds an empty master.
    for (int chip = 0; chip < chips; ++chip) {
        std::vector<std::uint8_t> image;
        switch (store.load(chip, image, error)) {
        case ImageStore::Load::Loaded:
            break;
        // A stored image that cannot be loaded ends the start. Falling through to the seeding
        // below would overwrite it with a default.
        case ImageStore::Load::Failed:
            std::fprintf(stderr, "padsim serve: %s\n", error.c_str());
            return 1;
        case ImageStore::Load::Absent:
            // Seeding happens once per chip: the image is saved right away, so the next start
            // takes the Loaded branch and a given image file no longer has any effect. Slaves get
            // the built-in image.
            if (chip == 0 && !options->image.empty()) {
                if (!ImageStore::readImageFile(options->image, image, error)) {
                    std::fprintf(stderr, "padsim serve: %s\n", error.c_str());
                    return 1;
                }
            } else {
                image = defaultImage(chip);
            }
            if (!store.save(chip, image, error)) {
                std::fprintf(stderr, "padsim serve: %s\n", error.c_str());
                return 1;
            }
            break;
        }
        // The position in this list is the chip number the core uses later, so each pass must add
        // exactly one image.
        config.images.push_back(std::move(image));
    }
    config.commit = [&store](int chip, const std::vector<std::uint8_t> &image) {
        std::string e;
        if (store.save(chip, image, e))
            return true;
        std::fprintf(stderr, "padsim: write not committed: %s\n", e.c_str());
        return false;
    };
    config.storeCalibration = [&store](const Calibration &c) {
        std::string e;
        if (store.saveCalibration(c, e))
            return true;
        std::fprintf(stderr, "padsim: calibration not stored: %s\n", e.c_str());
        return false;
    };
    ControllerCore core(config);
    // Set directly on the core, so the calibration just read is not written back through
    // storeCalibration. An empty optional means none is stored.
    core.setCalibration(store.loadCalibration());
    PadServer server(*options, core);
    return server.run();
}

// The socket option must come first. With only the path given the check still passes, and the
// client receives an empty command list.
int control(const std::vector<std::string> &args)
{
    if (args.size() < 2 || args[0] != "--socket") {
        std::fprintf(stderr, "padsim ctl: usage: padsim ctl --socket PATH COMMAND [ARGS...]\n");
        return 2;
    }
    return runControlClient(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
}

} // namespace

int main(int argc, char **argv)
{
    // Skips the program name and the mode: "padsim ctl --socket P status" leaves "--socket", "P",
    // "status". Without a mode both ends of the range meet and the list is empty.
    const std::vector<std::string> args(argv + (argc > 1 ? 2 : argc), argv + argc);
    const std::string mode = argc > 1 ? argv[1] : "";
    try {
        if (mode == "serve")
            return serve(args);
        if (mode == "ctl")
            return control(args);
        if (mode == "help" || mode == "--help" || mode == "-h") {
            std::printf("%s\n%s", serveUsage(), ControlHandler::help());
            return 0;
        }
        if (mode == "--version") {
            std::printf("padsim %s\n", PAD_VERSION_STRING);
            return 0;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "padsim: %s\n", e.what());
        return 1;
    }
    // Reached for an unknown or absent mode; the usage goes to stderr with code 2, while a
    // requested help goes to stdout with 0.
    std::fprintf(stderr, "%s", serveUsage());
    return 2;
}
