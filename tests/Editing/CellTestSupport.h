/*
 * Supplies a style with a fixed font and size and makes text storages on it, so cells are measured
 * and drawn with known attributes.
 */
#pragma once

#include "Model/CVTextStorage.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/Style/VSStyle.h"
#include "Varn/Style/VSStyleContext.h"
#include "Varn/Style/VSTextStyleAttributes.h"

#include <QString>

// A base style in DejaVu Sans 12 and rich texts made in it.
struct CellTexts {
    // Must stay ahead of `base`: members are initialised in declaration order, and `base` calls
    // context.get().
    platform::Ref<VSStyleContext> context =
        platform::make<VSStyleContext>(nullptr, nullptr, QStringLiteral("namedStyles"), nullptr);
    platform::Ref<VSStyle> base = platform::make<VSStyle>(context.get());

    CellTexts()
    {
        base->setValueForAttribute(QStringLiteral("DejaVu Sans"), VSFontFamilyNameStyleAttribute);
        base->setValueForAttribute(12.0, VSFontSizeStyleAttribute);
    }
    platform::Ref<CVTextStorage> text(const QString &string) const
    {
        return platform::make<CVTextStorage>(string, base.get(), nullptr);
    }
};
