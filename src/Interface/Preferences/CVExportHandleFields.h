#pragma once

class QFormLayout;
class QWidget;

namespace platform {
class TextField;
}

// The start both text-export panes share: a box named objectName with a form
// of six fields for the row handles and checkbox marks, in that order.
QFormLayout *CVCreateExportHandleFields(QWidget *box, const char *objectName, platform::TextField *(&fields)[6]);
