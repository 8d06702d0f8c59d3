/*
 * Shows a row of objects as rounded chips or plain text, followed by a line edit for typing more.
 * Typing a tokenizing character or leaving the editor calls tokenize, which hands the pending text
 * to the delegate and appends the objects it returns. The delegate also supplies each object's
 * style and display string, and a built-in default stands in when none is set. relayout and
 * paintEvent each walk the objects and add up the same widths, so the two must change together.
 */
#include "Platform/AppKit/TokenField.h"

#include <QFocusEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace platform {

namespace {
constexpr int Margin = 3;
constexpr int TokenPadding = 5;
} // namespace

TokenFieldDelegate::~TokenFieldDelegate() = default;

QVariantList TokenFieldDelegate::tokenFieldShouldAddObjectsAtIndex(TokenField *, const QVariantList &objects, int)
{
    // Taking the objects unchanged means that, by default, the typed string itself becomes the
    // token.
    return objects;
}

int TokenFieldDelegate::tokenFieldStyleForRepresentedObject(TokenField *, const QVariant &)
{
    return DefaultTokenStyle;
}

QString TokenFieldDelegate::tokenFieldDisplayStringForRepresentedObject(TokenField *, const QVariant &object)
{
    return object.toString();
}

QString TokenFieldDelegate::tokenFieldEditingStringForRepresentedObject(TokenField *, const QVariant &object)
{
    return object.toString();
}

TokenFieldEditor::TokenFieldEditor(TokenField *field) : QLineEdit(field), m_field(field)
{
    setFrame(false);
    // textEdited reports only the user's edits, so the clear() in tokenize does not come back
    // here.
    connect(this, &QLineEdit::textEdited, this, [this] { didChangeText(); });
}

bool TokenFieldEditor::shouldChangeTextInRangesReplacementStrings(const QList<QPair<int, int>> &,
                                                                  const QStringList &) const
{
    return !isReadOnly() && m_field->isEnabled();
}

void TokenFieldEditor::didChangeText()
{
    const QString pending = text();
    for (const QChar c : m_field->tokenizingCharacterSet())
        if (pending.contains(c)) {
            m_field->tokenize();
            // One match is enough: tokenize takes the whole text, so further matches must not call
            // it again.
            return;
        }
}

void TokenFieldEditor::focusOutEvent(QFocusEvent *event)
{
    // Leaving the field ends editing: what was typed becomes objects.
    m_field->tokenize();
    QLineEdit::focusOutEvent(event);
}

TokenField::TokenField(QWidget *parent) : QWidget(parent), m_editor(new TokenFieldEditor(this))
{
    setFocusProxy(m_editor);
    setMinimumHeight(m_editor->sizeHint().height() + 2 * Margin);
    relayout();
}

TokenField::~TokenField() = default;

void TokenField::setObjectValue(const QVariantList &objects)
{
    m_objects = objects;
    relayout();
    emit objectValueChanged();
}

void TokenField::tokenize()
{
    const QString pending = m_editor->text();
    if (pending.isEmpty())
        return;
    TokenFieldDelegate *delegate = m_delegate ? m_delegate : &m_defaultDelegate;
    // The text is offered as one object at the end of the row. The delegate may return several
    // objects, or none, in which case the text is dropped.
    const QVariantList added = delegate->tokenFieldShouldAddObjectsAtIndex(this, {QVariant(pending)}, int(m_objects.size()));
    m_editor->clear();
    m_objects.append(added);
    relayout();
    // Sent last, so listeners find the editor empty and the new objects in place.
    emit objectValueChanged();
}

QString TokenField::displayStringForObject(const QVariant &object)
{
    TokenFieldDelegate *delegate = m_delegate ? m_delegate : &m_defaultDelegate;
    return delegate->tokenFieldDisplayStringForRepresentedObject(this, object);
}

int TokenField::styleForObject(const QVariant &object)
{
    TokenFieldDelegate *delegate = m_delegate ? m_delegate : &m_defaultDelegate;
    return delegate->tokenFieldStyleForRepresentedObject(this, object);
}

void TokenField::relayout()
{
    const QFontMetrics metrics(font());
    int x = Margin;
    for (const QVariant &object : m_objects) {
        const int width = metrics.horizontalAdvance(displayStringForObject(object));
        // A chip takes its text, the padding on both sides and one free pixel at each end: text 40
        // wide takes 40 + 10 + 2 = 52, which puts the editor at x = 55 after a single chip.
        x += styleForObject(object) == PlainTextTokenStyle ? width : width + 2 * TokenPadding + 2;
    }
    // The editor keeps at least 20 pixels of width, even when the tokens fill the field and push
    // it past the right edge.
    m_editor->setGeometry(x, Margin, std::max(20, width() - x - Margin), height() - 2 * Margin);
    update();
}

void TokenField::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TokenField::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), palette().base());
    painter.setPen(palette().mid().color());
    // Half a pixel inward puts the one-pixel line on pixel centres, so antialiasing does not blur
    // it.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    const QFontMetrics metrics(font());
    // Centres the text by its ascent and descent: with height 30, ascent 12 and descent 4, the
    // baseline is 3 + (24 + 8) / 2 = 19, and the text covers 7 to 23.
    const int baseline = Margin + (height() - 2 * Margin + metrics.ascent() - metrics.descent()) / 2;
    int x = Margin;
    for (const QVariant &object : m_objects) {
        const QString text = displayStringForObject(object);
        const int width = metrics.horizontalAdvance(text);
        painter.setPen(palette().text().color());
        if (styleForObject(object) == PlainTextTokenStyle) {
            painter.drawText(x, baseline, text);
            x += width;
            continue;
        }
        // Starting at x + 1 uses the first free pixel; the 2 added to x below accounts for both.
        const QRectF chip(x + 1, Margin + 1, width + 2 * TokenPadding, height() - 2 * Margin - 2);
        QPainterPath path;
        // A radius of half the height makes the ends semicircles.
        path.addRoundedRect(chip, chip.height() / 2, chip.height() / 2);
        painter.fillPath(path, QColor(222, 231, 248));
        painter.setPen(QColor(164, 189, 236));
        painter.drawPath(path);
        painter.setPen(palette().text().color());
        painter.drawText(int(chip.x()) + TokenPadding, baseline, text);
        x += width + 2 * TokenPadding + 2;
    }
}

} // namespace platform
