/*
 * Asks the X server for its monitors, the root window size and the controller's input device. Each
 * query opens its own connection, which closes when the DisplayPtr goes out of scope, so nothing
 * is remembered between calls. Where the display or a needed extension is absent, a query gives
 * back an empty or default value; a build without TAPFIT_HAVE_XLIB has functions that return just
 * those values.
 */
#include "XDisplayInfo.h"

#include <QByteArray>

#ifdef TAPFIT_HAVE_XLIB
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
#include <X11/extensions/Xrandr.h>
#endif

#include <cstring>
#include <memory>

namespace xdisplay {

#ifdef TAPFIT_HAVE_XLIB
namespace {

// unique_ptr calls its deleter only for a non-null pointer, so XCloseDisplay does not get a null
// display when opening failed.
struct DisplayCloser
{
    void operator()(Display *d) const { XCloseDisplay(d); }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

DisplayPtr open()
{
    // Unset and empty both count as no display; with a null name XOpenDisplay would read this same
    // variable.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return nullptr;
    return DisplayPtr(XOpenDisplay(nullptr));
}

// A property's items; `format` the item size in bits.
QVector<long> property(Display *d, int device, const char *name, Atom type, int *format)
{
    QVector<long> values;
    // True means only look the atom up: if no client has created the name, no device can carry the
    // property, and none is created here.
    const Atom prop = XInternAtom(d, name, True);
    if (prop == None)
        return values;
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (XIGetProperty(d, device, prop, 0, 64, False, type, &actualType, &actualFormat, &items, &after, &data) != Success)
        return values;
    // Another type or item size leaves values empty and *format untouched; the data is still freed
    // below.
    if (data && actualType == type && actualFormat == 32) {
        // XI2 hands format-32 items packed, 32 bits each (not in longs as
        // the core protocol's calls do).
        for (unsigned long i = 0; i < items; ++i) {
            quint32 v = 0;
            std::memcpy(&v, data + i * 4, 4);
            // Going through qint32 extends the sign where long has 64 bits: the float -1, bits
            // 0xBF800000, becomes a negative long, and the quint32 cast in findDevice gets the
            // same 32 bits back.
            values.append(long(qint32(v)));
        }
        *format = actualFormat;
    }
    if (data)
        XFree(data);
    return values;
}

} // namespace

bool available()
{
    return open() != nullptr;
}

QVector<NamedRect> randrMonitors()
{
    QVector<NamedRect> out;
    DisplayPtr d = open();
    int event = 0, error = 0, major = 0, minor = 0;
    // Each test relies on the one before it, so the order has to stay. RandR 1.4 gives an empty
    // list, since XRRGetMonitors came with 1.5.
    if (!d || !XRRQueryExtension(d.get(), &event, &error) || !XRRQueryVersion(d.get(), &major, &minor)
        || (major == 1 && minor < 5))
        return out;
    int n = 0;
    XRRMonitorInfo *m = XRRGetMonitors(d.get(), DefaultRootWindow(d.get()), True, &n);
    for (int i = 0; m && i < n; ++i) {
        char *name = XGetAtomName(d.get(), m[i].name);
        out.append({QString::fromLocal8Bit(name ? name : ""), QRect(m[i].x, m[i].y, m[i].width, m[i].height),
                    QSizeF(m[i].mwidth, m[i].mheight)});
        if (name)
            XFree(name);
    }
    if (m)
        XRRFreeMonitors(m);
    return out;
}

QSize rootSize()
{
    DisplayPtr d = open();
    if (!d)
        return QSize();
    const int s = DefaultScreen(d.get());
    return QSize(DisplayWidth(d.get(), s), DisplayHeight(d.get(), s));
}

TouchDevice findDevice(unsigned vendor, const QVector<unsigned> &products)
{
    TouchDevice found;
    DisplayPtr d = open();
    int opcode = 0, event = 0, error = 0, major = 2, minor = 0;
    if (!d || !XQueryExtension(d.get(), "XInputExtension", &opcode, &event, &error)
        || XIQueryVersion(d.get(), &major, &minor) != Success)
        return found;
    int n = 0;
    XIDeviceInfo *devices = XIQueryDevice(d.get(), XIAllDevices, &n);
    for (int i = 0; devices && i < n && !found.found; ++i) {
        const XIDeviceInfo &info = devices[i];
        // Master devices and keyboards are passed over; a floating slave, attached to no master,
        // still counts.
        if (info.use != XISlavePointer && info.use != XIFloatingSlave)
            continue;
        int format = 0;
        const QVector<long> ids = property(d.get(), info.deviceid, "Device Product ID", XA_INTEGER, &format);
        if (ids.size() < 2 || unsigned(ids[0]) != vendor || !products.contains(unsigned(ids[1])))
            continue;
        const Atom floatAtom = XInternAtom(d.get(), "FLOAT", True);
        const QVector<long> m = floatAtom == None
            ? QVector<long>()
            : property(d.get(), info.deviceid, "Coordinate Transformation Matrix", floatAtom, &format);
        found.found = true;
        found.name = QString::fromLocal8Bit(info.name);
        // Without exactly nine values the device still counts as found and its CTM stays the
        // identity.
        if (m.size() == 9) {
            Ctm::Values v{};
            for (int k = 0; k < 9; ++k) {
                // 32-bit floats, each in a long of the returned list.
                const quint32 bits = quint32(m[k]);
                float f = 0;
                static_assert(sizeof f == sizeof bits, "float is 32 bits");
                std::memcpy(&f, &bits, sizeof f);
                v[std::size_t(k)] = double(f);
            }
            found.ctm = Ctm(v);
        }
    }
    if (devices)
        XIFreeDeviceInfo(devices);
    return found;
}

#else

bool available() { return false; }
QVector<NamedRect> randrMonitors() { return {}; }
QSize rootSize() { return QSize(); }
TouchDevice findDevice(unsigned, const QVector<unsigned> &) { return TouchDevice(); }

#endif

} // namespace xdisplay
