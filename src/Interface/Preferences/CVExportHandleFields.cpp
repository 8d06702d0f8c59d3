/*
 * Fills an empty box with a form of six labelled text fields and hands them back through the
 * caller's array in label order; box is the Qt parent of form and fields, so they go with it.
 */
#include "Interface/Preferences/CVExportHandleFields.h"

#include "Platform/AppKit/TextField.h"
#include "Platform/Foundation/Localization.h"

#include <QFormLayout>

QFormLayout *CVCreateExportHandleFields(QWidget *box, const char *objectName, platform::TextField *(&fields)[6])
{
    box->setObjectName(QString::fromLatin1(objectName));
    auto *form = new QFormLayout(box);
    const char *const labels[] = {"Row without children:", "Expanded row:", "Collapsed row:",
                                  "Checked:",              "Unchecked:",    "Mixed:"};
    for (int i = 0; i < 6; ++i) {
        fields[i] = new platform::TextField(box);
        form->addRow(platform::tr(labels[i]), fields[i]);
    }
    return form;
}
