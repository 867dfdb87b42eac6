/*
 * Runs the text commands that steer the emulated controller and words their replies. execute()
 * takes a split argument list, handles the short commands itself and passes the rest to a method
 * of their own. Plugging, resets and timing of the connection go to m_link; faults, calibration,
 * touches, panel settings and chip memory belong to m_core, so a command acts on the same state
 * the emulator serves from. Values are checked before they are stored, and a refused command
 * returns a failure with the reason as its text.
 */
#include "padsim_core/ControlHandler.h"

#include "padsim_core/ServeOptions.h"

#include <cstdio>

namespace padsim {

namespace {

// Upper bound of the counted faults. The error text in fault() spells the number out, so the two
// must change together.
constexpr std::uint64_t kMaxCount = 1000000;
// Keeps one reply within a single control packet.
constexpr std::uint64_t kMaxPeek = 16384;

ControlResult ok(std::string text = std::string()) { return ControlResult{true, std::move(text)}; }
ControlResult fail(std::string text) { return ControlResult{false, std::move(text)}; }

// Leaves `on` untouched when the word is neither form; callers must look at the return value
// first. The match is case-sensitive.
bool parseSwitch(const std::string &s, bool &on)
{
    if (s == "on" || s == "1") {
        on = true;
        return true;
    }
    if (s == "off" || s == "0") {
        on = false;
        return true;
    }
    return false;
}

const char *onOff(bool b) { return b ? "on" : "off"; }

// `fmt` must consume exactly two doubles, which is why panelText() casts the integer seed before
// passing it. Text beyond 127 characters is cut off by snprintf.
std::string format(const char *fmt, double a, double b)
{
    char buf[128];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

} // namespace

const char *ControlHandler::help()
{
    return "commands:\n"
           "  status\n"
           "  unplug | plug | reset\n"
           "  fault read-fail N | short-read N | zero-read N | info-refuse N | block-fail K\n"
           "  fault never-ready on|off | cali-reject on|off | unit-zero on|off | block-zero on|off\n"
           "  fault reset-mute on|off\n"
           "  fault clear | fault            (lists the active faults)\n"
           "  latency US | reset-delay MS | busy MS\n"
           "  calibration\n"
           "  report X Y\n"
           "  panel | panel reset | panel scale SX SY | panel offset OX OY\n"
           "  panel perspective P1 P2 | panel swap on|off | panel invert-x on|off\n"
           "  panel invert-y on|off | panel noise AMPLITUDE [SEED]\n"
           "  peek CHIP OFFSET LENGTH      (CHIP: M, S0..S3, 0xFFFF or 5..8)\n";
}

// Most branches test the argument count along with the name, so "plug now" falls through to the
// last line and gets the same error as an unknown command. fault, report, panel and peek are
// matched by name alone because they check their own arguments and give a more specific message.
ControlResult ControlHandler::execute(const std::vector<std::string> &args)
{
    if (args.empty())
        return fail("no command given");
    const std::string &cmd = args[0];
    const std::size_t n = args.size();
    std::uint64_t v = 0;
    if (cmd == "help")
        return ok(help());
    if (cmd == "status" && n == 1)
        return status();
    if (cmd == "unplug" && n == 1) {
        m_link.unplug();
        return ok();
    }
    if (cmd == "plug" && n == 1) {
        if (!m_link.plug())
            return fail("the controller could not be plugged in (see the emulator's log)");
        return ok();
    }
    if (cmd == "reset" && n == 1) {
        // Checked first, so that a reset is refused on an unplugged controller instead of reaching
        // the link.
        if (!m_link.plugged())
            return fail("the controller is not plugged in");
        m_link.reenumerate();
        return ok();
    }
    if (cmd == "fault")
        return fault(args);
    if (cmd == "latency" && n == 2) {
        // The bound also makes the cast below lossless: 10000000 fits in 32 bits.
        if (!parseUnsigned(args[1], 10000000, v))
            return fail("latency wants microseconds, 0..10000000");
        m_link.setLatencyUs(std::uint32_t(v));
        return ok();
    }
    if (cmd == "reset-delay" && n == 2) {
        if (!parseUnsigned(args[1], 600000, v))
            return fail("reset-delay wants milliseconds, 0..600000");
        m_link.setResetDelayMs(std::uint32_t(v));
        return ok();
    }
    if (cmd == "busy" && n == 2) {
        if (!parseUnsigned(args[1], 600000, v))
            return fail("busy wants milliseconds, 0..600000");
        // Given in milliseconds, kept in microseconds. The largest accepted value, 600000, becomes
        // 600000000, which still fits in 32 bits; raising the limit beyond 4294967 would overflow
        // the cast.
        m_core.setBusyUs(std::uint32_t(v * 1000));
        return ok();
    }
    if (cmd == "calibration" && n == 1)
        return calibration();
    if (cmd == "report")
        return report(args);
    if (cmd == "panel")
        return panel(args);
    if (cmd == "peek")
        return peek(args);
    return fail("unknown command or wrong arguments: " + cmd + " (try: help)");
}

// Works on a reference to the core's faults, so an assignment here takes effect at once, with no
// separate step to apply it. Without further arguments it lists what is active.
ControlResult ControlHandler::fault(const std::vector<std::string> &args)
{
    Faults &f = m_core.faults();
    if (args.size() == 1)
        return ok(faultText());
    const std::string &name = args[1];
    if (name == "clear" && args.size() == 2) {
        // Assigning a fresh Faults puts every field back to its default, including fields added
        // later.
        f = Faults();
        return ok();
    }
    // Apart from the bare list and "clear", each fault takes exactly one value. "clear" with an
    // extra word passes this check and ends as an unknown fault.
    if (args.size() != 3)
        return fail("fault " + name + ": wrong number of arguments");
    const std::string &arg = args[2];
    std::uint64_t count = 0;
    bool on = false;
    // Pairs a command word with the field it sets through a pointer to member, so a new counted
    // fault needs one more row here plus its line in faultText() and help().
    struct Counted
    {
        const char *name;
        std::uint32_t Faults::*field;
    };
    static const Counted counted[] = {{"read-fail", &Faults::readFail},
                                      {"short-read", &Faults::shortRead},
                                      {"zero-read", &Faults::zeroRead},
                                      {"info-refuse", &Faults::infoRefuse}};
    for (const auto &c : counted) {
        if (name == c.name) {
            if (!parseUnsigned(arg, kMaxCount, count))
                return fail("fault " + name + " wants a count, 0..1000000");
            // A count of 0 switches the fault off as far as faultText() is concerned: it lists
            // nonzero counts.
            f.*c.field = std::uint32_t(count);
            return ok();
        }
    }
    if (name == "block-fail") {
        if (!parseUnsigned(arg, 65535, count))
            return fail("fault block-fail wants a block index, 0..65535");
        // An index, not a count: 0 names the first block and is a real setting. Negative means no
        // block, which this command cannot express, so the fault is removed with "fault clear".
        f.blockFail = std::int32_t(count);
        return ok();
    }
    struct Switch
    {
        const char *name;
        bool Faults::*field;
    };
    // Same scheme as the counted table, for faults that are on or off.
    static const Switch switches[] = {{"never-ready", &Faults::neverReady},
                                      {"cali-reject", &Faults::caliReject},
                                      {"unit-zero", &Faults::unitZero},
                                      {"block-zero", &Faults::blockZero},
                                      {"reset-mute", &Faults::resetMute}};
    for (const auto &s : switches) {
        if (name == s.name) {
            if (!parseSwitch(arg, on))
                return fail("fault " + name + " wants on or off");
            f.*s.field = on;
            return ok();
        }
    }
    return fail("unknown fault: " + name);
}

// Joins the active faults with spaces on one line, such as "read-fail=3 never-ready", or gives
// "none". status() appends the same text, so it must stay free of line breaks.
std::string ControlHandler::faultText() const
{
    const Faults &f = m_core.faults();
    std::string t;
    const auto add = [&t](const std::string &s) { t += (t.empty() ? "" : " ") + s; };
    if (f.readFail)
        add("read-fail=" + std::to_string(f.readFail));
    if (f.shortRead)
        add("short-read=" + std::to_string(f.shortRead));
    if (f.zeroRead)
        add("zero-read=" + std::to_string(f.zeroRead));
    if (f.infoRefuse)
        add("info-refuse=" + std::to_string(f.infoRefuse));
    // Compared with 0 rather than tested for nonzero, because block 0 is a valid target.
    if (f.blockFail >= 0)
        add("block-fail=" + std::to_string(f.blockFail));
    if (f.neverReady)
        add("never-ready");
    if (f.caliReject)
        add("cali-reject");
    if (f.unitZero)
        add("unit-zero");
    if (f.blockZero)
        add("block-zero");
    if (f.resetMute)
        add("reset-mute");
    return t.empty() ? "none" : t;
}

ControlResult ControlHandler::calibration() const
{
    const auto &c = m_core.calibration();
    // Having no calibration yet is a normal answer, not a failure.
    if (!c)
        return ok("none");
    char buf[512];
    // Prints the x row, then the y row, then the two ratios, with the model on a second line. This
    // differs from the order in the calibration command, where Dx and Dy follow all four Ax to By,
    // so keep the arguments in step with the format.
    std::snprintf(buf, sizeof buf, "%.10g %.10g %.10g %.10g %.10g %.10g %.10g %.10g\n%d", c->ax, c->bx,
                  c->dx, c->ay, c->by, c->dy, c->r1, c->r2, c->model);
    return ok(buf);
}

ControlResult ControlHandler::report(const std::vector<std::string> &args)
{
    double x = 0, y = 0;
    // Both numbers are parsed before the core is called, so a malformed report produces no touch.
    if (args.size() != 3 || !parseDouble(args[1], x) || !parseDouble(args[2], y))
        return fail("report wants X Y in screen pixels");
    const TouchReport r = m_core.reportTouch(x, y);
    char buf[256];
    std::snprintf(buf, sizeof buf, "raw %.2f %.2f\ncalibrated %.2f %.2f\ncounts %.0f %.0f %.0f %.0f",
                  r.raw.x, r.raw.y, r.calibrated.x, r.calibrated.y, r.rawCounts.x, r.rawCounts.y,
                  r.calibratedCounts.x, r.calibratedCounts.y);
    return ok(buf);
}

// One setting per line, labelled with the word that sets it: "swap on" can be sent back as "panel
// swap on". The screen size at the end is information without a matching command.
std::string ControlHandler::panelText() const
{
    const PanelSettings &s = m_core.panel().settings();
    std::string t;
    t += format("scale %.9g %.9g\n", s.scaleX, s.scaleY);
    t += format("offset %.9g %.9g\n", s.offsetX, s.offsetY);
    t += format("perspective %.9g %.9g\n", s.p1, s.p2);
    t += std::string("swap ") + onOff(s.swap) + "\n";
    t += std::string("invert-x ") + onOff(s.invertX) + "\n";
    t += std::string("invert-y ") + onOff(s.invertY) + "\n";
    // A double holds any 32-bit seed exactly, so %.0f prints it unchanged.
    t += format("noise %.9g %.0f\n", s.noise, double(s.seed));
    t += "screen " + std::to_string(m_core.panel().screenWidth()) + "x" +
         std::to_string(m_core.panel().screenHeight());
    return t;
}

ControlResult ControlHandler::panel(const std::vector<std::string> &args)
{
    if (args.size() == 1)
        return ok(panelText());
    // A copy: the branches below edit it, and it is stored once at the end. An early failure
    // return therefore leaves the panel as it was.
    PanelSettings s = m_core.panel().settings();
    const std::string &what = args[1];
    const std::size_t n = args.size();
    double a = 0, b = 0;
    bool on = false;
    if (what == "reset" && n == 2) {
        s = PanelSettings();
    } else if ((what == "scale" || what == "offset" || what == "perspective") && n == 4) {
        if (!parseDouble(args[2], a) || !parseDouble(args[3], b))
            return fail("panel " + what + " wants two numbers");
        if (what == "scale") {
            s.scaleX = a;
            s.scaleY = b;
        } else if (what == "offset") {
            s.offsetX = a;
            s.offsetY = b;
        } else {
            s.p1 = a;
            s.p2 = b;
        }
    } else if ((what == "swap" || what == "invert-x" || what == "invert-y") && n == 3) {
        if (!parseSwitch(args[2], on))
            return fail("panel " + what + " wants on or off");
        (what == "swap" ? s.swap : what == "invert-x" ? s.invertX : s.invertY) = on;
    } else if (what == "noise" && (n == 3 || n == 4)) {
        // Starts from the present seed, so "panel noise 2" changes the amplitude and keeps the
        // seed, while "panel noise 2 7" sets both.
        std::uint64_t seed = s.seed;
        // The seed is parsed only when a fourth argument exists; the length test has to come
        // before args[3] is touched.
        if (!parseDouble(args[2], a) || a < 0 || (n == 4 && !parseUnsigned(args[3], 0xFFFFFFFFu, seed)))
            return fail("panel noise wants an amplitude >= 0 and an optional seed");
        s.noise = a;
        s.seed = std::uint32_t(seed);
    } else {
        return fail("unknown panel setting or wrong arguments: " + what);
    }
    m_core.panel().setSettings(s);
    return ok();
}

// Dumps part of a chip's image as hex text. The chip is resolved first, since the valid range
// depends on its image.
ControlResult ControlHandler::peek(const std::vector<std::string> &args)
{
    if (args.size() != 4)
        return fail("peek wants CHIP OFFSET LENGTH");
    const std::string &c = args[1];
    int chip = -1;
    std::uint64_t v = 0;
    // Names are tried before numbers. "S2" becomes chipIndex(3), because the master takes position
    // 0 and the slaves follow from 1; a number is taken as the chip index itself. Text that fits
    // no form leaves -1 and is refused below.
    if (c == "M" || c == "m" || c == "master")
        chip = 0;
    else if (c.size() == 2 && (c[0] == 'S' || c[0] == 's') && c[1] >= '0' && c[1] <= '3')
        chip = m_core.chipFromIndex(padproto::chipIndex(1 + (c[1] - '0')));
    else if (parseUnsigned(c, 0xFFFF, v))
        chip = m_core.chipFromIndex(std::uint16_t(v));
    if (chip < 0)
        return fail("no such chip: " + c);
    std::uint64_t offset = 0, length = 0;
    const auto &img = m_core.image(chip);
    if (!parseUnsigned(args[2], img.size() - 1, offset))
        return fail("offset must be 0..0xFFFF");
    // The sum cannot wrap, as both parts are already bounded. With 65536 bytes, offset 65520
    // allows length 16 but not 17. Length 0 passes and yields an empty dump.
    if (!parseUnsigned(args[3], kMaxPeek, length) || offset + length > img.size())
        return fail("length must be 0..16384 and stay within the chip's 65536 bytes");
    std::string t;
    static const char hex[] = "0123456789abcdef";
    for (std::uint64_t i = 0; i < length; ++i) {
        const std::uint8_t b = img[offset + i];
        // The separator goes in front of each byte but the first, so the text has no trailing
        // blank. Sixteen bytes make a line; the longest dump, 16384 bytes, comes to 49151
        // characters.
        if (i)
            t += (i % 16 == 0) ? '\n' : ' ';
        t += hex[b >> 4];
        t += hex[b & 15];
    }
    return ok(t);
}

// One "name value" pair per line, so a script can pick out a line by its first word.
ControlResult ControlHandler::status() const
{
    const CoreCounters &k = m_core.counters();
    char buf[128];
    std::string t;
    t += std::string("plugged ") + (m_link.plugged() ? "yes" : "no") + "\n";
    t += std::string("resetting ") + (m_link.resetting() ? "yes" : "no") + "\n";
    t += "type " + std::to_string(m_core.type()) + "\n";
    t += "chips " + std::to_string(m_core.chipCount()) + "\n";
    std::snprintf(buf, sizeof buf, "vendor 0x%04X\nproduct 0x%04X\n", padproto::kVendorId,
                  m_core.productId());
    t += buf;
    t += std::string("touch ") + onOff(m_core.touchDelivery()) + "\n";
    t += "connections " + std::to_string(m_link.connections()) + "\n";
    t += "latency-us " + std::to_string(m_link.latencyUs()) + "\n";
    t += "reset-delay-ms " + std::to_string(m_link.resetDelayMs()) + "\n";
    // Converted back to the unit the busy command takes.
    t += "busy-ms " + std::to_string(m_core.busyUs() / 1000) + "\n";
    t += "requests " + std::to_string(k.requests) + "\n";
    t += "reads " + std::to_string(k.reads) + "\n";
    t += "bytes-read " + std::to_string(k.bytesRead) + "\n";
    t += "commits " + std::to_string(k.commits) + "\n";
    t += "commands " + std::to_string(k.commands) + "\n";
    t += "resets " + std::to_string(k.resets) + "\n";
    t += "errors " + std::to_string(k.errors) + "\n";
    t += std::string("calibration ") + (m_core.calibration() ? "yes" : "no") + "\n";
    t += "faults " + faultText();
    return ok(t);
}

} // namespace padsim
