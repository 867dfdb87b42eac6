#include "tapfit_screens/DeferredBackdrop.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPaintEngine>
#include <QPainter>

namespace {

// A pixel colour as an opaque fill colour.
QColor opaque(QRgb pixel)
{
    return QColor::fromRgba(pixel);
}

} // namespace

QRgb DeferredBackdrop::tinted(QImage::Format format, QRgb base, const QBrush &brush, int k)
{
    // The same few colours every frame.
    static QHash<QString, QRgb> known;
    const QString key = QStringLiteral("%1/%2/%3/%4").arg(int(format)).arg(base).arg(brush.color().rgba()).arg(k);
    const auto it = known.constFind(key);
    if (it != known.constEnd())
        return *it;

    QImage img(16, 16, format);
    img.fill(opaque(base));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(brush);
    // One pass per tint, as each element draws its own.
    for (int i = 0; i < k; ++i)
        p.drawRect(QRect(0, 0, 16, 16));
    p.end();
    const QRgb c = img.pixel(8, 8);
    if (known.size() < 256)
        known.insert(key, c);
    return c;
}

void DeferredBackdrop::begin(QPainter *painter, const QRect &area, const QColor &base, bool enabled)
{
    m_painter = painter;
    m_tintSet = false;
    m_plain.clear();
    m_dirty = QRegion();
    m_deferring = false;

    QPaintEngine *engine = painter->paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    if (enabled && base.alpha() == 255 && engine && engine->type() == QPaintEngine::Raster && device
        && device->devType() == QInternal::Image && painter->deviceTransform().isIdentity()
        && painter->opacity() == 1.0 && painter->compositionMode() == QPainter::CompositionMode_SourceOver) {
        const QImage::Format f = static_cast<QImage *>(device)->format();
        if (f == QImage::Format_RGB32 || f == QImage::Format_ARGB32_Premultiplied) {
            m_deferring = true;
            m_format = f;
            // The base colour as the target stores it.
            QImage probe(1, 1, f);
            probe.fill(base);
            m_base = probe.pixel(0, 0);
            m_plain.append(QRegion(area));
            return;
        }
    }
    painter->fillRect(area, QBrush(base, Qt::SolidPattern));
}

void DeferredBackdrop::bringUpToDate(const QRegion &region)
{
    for (int k = 0; k < m_plain.size(); ++k) {
        const QRegion part = m_plain[k].intersected(region);
        if (part.isEmpty())
            continue;
        const QColor c = opaque(k == 0 ? m_base : tinted(m_format, m_base, m_tint, k));
        for (const QRect &r : part)
            m_painter->fillRect(r, c);
        m_plain[k] -= part;
        m_dirty += part;
    }
}

void DeferredBackdrop::touch(const QRect &bounds)
{
    if (m_deferring && !bounds.isEmpty())
        bringUpToDate(QRegion(bounds));
}

int DeferredBackdrop::penReach() const
{
    const QPen &pen = m_painter->pen();
    return pen.style() == Qt::NoPen ? 2 : static_cast<int>(pen.widthF()) + 3;
}

void DeferredBackdrop::drawLine(const QPoint &a, const QPoint &b)
{
    const int m = penReach();
    touch(QRect(a, b).normalized().adjusted(-m, -m, m, m));
    m_painter->drawLine(a, b);
}

void DeferredBackdrop::drawEllipse(const QRect &rect)
{
    const int m = penReach();
    touch(rect.normalized().adjusted(-m, -m, m, m));
    m_painter->drawEllipse(rect);
}

void DeferredBackdrop::drawText(const QPoint &baseline, const QString &text)
{
    if (m_deferring) {
        // Covers at least every pixel the text covers when drawn at the origin.
        // A long line's rendered width may exceed its measured bounds by
        // a few pixels: the advance and a margin growing with it count too.
        const QFontMetricsF fm(m_painter->font(), m_painter->device());
        QRectF ink = fm.boundingRect(text);
        ink = ink.united(QRectF(0, ink.top(), fm.horizontalAdvance(text), ink.height()));
        const int slack = 3 + int(ink.width() / 50);
        touch(ink.translated(baseline).toAlignedRect().adjusted(-slack, -3, slack, 3));
    }
    m_painter->drawText(baseline, text);
}

void DeferredBackdrop::drawRect(const QRect &rect)
{
    QPainter *p = m_painter;
    const QBrush brush = p->brush();
    const bool tint = m_deferring && brush.style() == Qt::SolidPattern && brush.color().alpha() < 255
        && brush.color().alpha() > 0 && (!m_tintSet || brush == m_tint);
    const int m = penReach();
    const QRect outer = rect.normalized().adjusted(-m, -m, m, m);
    if (!tint) {
        touch(outer);
        p->drawRect(rect);
        return;
    }
    if (!m_tintSet) {
        m_tint = brush;
        m_tintSet = true;
    }

    // Pixels on the rectangle's edges, and those its pen reaches, are drawn
    // for real; inside, a pending pixel just counts one tint more.
    const QRect r = rect.normalized();
    const QRect inner = r.adjusted(m, m, -m, -m);
    bringUpToDate(QRegion(outer).subtracted(QRegion(inner)));

    // Drawn pixels get the pass for real: inside, where the rectangle covers
    // them whole, piece by piece; on the edges through the whole rectangle.
    const QRegion real = m_dirty.intersected(outer);
    if (!real.isEmpty()) {
        p->save();
        p->setPen(Qt::NoPen);
        const QRegion within = real.intersected(inner);
        for (const QRect &piece : within)
            p->drawRect(piece);
        const QRegion edges = real.subtracted(within);
        if (!edges.isEmpty()) {
            p->setClipRegion(edges, Qt::IntersectClip);
            p->drawRect(rect);
        }
        p->restore();
    }
    if (!inner.isEmpty()) {
        m_plain.append(QRegion());
        for (int k = m_plain.size() - 2; k >= 0; --k) {
            const QRegion moved = m_plain[k].intersected(inner);
            if (moved.isEmpty())
                continue;
            m_plain[k] -= moved;
            m_plain[k + 1] += moved;
        }
    }
    if (p->pen().style() != Qt::NoPen) {
        p->save();
        p->setBrush(Qt::NoBrush);
        p->drawRect(rect);
        p->restore();
    }
}

void DeferredBackdrop::finish()
{
    if (!m_deferring)
        return;
    QRegion all;
    for (const QRegion &r : qAsConst(m_plain))
        all += r;
    bringUpToDate(all);
    m_deferring = false;
}
