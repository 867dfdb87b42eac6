// info, threshold and option: what the chips hold, and the two settings
// written on every chip exactly as the settings utility's apply does.
#include "Commands.h"
#include "CommandSupport.h"

#include "ControllerParams.h"

#include <optional>

namespace {

std::string optionText(int option)
{
    return option < 0 ? std::string("custom") : std::to_string(option + 1);
}

JsonValue optionJson(int option)
{
    return option < 0 ? JsonValue("custom") : JsonValue(option + 1);
}

std::vector<fwimage::ChipSettings> chipSettings(const AttachedController &c, const fwimage::ControllerParams &p)
{
    std::vector<fwimage::ChipSettings> out;
    for (std::size_t i = 0; i < c.blocks.size(); ++i)
        out.push_back(fwimage::readChipSettings(c.blocks[i], i == 0, p));
    return out;
}

std::string padded(std::string s, std::size_t width)
{
    if (s.size() < width)
        s.append(width - s.size(), ' ');
    return s;
}

// Writes `patch` into every chip and reports it.
int applyToEveryChip(AttachedController &c, Reporter &r, const fwimage::ImagePatch &patch, const std::string &note,
                     const std::string &now)
{
    const std::vector<fwimage::ParamBlockBytes> blocks = fwimage::applyPatchToBlocks(c.blocks, patch);
    std::vector<std::optional<fwimage::ParamBlockBytes>> wanted(blocks.begin(), blocks.end());
    return reportUpdate(r, updateBlocks(c, wanted, note), now);
}

} // namespace

int runInfo(Reporter &r)
{
    AttachedController c;
    if (const int status = openController(c, r, ""))
        return status;
    c.close();
    const fwimage::ControllerParams p = fwimage::readControllerParams(c.blocks);
    const std::vector<fwimage::ChipSettings> chips = chipSettings(c, p);
    const std::string firmware = c.identity().firmware;
    const std::string layout =
        fwimage::layoutText(p.master.rxCount, p.master.txCount, p.master.layoutTagNumber, p.master.layoutTagChar);

    r.say("type:         " + std::to_string(c.type));
    r.say("chips:        " + std::to_string(c.chips));
    r.say("vendor:       " + hex4(c.vendorId));
    r.say("product:      " + hex4(c.productId));
    r.say("firmware:     " + firmware);
    r.say("layout:       " + layout);
    r.say("touch points: " + std::to_string(p.master.touchPoints));
    r.say("chip  threshold  option  firmware");
    JsonValue list = JsonValue::array();
    for (std::size_t i = 0; i < chips.size(); ++i) {
        const std::string name = chipName(int(i));
        r.say(padded(name, 6) + padded(std::to_string(chips[i].threshold), 11) + padded(optionText(chips[i].option), 8)
              + std::to_string(chips[i].firmwareVersion));
        list.push(JsonValue::object()
                      .set("name", name)
                      .set("threshold", chips[i].threshold)
                      .set("option", optionJson(chips[i].option))
                      .set("firmware", padstore::firmwareText(chips[i].firmwareVersion)));
    }
    r.object()
        .set("type", c.type)
        .set("chips", c.chips)
        .set("vendor", hex4(c.vendorId))
        .set("product", hex4(c.productId))
        .set("firmware", firmware)
        .set("layout", layout)
        .set("touch_points", int(p.master.touchPoints))
        .set("chip", list);
    return kPadctlDone;
}

int runThreshold(const PadctlArgs &a, Reporter &r)
{
    if (a.hasValue && (a.value < fwimage::kThresholdMin || a.value > fwimage::kThresholdMax)) {
        r.fail("threshold " + std::to_string(a.value) + " is outside " + std::to_string(fwimage::kThresholdMin) + "-"
               + std::to_string(fwimage::kThresholdMax) + "; nothing written");
        return kPadctlRefused;
    }
    AttachedController c;
    if (const int status = openController(c, r, a.hasValue ? "nothing written" : ""))
        return status;
    const fwimage::ControllerParams p = fwimage::readControllerParams(c.blocks);
    if (!a.hasValue) {
        c.close();
        JsonValue list = JsonValue::array();
        const std::vector<fwimage::ChipSettings> chips = chipSettings(c, p);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            r.say(chipName(int(i)) + ": threshold " + std::to_string(chips[i].threshold));
            list.push(JsonValue::object().set("name", chipName(int(i))).set("threshold", chips[i].threshold));
        }
        r.object().set("chip", list);
        return kPadctlDone;
    }
    r.object().set("threshold", a.value);
    fwimage::ImagePatch patch = fwimage::currentPatch(p);
    patch.thresholdBytes = fwimage::deriveThreshold(std::uint8_t(a.value));
    return applyToEveryChip(c, r, patch, "before padctl threshold " + std::to_string(a.value),
                            "threshold " + std::to_string(a.value));
}

int runOption(const PadctlArgs &a, Reporter &r)
{
    if (a.hasValue && (a.value < 1 || a.value > 3)) {
        r.fail("option " + std::to_string(a.value) + " does not exist (1, 2 or 3); nothing written");
        return kPadctlRefused;
    }
    AttachedController c;
    if (const int status = openController(c, r, a.hasValue ? "nothing written" : ""))
        return status;
    const fwimage::ControllerParams p = fwimage::readControllerParams(c.blocks);
    if (!a.hasValue) {
        c.close();
        JsonValue list = JsonValue::array();
        const std::vector<fwimage::ChipSettings> chips = chipSettings(c, p);
        for (std::size_t i = 0; i < chips.size(); ++i) {
            r.say(chipName(int(i)) + ": option " + optionText(chips[i].option));
            list.push(JsonValue::object().set("name", chipName(int(i))).set("option", optionJson(chips[i].option)));
        }
        r.object().set("chip", list);
        return kPadctlDone;
    }
    const std::size_t index = std::size_t(a.value - 1);
    r.object().set("option", a.value);
    if (!p.optionValid[index]) {
        c.close();
        r.fail("the controller's option records do not define option " + std::to_string(a.value)
               + "; nothing written");
        return kPadctlRefused;
    }
    fwimage::ImagePatch patch = fwimage::currentPatch(p);
    patch.activeSet = p.options[index];
    return applyToEveryChip(c, r, patch, "before padctl option " + std::to_string(a.value),
                            "option " + std::to_string(a.value));
}
