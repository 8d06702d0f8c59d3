/*
 * Gives text view tests a fresh view, storage and undo manager for each test, and a short notation
 * for styled text. setSegments writes runs of bold and plain text into the storage, and segmentsOf
 * reads the storage back in the same form, so a test can compare both with ==. SetUp must have run
 * first, since the storage is reached through the view.
 */
#pragma once

#include "Platform/Foundation/UndoManager.h"
#include "Platform/Text/AttributeNames.h"
#include "Platform/Text/TextStorage.h"
#include "Platform/TextView/TextView.h"
#include "Platform/TextView/TextViewDelegate.h"

#include <gtest/gtest.h>

#include <QString>

#include <memory>
#include <ostream>
#include <vector>

// A run of the text: its characters and whether they are bold.
struct Segment {
    QString text;
    bool bold = false;
    bool operator==(const Segment &other) const { return text == other.text && bold == other.bold; }
};

// GoogleTest uses this for failure messages; a bold run prints as *"x".
inline void PrintTo(const Segment &segment, std::ostream *os)
{
    *os << (segment.bold ? "*" : "") << '"' << segment.text.toStdString() << '"';
}

inline platform::AttributeDictionary boldAttributes()
{
    return {{platform::FontWeightAttributeName, 700}};
}

inline bool isBold(const platform::AttributeDictionary &attributes)
{
    // The 700 set by boldAttributes passes this limit; a weight of 400 does not.
    return attributes.value(platform::FontWeightAttributeName).toInt() >= 600;
}

// The storage as runs of bold and plain text (neighbours of one kind joined).
inline std::vector<Segment> segmentsOf(const platform::TextStorage &storage)
{
    std::vector<Segment> segments;
    for (qsizetype i = 0; i < storage.length(); ++i) {
        const bool bold = isBold(storage.attributesAtIndex(i));
        // Only a change of boldness starts a new run; other attributes do not split one.
        if (segments.empty() || segments.back().bold != bold)
            segments.push_back({QString(), bold});
        segments.back().text += storage.string().at(i);
    }
    return segments;
}

// A shown view of 300 by 200 pixels on its own storage with an undo manager.
class TextViewFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        undoManager = platform::make<platform::UndoManager>();
        view = std::make_unique<platform::TextView>();
        view->resize(300, 200);
        view->show();
        storage()->setUndoManager(undoManager.get());
    }

    void TearDown() override
    {
        // The view goes before the undo manager is emptied and released.
        view.reset();
        undoManager->removeAllActions();
    }

    platform::TextStorage *storage() const { return view->textStorage(); }

    void setSegments(const std::vector<Segment> &segments)
    {
        // Unrecorded until the function returns, so a test's first undo cannot remove its starting
        // text.
        platform::UndoManager::DisabledRegistration off(undoManager.get());
        storage()->setAttributedString(platform::AttributedString());
        for (const Segment &segment : segments)
            storage()->appendAttributedString(
                platform::AttributedString(segment.text, segment.bold ? boldAttributes() : platform::AttributeDictionary()));
    }

    platform::Ref<platform::UndoManager> undoManager;
    std::unique_ptr<platform::TextView> view;
};
