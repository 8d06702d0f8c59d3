/*
 * Shared helpers for the style tests: a listener that logs each notification, and a fixture that
 * owns an undo manager and a style context. Tests make styles through the fixture, change them,
 * then look at what the listener logged.
 */
#pragma once

#include "Platform/Foundation/UndoManager.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleAttribute.h"
#include "Varn/Style/VSStyleChange.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSStyleListener.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// Records what a style's owner or listener is told.
class RecordingListener : public VSStyleOwner {
public:
    // The style pointers are not owning; an entry here does not keep its style alive.
    struct Did {
        VSStyle *style;
        VSStyle *instigator;
        std::vector<VSStyleChange::Entry> entries;
        // Returns the first entry with that key, or null. The pointer leads into this record and
        // dies with it, for example on clear().
        const VSStyleChange::Entry *entry(const QString &key) const
        {
            for (const auto &e : entries) {
                if (e.attribute->key() == key)
                    return &e;
            }
            return nullptr;
        }
    };
    std::vector<std::pair<VSStyle *, VSStyle *>> wills;
    std::vector<Did> dids;

    void styleWillChangeInstigator(VSStyle *style, VSStyle *instigator) override
    {
        wills.emplace_back(style, instigator);
    }
    void styleDidChange(VSStyle *style, const VSStyleChange &change) override
    {
        // The entries are copied so that they can be read after the notification has returned.
        dids.push_back(Did{style, change.instigator(), {change.entries().begin(), change.entries().end()}});
    }
    void clear()
    {
        wills.clear();
        dids.clear();
    }
};

// A context with its own undo manager, as an outline makes it.
struct StyleFixture {
    // Must be declared before the context, whose initializer uses it; members are also destroyed
    // in reverse, so the manager outlives the context.
    platform::Ref<platform::UndoManager> undoManager = platform::make<platform::UndoManager>();
    platform::Ref<VSStyleContext> context =
        platform::make<VSStyleContext>(undoManager.get(), nullptr, QStringLiteral("namedStyles"), nullptr);

    ~StyleFixture()
    {
        // Pending undo actions are dropped while the context is still valid, and only then is it
        // invalidated.
        undoManager->removeAllActions();
        context->invalidate();
    }

    platform::Ref<VSStyle> style() { return platform::make<VSStyle>(context.get()); }
    platform::Ref<VSStyle> styleCascadingFrom(VSStyle *parent)
    {
        return platform::make<VSStyle>(context.get(), VSStyle::StyleList{platform::Ref<VSStyle>(parent)});
    }
};
