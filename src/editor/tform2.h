#pragma once

#include <QDialog>

// The read-back window: hidden until a reading run shows what the device holds.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    explicit TForm2(QWidget* parent = nullptr);
};
