#pragma once

#include <QApplication>

// The program's application object. It brackets every dispatched event, so
// the undo groups opened during an event close when the outermost one ends,
// however long nested event loops ran.
class CVApplication : public QApplication {
    Q_OBJECT
public:
    CVApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};
