#pragma once

#include <QByteArray>
#include <QString>

class VFXMLDocument;

// Writes a VFXMLDocument as bytes, following its whitespace behaviour.
class VFXMLWriter {
public:
    // Empty with `error` set when the document cannot be written.
    static QByteArray write(const VFXMLDocument &document, QString *error);

    // Deeper trees are refused: the reader would refuse them too, and a tree
    // that contains itself never ends.
    static int maximumDepth();
    // Indentation stops growing here, so deep trees stay linear in size.
    static constexpr int MaximumIndentLevel = 128;
};
