// The live readings of a visit drawn over time with the points of the
// protocol marked (as found: open circle, as left: filled); a click picks
// the reading nearest to it in time, for a point chosen by hand.
#pragma once

#include "protocol.h"

#include <QWidget>

class CurveView : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;
    void setCurve(const QList<records::Reading>& readings, const QList<records::Point>& points, int selected);
    // The reading nearest to x (widget coordinates), -1 without readings.
    int readingAt(qreal x) const;

signals:
    void readingClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QRectF plotBox() const;
    QList<records::Reading> readings_;
    QList<records::Point> points_;
    int selected_ = -1;
};
