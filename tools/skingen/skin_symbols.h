// The simple drawn symbols of the skin: line drawings in a square, in one
// colour, that read at 16 to 60 pixels.
#pragma once

#include "touch_areas.h"

#include <QColor>
#include <QRectF>
#include <QString>

class QPainter;

// The symbol of its name ("Camera", "Wifi" ...); false for an unknown name.
bool skinSymbolByName(const QString &name, touch::Sym *sym);
// Draws sym centred in box (its largest square), lines in colour c.
void skinDrawSymbol(QPainter &p, touch::Sym sym, const QRectF &box, const QColor &c);
