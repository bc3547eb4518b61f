// The reversing view: empty and transparent so the rear camera shows.
#pragma once

#include "screenbase.h"

class PreviewRear : public QWidget
{
    Q_OBJECT
public:
    explicit PreviewRear(QWidget *parent);
    Q_INVOKABLE void touchEvent(int, int, int) {}

protected:
    void paintEvent(QPaintEvent *e) override;
};
