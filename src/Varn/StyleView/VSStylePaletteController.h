#pragma once

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTableWidget;
class QWidget;
class VSNamedStyle;
class VSNamedStyleList;
class VSStyle;

// Posted (sender: the palette controller) when the palette's selection changed.
extern const QString VSStylePaletteSelectionDidChangeNotification; // "VSStylePaletteSelectionDidChange"

// The style kit's palette of named styles: a list of the inspected named
// style list's styles, each with its chit and name (renamed in place), whose
// selection is kept in the order the user made it. The palette also makes a
// named style from a style and applies it to the styles it came from.
class VSStylePaletteController : public QObject {
    Q_OBJECT
public:
    explicit VSStylePaletteController(QObject *parent = nullptr);
    ~VSStylePaletteController() override;

    // Made on first use.
    QWidget *view();
    QTableWidget *listView();

    void inspectNamedStyleList(VSNamedStyleList *list);
    VSNamedStyleList *namedStyleList() const { return m_list.get(); }

    // In selection order.
    QList<VSNamedStyle *> selectedStyles() const;
    void setSelectedStyles(const QList<VSNamedStyle *> &styles);

    // Asks for a name (window-modal) and makes the style.
    void makeNamedStyleFromStyleSelectedStylesWindow(VSStyle *style, const QList<platform::Ref<VSStyle>> &selectedStyles,
                                                     QWidget *window);
    // Makes a named style of the style's values under the name (made unique),
    // applies it to the selected styles and selects it. One undo step.
    VSNamedStyle *makeNamedStyleWithName(const QString &name, VSStyle *style,
                                         const QList<platform::Ref<VSStyle>> &selectedStyles);

    // A cancel (Escape) in the list ends a rename instead of passing on.
    void setShouldEndEditingOnCancelAction(bool flag) { m_endEditingOnCancel = flag; }
    bool shouldEndEditingOnCancelAction() const { return m_endEditingOnCancel; }

    // A plain click on a style's row (the list's own press and release).
    void clickedRow(int row);

protected:
    // The list's selection changed; subclasses add their steps after this one.
    virtual void tableViewSelectionDidChange();
    // A plain click on a style, after the list has selected it.
    virtual void tableViewDidClickStyle(VSNamedStyle *) {}
    virtual void awakeFromNib() {}
    // Whether the styles may change (a read-only document's may not).
    virtual bool canChangeStyles() const { return true; }
    void reloadData();

private:
    void loadView();
    void listChanged();
    void renamed(int row, const QString &name);

    QPointer<QWidget> m_view;
    QTableWidget *m_listView = nullptr;
    platform::Ref<VSNamedStyleList> m_list;
    platform::NotificationCenter::Token m_listToken = 0;
    QList<platform::Ref<VSNamedStyle>> m_selectionOrder;
    bool m_reloading = false;
    bool m_endEditingOnCancel = false;
};
