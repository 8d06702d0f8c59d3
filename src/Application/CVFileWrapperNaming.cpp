/*
 * Rewrites file wrapper names through two hooks that performPosing installs: one turns slashes
 * into underscores, the other also handles tildes and non-ASCII characters of a child's name. Both
 * cleaners depend only on their argument.
 */
#include "Application/CVFileWrapperNaming.h"

#include "Platform/Foundation/FileWrapper.h"

QString CVFileWrapperNaming::cleanedPreferredFilename(const QString &name)
{
    QString cleaned = name;
    cleaned.replace(QLatin1Char('/'), QLatin1Char('_'));
    return cleaned;
}

QString CVFileWrapperNaming::cleanedChildFilename(const QString &name)
{
    // Tildes of the last component; a folder part in front turns into "_"
    // through the preferred-name rule.
    QString result = name;
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    // Without a slash, lastIndexOf gives -1, so mid(0) takes the whole name.
    QString last = name.mid(slash + 1);
    if (last.contains(QLatin1Char('~'))) {
        last.replace(QLatin1Char('~'), QLatin1Char('_'));
        const QString folder = slash > 0 ? name.left(slash) : QString();
        // "a/b~1" becomes "a/b_1", then "a_b_1"; a name without a tilde in its last component
        // keeps its slashes here.
        result = cleanedPreferredFilename(folder.isEmpty() ? last : folder + QLatin1Char('/') + last);
    }
    // One "_" for each character outside ASCII, a surrogate pair being one.
    QString ascii;
    ascii.reserve(result.size());
    for (qsizetype i = 0; i < result.size(); ++i) {
        const QChar c = result.at(i);
        if (c.unicode() < 0x80) {
            ascii += c;
            continue;
        }
        ascii += QLatin1Char('_');
        // Skips the low half so a pair yields one "_"; a lone surrogate still gets its own.
        if (c.isHighSurrogate() && i + 1 < result.size() && result.at(i + 1).isLowSurrogate())
            ++i;
    }
    return ascii;
}

void CVFileWrapperNaming::performPosing()
{
    platform::FileWrapper::setPreferredFilenameHook(&CVFileWrapperNaming::cleanedPreferredFilename);
    platform::FileWrapper::setAddFileWrapperHook([](platform::FileWrapper &child) {
        child.setPreferredFilename(cleanedChildFilename(child.preferredFilename()));
    });
}
