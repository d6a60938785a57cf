#pragma once

#include <QMainWindow>

/// The main frame: hosts the list views and the function panel.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
};
