#pragma once

#include "Platform/AppKit/TokenField.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

#include <functional>

class QAction;
class QMenu;
class QToolButton;

namespace platform {
class ResourceBundle;
}

// The row-making action's date field: a pull-down of date formats from the
// bundle's description and a token field where formats stand as tokens among
// plain text.
class com_varngroup_CorvelPro_Plantel_DateController : public QObject, public platform::TokenFieldDelegate {
    Q_OBJECT
public:
    explicit com_varngroup_CorvelPro_Plantel_DateController(QObject *parent = nullptr);
    ~com_varngroup_CorvelPro_Plantel_DateController() override;

    // Once per process: the bundle and the two delimiters.
    static void initialize();
    static platform::ResourceBundle *bundle();
    static QString startDelimiter(); // U+FFF9
    static QString endDelimiter();   // U+FFFB

    // Outlets, set by the view that makes the controller.
    QPointer<QToolButton> datePullDown;
    QPointer<platform::TokenField> dateTokenField;

    void awakeFromNib();
    // sender: the chosen menu item.
    void insertDateComponent(QAction *sender);

    QVariantList tokenFieldShouldAddObjectsAtIndex(platform::TokenField *field, const QVariantList &objects,
                                                   int index) override;
    int tokenFieldStyleForRepresentedObject(platform::TokenField *field, const QVariant &object) override;
    QString tokenFieldDisplayStringForRepresentedObject(platform::TokenField *field, const QVariant &object) override;
    QString tokenFieldEditingStringForRepresentedObject(platform::TokenField *field, const QVariant &object) override;

    // The action's view as its nib would make it: a pull-down and a token field
    // wired to a controller it owns.
    static QWidget *createActionView(QWidget *parent = nullptr);
};

using PlantelMenuAction = std::function<void(QAction *)>;
// Adds menu items for the entries; answers how many entries there were.
int _addDateItems(QMenu *menu, const QVariantList &entries, QObject *target, const PlantelMenuAction &action);
// The text editor of the focused view when it is one inside the view, else null.
platform::TokenFieldEditor *getFocusTextView(QWidget *view);
