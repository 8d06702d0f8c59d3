/*
 * Copies text between QString and the Xerces and Xalan string types; both sides hold UTF-16, so
 * nothing is transcoded.
 */
#pragma once

// Between Qt's strings and the processor's UTF-16 strings (XMLCh is char16_t).

#include <QString>

#include <xalanc/Include/XalanMemoryManagement.hpp>
#include <xalanc/XalanDOM/XalanDOMString.hpp>
#include <xercesc/util/XercesDefs.hpp>

// Reads up to the terminating zero; null gives a null QString.
inline QString CVQStringFromXMLCh(const XMLCh *string)
{
    return string ? QString::fromUtf16(string) : QString();
}

inline QString CVQStringFromXalan(const xalanc::XalanDOMString &string)
{
    return QString::fromUtf16(string.c_str(), qsizetype(string.length()));
}

// The explicit length keeps embedded zeros, and the result owns its copy.
inline xalanc::XalanDOMString CVXalanStringFromQString(const QString &string)
{
    return xalanc::XalanDOMString(reinterpret_cast<const XMLCh *>(string.utf16()), xalanc::XalanMemMgrs::getDefault(),
                                  xalanc::XalanDOMString::size_type(string.size()));
}
