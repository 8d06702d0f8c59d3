#pragma once

#include <QString>

namespace platform {
class Pasteboard;
}

// The pasteboard types of links, bookmarks, clippings, spreadsheet cells and
// contacts that other programs offer and that rows and text views read. One
// set of names for the whole program: the values are what those programs and
// our own stored pasteboards carry, so they never change.
extern const QString CVURLDPboardType;                        // a web address, a line break, its title
extern const QString CVTextClippingPboardType;                // a text clipping's text
extern const QString CVExcelTabbedText1PboardType;            // spreadsheet cells beside their tabbed text
extern const QString PXDictionaryBookmarkPasteboardType;      // the maker's browser's bookmarks
extern const QString PXAddressIconPboardType;                 // the icon dragged with an address
extern const QString Safari_BookmarkDictionaryListPboardType; // browser bookmark dictionaries
extern const QString AddressBook_PeopleUIDsPboardType;        // address-book people
// What other programs on this system offer for CVURLDPboardType.
extern const QString CVMozURLMimeType; // "text/x-moz-url"

// Whether the pasteboard offers the type, other programs' link flavour
// counted as CVURLDPboardType.
bool CVPasteboardOffersType(const platform::Pasteboard &pasteboard, const QString &type);
// The link flavour's text (address, line break, title), from our own type or
// from other programs' flavour; empty when neither is there.
QString CVLinkFlavourTextFromPasteboard(const platform::Pasteboard &pasteboard);
