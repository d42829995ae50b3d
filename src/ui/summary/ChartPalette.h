#pragma once

#include <QPalette>

class QChart;

// Gives a chart the colours of the widget palette (background, axis lines and labels, legend), so that
// it reads on a dark desktop theme as on a light one. Series and headline colours are left as set.
void FollowPalette(QChart& Chart, const QPalette& Palette);
