// Outside patterns, replacements and texts: first byte the options, then the
// pattern, the replacement and the text on lines of their own. Listing and
// replacing every match must finish within a bound that grows with the text.
#include "Varn/Foundation/VAFindPattern.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 1024)
        return 0;
    const uint8_t options = data[0];
    const QStringList parts =
        QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1)).split(u'\n');
    if (parts.size() < 3)
        return 0;
    const QString text = parts.mid(2).join(u'\n');
    auto p = platform::make<VAFindPattern>(parts[0], options & 1, options & 2, options & 4, options & 8);
    p->setReplacementString(parts[1]);

    const int bound = 2 * int(text.size()) + 4;
    qsizetype from = 0;
    platform::Range r;
    int rounds = 0;
    while (p->findInRangeOfStringFoundRange(platform::Range(from, text.size() - from), text, &r)) {
        if (++rounds > bound || r.location < from || r.end() > text.size())
            std::abort();
        from = p->backwards() ? from : r.end();
        if (p->backwards())
            break;
    }
    QString replaced = text;
    qsizetype begin = 0, end = replaced.size();
    p->setBackwards(false);
    for (rounds = 0; p->findInRangeOfStringFoundRange(platform::Range(begin, end - begin), replaced, &r);) {
        if (++rounds > bound)
            std::abort();
        const QString replacement = p->replacementStringForLastFind();
        if (replaced.size() + replacement.size() > 100000)
            break;
        replaced.replace(r.location, r.length, replacement);
        begin = r.location + replacement.size();
        end += replacement.size() - r.length;
    }
    return 0;
}
