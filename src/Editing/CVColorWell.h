#pragma once

#include "Varn/AppKit/VAColorWell.h"

// The application's colour well: an image, or an image file from the file
// manager, dropped on it becomes a pattern colour; colours drop as on any
// well. Installed at start-up as the maker of every well (registerPosing),
// so wells made anywhere in the application are these.
class CVColorWell : public VAColorWell {
    Q_OBJECT
public:
    explicit CVColorWell(QWidget *parent = nullptr);
    ~CVColorWell() override;

    // Adds the start-up hook that makes VAColorWell::create answer CVColorWell.
    static void registerPosing();
    static void performPosing();

    // The image a drop carries: image data, or the first local file that the
    // image reader can read (its allocation limit bounds it). Null when none.
    static QImage imageFromMimeData(const QMimeData *data);
    static bool isImageDrag(const QMimeData *data);

protected:
    bool canAcceptMimeData(const QMimeData *data) const override;
    bool takeMimeData(const QMimeData *data) override;
};
