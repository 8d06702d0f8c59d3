#pragma once

#include <QLineEdit>
#include <QVariant>
#include <QWidget>

namespace platform {

class TokenField;

enum TokenStyle { DefaultTokenStyle = 0, PlainTextTokenStyle = 1 };

// What a token field asks of its owner; the defaults keep text as text.
class TokenFieldDelegate {
public:
    virtual ~TokenFieldDelegate();
    // The objects to add for what was typed (strings) at an index of the value.
    virtual QVariantList tokenFieldShouldAddObjectsAtIndex(TokenField *field, const QVariantList &objects, int index);
    virtual int tokenFieldStyleForRepresentedObject(TokenField *field, const QVariant &object);
    virtual QString tokenFieldDisplayStringForRepresentedObject(TokenField *field, const QVariant &object);
    virtual QString tokenFieldEditingStringForRepresentedObject(TokenField *field, const QVariant &object);
};

// The token field's text editor: typed text waits here until a tokenizing
// character (or the end of editing) turns it into objects.
class TokenFieldEditor : public QLineEdit {
    Q_OBJECT
public:
    explicit TokenFieldEditor(TokenField *field);
    // Whether the text may change (not when the field is read-only).
    bool shouldChangeTextInRangesReplacementStrings(const QList<QPair<int, int>> &ranges,
                                                   const QStringList &replacements) const;
    void didChangeText();

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    TokenField *m_field;
};

// A field of tokens (represented objects drawn as rounded labels) among plain text.
class TokenField : public QWidget {
    Q_OBJECT
public:
    explicit TokenField(QWidget *parent = nullptr);
    ~TokenField() override;

    QVariantList objectValue() const { return m_objects; }
    void setObjectValue(const QVariantList &objects);
    void setDelegate(TokenFieldDelegate *delegate) { m_delegate = delegate; }
    TokenFieldDelegate *delegate() const { return m_delegate; }
    void setTokenizingCharacterSet(const QString &characters) { m_tokenizing = characters; }
    const QString &tokenizingCharacterSet() const { return m_tokenizing; }
    TokenFieldEditor *editor() const { return m_editor; }

    // Hands the editor's pending text to the delegate and appends what it answers.
    void tokenize();
    QString displayStringForObject(const QVariant &object);
    int styleForObject(const QVariant &object);

signals:
    void objectValueChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    QVariantList m_objects;
    QString m_tokenizing = QStringLiteral(",");
    TokenFieldDelegate *m_delegate = nullptr;
    TokenFieldEditor *m_editor;
    TokenFieldDelegate m_defaultDelegate;
};

} // namespace platform
