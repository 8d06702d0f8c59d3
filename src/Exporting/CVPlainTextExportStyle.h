#pragma once

#include <QString>

// The texts of row handles and status boxes and the spacing of plain and
// tabbed text exports, as the plain-text export preferences keep them.
class CVPlainTextExportStyle {
public:
    // Starts from the built-in values and takes every key of the defaults
    // (a number key without value reads 0; a text key without value falls
    // back to "-", "*", "-", "[x]", "[ ]", "[-]").
    static CVPlainTextExportStyle defaultStyle();

    int spacesPerLevel = 4;
    int spaceBetweenColumns = 2;
    QString noChildrenHandleString = QStringLiteral("-");
    QString collapsedChildrenHandleString = QStringLiteral("*");
    QString expandedChildrenHandleString = QStringLiteral("-");
    QString checkedItemString = QStringLiteral("[+]");
    QString uncheckedItemString = QStringLiteral("[ ]");
    QString indeterminateItemString = QStringLiteral("[-]");

    // The longest of the three handle texts, of the three box texts.
    int handleLength() const;
    int checkboxLength() const;
    // 0 unchecked, 1 mixed, 2 checked; anything else no box (empty).
    QString stringForCheckboxState(int state) const;
};
