#pragma once

#include <QWidget>

// A plain container whose y axis grows downwards, as every Qt widget's does;
// the class keeps the name for the page header and footer areas.
class CVFlippedView : public QWidget {
    Q_OBJECT
public:
    explicit CVFlippedView(QWidget *parent = nullptr) : QWidget(parent) {}
    bool isFlipped() const { return true; }
};
