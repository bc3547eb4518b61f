// Power-down and system-condition messages.
#pragma once

#include "screenbase.h"

class PowerWindow : public QWidget
{
    Q_OBJECT
public:
    explicit PowerWindow(QWidget *parent);
    ~PowerWindow() override;
    Q_INVOKABLE void touchEvent(int, int, int) {}
    Q_INVOKABLE void RestartErrorLabel();
    Q_INVOKABLE void ClearErrorLabel();
    QString errorText() const { return ErrorLabel->text(); }
    // The message picture of a state (empty for none).
    static QString messageImage(int state, int systemError);

signals:
    void pressMainMenuExit(Md_Mode md);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void ErrorSetStrLabel();
    QLabel *ErrorLabel = nullptr;
};
