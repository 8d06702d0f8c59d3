#pragma once

#include "AppleScript/CVScriptSpecifier.h"
#include "Platform/Foundation/Range.h"
#include "Platform/Foundation/RefCounted.h"
#include "Platform/Text/AttributedString.h"

#include <QList>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class CVTextStorageScriptProxy;

// A stretch of a rich-text value as scripts address it: the whole text of a
// cell, note or document title, and within it characters, words, paragraphs
// and attribute runs, each again a text. Reading gives the characters (or the
// font, size and colour where it starts); setting replaces the stretch, and
// changes of font, size and colour restyle it, through the value's proxy, so
// the model's own text changes in place and records its inverse. A text is
// made per request: its range is the one found when it was reached.
class CVScriptText : public platform::RefCounted {
public:
    enum class Unit { Characters, Words, Paragraphs, AttributeRuns };

    CVScriptText(std::shared_ptr<CVTextStorageScriptProxy> proxy, platform::Range range,
                 std::optional<CVScriptSpecifier> specifier);
    // The whole value, as a script object.
    static QVariant wholeObject(std::shared_ptr<CVTextStorageScriptProxy> proxy, std::optional<CVScriptSpecifier> specifier);

    CVTextStorageScriptProxy *proxy() const { return m_proxy.get(); }
    // Clamped to the text as it is now.
    platform::Range range() const;
    QString string() const;
    // The text as a script gets it: attachments are elements of their own, so the
    // character that holds each one's place is left out.
    QString scriptString() const;
    platform::AttributedString attributedString() const;
    const std::optional<CVScriptSpecifier> &specifier() const { return m_specifier; }

    // The stretches of one unit inside this text, in order (ranges in the whole value).
    QList<platform::Range> segments(Unit unit) const;
    // The same for plain characters; attribute runs are not found this way.
    static QList<platform::Range> segmentsOfString(const QString &string, Unit unit);

    // A string, rich text or a text (its characters); the stretch is replaced.
    void setString(const QVariant &value);
    // "font", "size", "color".
    QVariant attributeValue(const QString &key) const;
    void setAttributeValue(const QString &key, const QVariant &value);

    // The element of this text at a range, reached by the step.
    QVariant childObject(platform::Range range, const CVScriptSpecifier::Step &step) const;

    static void registerClass();
    // Texts inside the value (lists and records too) as their characters.
    static QVariant resolved(const QVariant &value);

private:
    std::shared_ptr<CVTextStorageScriptProxy> m_proxy;
    platform::Range m_range;
    std::optional<CVScriptSpecifier> m_specifier;
};
