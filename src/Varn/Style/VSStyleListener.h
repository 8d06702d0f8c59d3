#pragma once

#include <QString>

#include <functional>

class VSStyle;
class VSStyleChange;

// Hears the changes of a style: those made on the style itself and those that
// reach it from a style it cascades from or inherits. Each change is heard
// once per style, however many paths it travelled.
class VSStyleListener {
public:
    virtual ~VSStyleListener() = default;
    // Before a change; the instigator is the style whose values were edited.
    virtual void styleWillChangeInstigator(VSStyle *style, VSStyle *instigator) = 0;
    virtual void styleDidChange(VSStyle *style, const VSStyleChange &change) = 0;
};

// The object a style belongs to (a row, a column, an outline). It hears the
// style's changes like a listener and names the style for the interface.
class VSStyleOwner : public VSStyleListener {
public:
    virtual QString ownerNameForStyle(VSStyle *) { return QString(); }

    // Styles an owner counts as its own without having made them, because
    // they would hold nothing: each takes every value from one made style
    // (through others of its kind) and hears that style's changes as a
    // dependent would. The owner of the made style names them, each by its
    // owner and a tag; they are told after the change (nothing before it),
    // with the entries whose effective values moved.
    using ImplicitStyleVisitor = std::function<void(VSStyleOwner *owner, int tag)>;
    virtual void forEachImplicitDependentOfStyle(VSStyle *, const ImplicitStyleVisitor &) {}
    virtual void implicitStyleDidChange(int, const VSStyleChange &) {}
};
