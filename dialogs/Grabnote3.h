#pragma once

#include <QDialog>

// The tool bar customisation dialog.
class TForm3 : public QDialog
{
    Q_OBJECT

public:
    explicit TForm3(QWidget *parent = nullptr);
};
