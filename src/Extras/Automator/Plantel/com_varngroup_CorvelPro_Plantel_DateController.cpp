/*
 * Lets the user build a text with date formats in it: the pull-down offers the formats, and a
 * chosen one is typed into the token field between two delimiter characters. When the field takes
 * in its text, tokenFieldShouldAddObjectsAtIndex finds the delimiters and turns what stands
 * between them into a token, a map of the format and its localized name; the other delegate
 * methods tell tokens from plain strings. The bundle is shared by all controllers. The outlets
 * must be set before awakeFromNib, which fills the menu and makes the controller the field's
 * delegate.
 */
#include "Extras/Automator/Plantel/com_varngroup_CorvelPro_Plantel_DateController.h"

#include "Platform/AppKit/Beep.h"
#include "Platform/Foundation/Log.h"
#include "Platform/Foundation/PropertyListDictionary.h"
#include "Platform/Foundation/PropertyListSerialization.h"
#include "Platform/Foundation/ResourceBundle.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

using DateController = com_varngroup_CorvelPro_Plantel_DateController;

namespace {

const char *const BundleIdentifier = "com.varngroup.CorvelPro3.Plantel";
const QString DateTable = QStringLiteral("Date");

struct Shared {
    platform::ResourceBundle *bundle = nullptr;
    QString start;
    QString end;
};

Shared &shared()
{
    static Shared values;
    return values;
}

QString localized(const QString &text)
{
    // The text is both the key and the fallback, so without a bundle it comes back unchanged.
    platform::ResourceBundle *bundle = DateController::bundle();
    return bundle ? bundle->localizedStringForKeyValueTable(text, text, DateTable) : text;
}

QVariantMap token(const QString &format)
{
    // The raw format is kept beside its localized name, so that translation changes only what is
    // shown.
    return {{QStringLiteral("dateFormat"), format}, {QStringLiteral("displayName"), localized(format)}};
}

} // namespace

DateController::com_varngroup_CorvelPro_Plantel_DateController(QObject *parent) : QObject(parent)
{
    initialize();
}

DateController::~com_varngroup_CorvelPro_Plantel_DateController() = default;

void DateController::initialize()
{
    Shared &values = shared();
    // The bundle pointer doubles as the mark that this has run. If the lookup gave null, the next
    // controller built looks again.
    if (values.bundle)
        return;
    values.bundle = platform::ResourceBundle::bundleWithIdentifier(QLatin1String(BundleIdentifier));
    values.start = QString(QChar(0xFFF9));
    values.end = QString(QChar(0xFFFB));
}

platform::ResourceBundle *DateController::bundle()
{
    return shared().bundle;
}

QString DateController::startDelimiter()
{
    return QString(QChar(0xFFF9));
}

QString DateController::endDelimiter()
{
    return QString(QChar(0xFFFB));
}

int _addDateItems(QMenu *menu, const QVariantList &entries, QObject *target, const PlantelMenuAction &action)
{
    // Recurses for submenus, but their entries are not in the answer: a format, a named group of
    // three and a separator answer 3.
    for (const QVariant &value : entries) {
        const auto entry = value.value<platform::PropertyListDictionary>();
        const QVariant format = entry.value(QStringLiteral("dateFormat"));
        const QVariant children = entry.value(QStringLiteral("children"));
        const QVariant name = entry.value(QStringLiteral("name"));
        // The order of the tests matters: an entry with both a format and children becomes a plain
        // item. One with neither a format nor a complete pair of name and children becomes a
        // separator.
        if (format.isValid()) {
            const QString title = entry.value(QStringLiteral("title"), format).toString();
            QAction *item = menu->addAction(localized(title));
            // The item carries the unlocalized format, which insertDateComponent reads back,
            // whatever its title says.
            item->setData(format.toString());
            // With the target as context the connection ends when the target is destroyed, so the
            // action is not called on a dead controller.
            if (action)
                QObject::connect(item, &QAction::triggered, target, [item, action] { action(item); });
        } else if (children.isValid() && name.isValid()) {
            const QString title = localized(name.toString());
            QMenu *submenu = menu->addMenu(title);
            _addDateItems(submenu, children.toList(), target, action);
        } else {
            menu->addSeparator();
        }
    }
    return int(entries.size());
}

platform::TokenFieldEditor *getFocusTextView(QWidget *view)
{
    if (!view)
        return nullptr;
    QWidget *focus = view->window() ? view->window()->focusWidget() : nullptr;
    auto *editor = qobject_cast<platform::TokenFieldEditor *>(focus);
    // isAncestorOf is false for the view itself, so the editor must be a true descendant.
    return editor && view->isAncestorOf(editor) ? editor : nullptr;
}

void DateController::awakeFromNib()
{
    // Done before the entries are looked up, so the token field gets its delegate even when the
    // bundle has no formats.
    if (dateTokenField) {
        dateTokenField->setTokenizingCharacterSet(QStringLiteral(" "));
        dateTokenField->setDelegate(this);
    }
    platform::ResourceBundle *source = bundle();
    const QVariant entries = source ? source->objectForInfoDictionaryKey(QStringLiteral("DateFormatEntries")) : QVariant();
    if (!entries.isValid()) {
        platform::log(QStringLiteral("Unable to find 'DateFormatEntries' in the bundle plist for '%1'")
                          .arg(QLatin1String(BundleIdentifier)));
        return;
    }
    if (!datePullDown)
        return;
    QMenu *menu = datePullDown->menu();
    if (!menu) {
        // A tool button does not take ownership of its menu, so the parent given here is what
        // deletes it.
        menu = new QMenu(datePullDown);
        datePullDown->setMenu(menu);
    }
    // Items are appended to whatever the menu holds, so a second call would add them all again.
    _addDateItems(menu, entries.toList(), this, [this](QAction *item) { insertDateComponent(item); });
}

void DateController::insertDateComponent(QAction *sender)
{
    const QVariant format = sender ? sender->data() : QVariant();
    if (!format.isValid())
        return;
    platform::TokenFieldEditor *editor = getFocusTextView(dateTokenField);
    // Without a focused editor inside the field, focus is moved there and the question asked once
    // more; only if that also fails does it beep and insert nothing.
    if (!editor && dateTokenField) {
        dateTokenField->setFocus();
        editor = getFocusTextView(dateTokenField);
    }
    if (!editor) {
        platform::beep();
        return;
    }
    const QString text = format.toString();
    // A range of length zero at the cursor describes a pure insertion. The editor may refuse it,
    // so it is asked before anything is typed, with the bare format and not the delimiters.
    const int at = editor->cursorPosition();
    if (!editor->shouldChangeTextInRangesReplacementStrings({{at, 0}}, {text}))
        return;
    // For yyyy the editor receives U+FFF9, yyyy, U+FFFB and a space, the character awakeFromNib
    // set as tokenizing.
    for (const QString &piece : {startDelimiter(), text, endDelimiter(), QStringLiteral(" ")})
        editor->insert(piece);
    editor->didChangeText();
}

QVariantList DateController::tokenFieldShouldAddObjectsAtIndex(platform::TokenField *, const QVariantList &objects, int)
{
    QVariantList result;
    for (const QVariant &object : objects) {
        // Anything but a string passes through untouched, such as a token map made earlier.
        if (object.typeId() != QMetaType::QString) {
            result.append(object);
            continue;
        }
        const QString string = object.toString();
        const qsizetype n = string.size();
        qsizetype j = 0;
        while (j < n) {
            // Take "on ", U+FFF9, "yyyy", U+FFFB, " at", 12 characters: start is 3 and end 8,
            // giving "on " and a token for mid(4, 4), "yyyy". Then j becomes 9, the space moves it
            // to 10, and the tail "at" follows as plain text.
            const qsizetype start = string.indexOf(startDelimiter(), j);
            const qsizetype end = start < 0 ? -1 : string.indexOf(endDelimiter(), start + 1);
            // A start without an end stops the scan, and everything from j on, the lone delimiter
            // included, is kept as plain text.
            if (start < 0 || end < 0)
                break;
            if (start > j)
                result.append(string.mid(j, start - j));
            result.append(token(string.mid(start + 1, end - start - 1)));
            j = end + 1;
            // Drops only one space, the one insertDateComponent adds; further spaces belong to the
            // text.
            if (j < n && string.at(j) == QLatin1Char(' '))
                ++j;
        }
        if (j < n)
            result.append(string.mid(j));
    }
    return result;
}

int DateController::tokenFieldStyleForRepresentedObject(platform::TokenField *, const QVariant &object)
{
    return object.typeId() == QMetaType::QString ? platform::PlainTextTokenStyle : platform::DefaultTokenStyle;
}

QString DateController::tokenFieldDisplayStringForRepresentedObject(platform::TokenField *, const QVariant &object)
{
    // A plain string gives an empty map here and so shows as itself.
    const QVariantMap map = object.toMap();
    if (map.contains(QStringLiteral("displayName")))
        return map.value(QStringLiteral("displayName")).toString();
    return object.toString();
}

QString DateController::tokenFieldEditingStringForRepresentedObject(platform::TokenField *, const QVariant &object)
{
    return platform::PropertyListSerialization::descriptionOfPropertyList(object);
}

QWidget *DateController::createActionView(QWidget *parent)
{
    auto *view = new QWidget(parent);
    view->setObjectName(QStringLiteral("PlantelDateView"));
    auto *layout = new QHBoxLayout(view);
    layout->addWidget(new QLabel(QStringLiteral("Date:"), view));
    auto *field = new platform::TokenField(view);
    field->setObjectName(QStringLiteral("dateTokenField"));
    field->setMinimumWidth(260);
    layout->addWidget(field, 1);
    auto *pullDown = new QToolButton(view);
    pullDown->setObjectName(QStringLiteral("datePullDown"));
    pullDown->setText(QStringLiteral("Insert"));
    pullDown->setPopupMode(QToolButton::InstantPopup);
    layout->addWidget(pullDown);
    // The controller is a child of the view and is deleted with it. The outlets are assigned
    // before awakeFromNib, which skips an outlet that is null.
    auto *controller = new DateController(view);
    controller->datePullDown = pullDown;
    controller->dateTokenField = field;
    controller->awakeFromNib();
    return view;
}
