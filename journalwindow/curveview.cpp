/*
 * Paints readings as a line over time and turns a mouse press back into the index of a reading.
 * setCurve replaces the data and schedules a repaint; paintEvent and readingAt share plotBox and
 * the first-to-last time span, so what is drawn and what is picked agree. The readings are
 * expected in time order.
 */
#include "curveview.h"

#include <algorithm>
#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

void CurveView::setCurve(const QList<records::Reading>& readings, const QList<records::Point>& points, int selected)
{
    // Copies are kept because update() only schedules the painting. The points refer to readings
    // by index, so both lists must be replaced together.
    readings_ = readings;
    points_ = points;
    selected_ = selected;
    update();
}

QRectF CurveView::plotBox() const
{
    return QRectF(44, 8, width() - 54, height() - 30);
}

// Maps x to a moment on the time axis, then scans for the reading closest to it, the earlier one
// on a tie. With a box 400 wide starting at 44 and readings spanning 60 s, x = 144 gives share
// 0.25, a moment 15 s after the first; an x outside the box is clamped to its nearer end.
int CurveView::readingAt(qreal x) const
{
    if (readings_.isEmpty())
        return -1;
    const QRectF box = plotBox();
    const qint64 span = std::max<qint64>(1, readings_.first().time.msecsTo(readings_.last().time));
    const double share = std::clamp((x - box.left()) / box.width(), 0.0, 1.0);
    const QDateTime at = readings_.first().time.addMSecs(qint64(share * span));
    int best = 0;
    for (int i = 1; i < readings_.size(); ++i)
        if (std::llabs(readings_[i].time.msecsTo(at)) < std::llabs(readings_[best].time.msecsTo(at)))
            best = i;
    return best;
}

void CurveView::mousePressEvent(QMouseEvent* event)
{
    const int index = readingAt(event->position().x());
    if (index >= 0)
        emit readingClicked(index);
}

void CurveView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = plotBox();
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(box);
    if (readings_.isEmpty()) {
        p.drawText(box, Qt::AlignCenter, QStringLiteral("Нет показаний в выбранном промежутке"));
        return;
    }
    const QDateTime t0 = readings_.first().time;
    // At least one millisecond, so a single reading does not divide by zero in xAt.
    const double span = std::max<qint64>(1, t0.msecsTo(readings_.last().time)) / 1000.0;
    double top = 0;
    for (const records::Reading& r : readings_)
        top = std::max(top, r.value);
    // Headroom above the peak: a maximum of 4 gives a top of 4.6 and grid labels at 0, 1.15, 2.3,
    // 3.45 and 4.6. With no positive value the scale is 0 to 1.
    top = top <= 0 ? 1 : top * 1.15;
    const auto xAt = [&](int i) { return box.left() + box.width() * (t0.msecsTo(readings_[i].time) / 1000.0) / span; };
    const auto yAt = [&](double v) { return box.bottom() - box.height() * v / top; };
    for (int i = 0; i <= 4; ++i) {
        p.setPen(QPen(QColor(220, 220, 220), 1));
        p.drawLine(QPointF(box.left(), yAt(top * i / 4)), QPointF(box.right(), yAt(top * i / 4)));
        p.setPen(Qt::black);
        p.drawText(QRectF(0, yAt(top * i / 4) - 7, box.left() - 4, 14), Qt::AlignRight | Qt::AlignVCenter,
                   records::number(top * i / 4, 2));
        p.drawText(QRectF(box.left() + box.width() * i / 4 - 30, box.bottom() + 2, 60, 14), Qt::AlignCenter,
                   records::number(span * i / 4, 0) + QStringLiteral(" с"));
    }
    QPainterPath path;
    path.moveTo(xAt(0), yAt(readings_.first().value));
    for (int i = 0; i < readings_.size(); ++i)
        path.lineTo(xAt(i), yAt(readings_[i].value));
    p.setPen(QPen(QColor(0, 70, 200), 1.6));
    p.drawPath(path);
    for (int k = 0; k < points_.size(); ++k) {
        const records::Point& pt = points_[k];
        const QColor colour = k == selected_ ? QColor(230, 120, 0) : QColor(200, 30, 30);
        p.setPen(QPen(colour, 1.6));
        // An index outside the readings gets no mark; the same holds for left below.
        if (pt.found >= 0 && pt.found < readings_.size()) {
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QPointF(xAt(pt.found), yAt(readings_[pt.found].value)), 5, 5);
        }
        if (pt.left >= 0 && pt.left < readings_.size()) {
            p.setBrush(colour);
            const QPointF at(xAt(pt.left), yAt(readings_[pt.left].value));
            p.drawEllipse(at, 3.5, 3.5);
            p.setBrush(Qt::NoBrush);
            p.drawText(at + QPointF(5, -6), QString::number(k + 1));
        }
    }
}
