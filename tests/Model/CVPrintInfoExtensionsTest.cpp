/*
 * Checks print settings kept in a print info's dictionary, the paper chosen for a locale, and
 * settings stored on a row as XML elements. Print settings are written and read through free
 * functions that take the print info, so a copy of it carries its own values. The row test changes
 * settings in separate undo steps, looks at the element tree they leave, then walks back through
 * the steps and one forward.
 */
#include "Model/CVColumn.h"
#include "Model/CVItem.h"
#include "Model/CVOutline.h"
#include "Model/CVPrintInfoExtensions.h"
#include "TestDocument.h"
#include "Varn/Foundation/VFXMLElement.h"

#include <gtest/gtest.h>

#include <QLocale>

using platform::PrintInfo;
using platform::Ref;

TEST(CVPrintInfoExtensions, ColumnsWidthsAndBehavioursLiveInTheDictionary)
{
    TestDocument document;
    Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    CVColumn *note = outline->noteColumn();
    CVColumn *topic = outline->outlineColumn();

    PrintInfo info;
    EXPECT_TRUE(ext::printingColumns(info).isEmpty());
    // The list keeps the order it is given: topic comes first here although the outline has the
    // note column first.
    ext::setPrintingColumns(info, {topic, note});
    EXPECT_EQ(ext::printingColumns(info), (QList<CVColumn *>{topic, note}));
    // The copy is taken while the list has two columns. Emptying the list in info must leave the
    // copy's two in place.
    PrintInfo copy = info;
    ext::setPrintingColumns(info, {});
    EXPECT_TRUE(ext::printingColumns(info).isEmpty());
    EXPECT_EQ(ext::printingColumns(copy).size(), 2);

    // With no width stored for the column, reading gives 40.
    EXPECT_EQ(ext::textExportWidthForColumn(info, topic), 40);
    ext::setTextExportWidthForColumn(info, 72, topic);
    ext::setTextExportWidthForColumn(info, 12, note);
    EXPECT_EQ(ext::textExportWidthForColumn(info, topic), 72);
    EXPECT_EQ(ext::textExportWidthForColumn(info, note), 12);
    // Each column has its own key, made of the prefix and its identifier. The value is stored as a
    // float even though an integer was passed.
    EXPECT_EQ(info.valueForKey(ext::CVTextExportWidthKeyPrefix + topic->identifier()).typeId(), QMetaType::Float);
    ext::setColumnHeaderPrintBehavior(info, 1);
    ext::setPageHeaderPrintBehavior(info, 2);
    // Only the width entries may go. The two behaviours set just before prove that clearing does
    // not empty the whole dictionary.
    ext::clearTextExportWidthsForAllColumns(info);
    EXPECT_EQ(ext::textExportWidthForColumn(info, topic), 40);
    EXPECT_EQ(ext::textExportWidthForColumn(info, nullptr), 40);
    EXPECT_EQ(ext::columnHeaderPrintBehavior(info), 1);
    EXPECT_EQ(ext::pageHeaderPrintBehavior(info), 2);

    // Changes the shared print info, not info or copy, which is why the checks below read from
    // another object.
    ext::setupSharedPrintInfo();
    const PrintInfo &shared = PrintInfo::sharedPrintInfo();
    EXPECT_FALSE(shared.isHorizontallyCentered());
    EXPECT_FALSE(shared.isVerticallyCentered());
    EXPECT_EQ(shared.horizontalPagination(), PrintInfo::AutoPagination);
    EXPECT_EQ(shared.verticalPagination(), PrintInfo::AutoPagination);
    for (float margin : {shared.leftMargin(), shared.rightMargin(), shared.topMargin(), shared.bottomMargin()})
        EXPECT_EQ(margin, 36);
    PrintInfo local;
    // The expected paper comes from the same function and the system's locale, so the check holds
    // on a machine set to either paper.
    ext::setPaperForLocale(local, QLocale::system());
    EXPECT_EQ(shared.paperSize(), local.paperSize()) << "new documents take the paper of the user's locale";
}

TEST(CVPrintInfoExtensions, ThePaperOfALocaleIsLetterWhereItIsTheCustomElseA4)
{
    struct Case {
        const char *locale;
        QSizeF paper;
    };
    // The territory decides, not the language: en_CA gets Letter while en_GB gets A4.
    for (const Case &c : {Case{"en_US", QSizeF(612, 792)}, Case{"en_CA", QSizeF(612, 792)}, Case{"es_MX", QSizeF(612, 792)},
                          Case{"en_GB", QSizeF(595, 842)}, Case{"de_DE", QSizeF(595, 842)}, Case{"ja_JP", QSizeF(595, 842)}}) {
        SCOPED_TRACE(c.locale);
        PrintInfo info;
        ext::setPaperForLocale(info, QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(info.paperSize(), c.paper);
        // Set on the same print info after its paper was chosen, so the second call has to take
        // the orientation into account: 612 by 792 becomes 792 by 612.
        info.setValueForKey(int(PrintInfo::LandscapeOrientation), PrintInfo::OrientationKey);
        ext::setPaperForLocale(info, QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(info.paperSize(), c.paper.transposed()) << "turned with the page";
    }
}

TEST(CVItemConduitSettings, SettingsAreStoredAsElementsAndUndoable)
{
    TestDocument document;
    Ref<CVOutline> outline = platform::make<CVOutline>(&document);
    Ref<CVItem> row = outline->newItem();
    outline->rootItem()->addChildItem(row.get());
    // Making and adding the row is not part of what is undone below; four undos must end exactly
    // where the settings began.
    document.clearUndo();

    // The element tree is built only when a first value is stored; reading does not create it.
    EXPECT_EQ(row->_conduitSettings(), nullptr);
    EXPECT_EQ(row->valueForKeyInConduit(QStringLiteral("id"), QStringLiteral("cal")), QString(QLatin1String("")));
    row->setValueForKeyInConduit(QString(), QStringLiteral("id"), QStringLiteral("cal"));
    EXPECT_EQ(row->_conduitSettings(), nullptr) << "removing a missing setting makes nothing";

    // Three steps: id becomes 42, tag becomes x, then id becomes 43. The last one replaces a
    // value, so two settings exist afterwards, not three.
    document.step([&] { row->setValueForKeyInConduit(QStringLiteral("42"), QStringLiteral("id"), QStringLiteral("cal")); });
    document.step([&] { row->setValueForKeyInConduit(QStringLiteral("x"), QStringLiteral("tag"), QStringLiteral("cal")); });
    document.step([&] { row->setValueForKeyInConduit(QStringLiteral("43"), QStringLiteral("id"), QStringLiteral("cal")); });
    const int steps = document.undoManager()->undoCount();
    row->setValueForKeyInConduit(QStringLiteral("43"), QStringLiteral("id"), QStringLiteral("cal"));
    // The call above ran outside document.step. Closing open groups first makes sure that anything
    // it registered would show in the count.
    platform::UndoManager::endTopLevelGroupings();
    EXPECT_EQ(document.undoManager()->undoCount(), steps) << "an equal value registers nothing";

    VFXMLElement *settings = row->_conduitSettings();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->name(), QStringLiteral("conduit-settings"));
    ASSERT_EQ(settings->childElements().size(), 1);
    VFXMLElement *conduit = settings->childElements().first();
    EXPECT_EQ(conduit->attributeNamed(QStringLiteral("name")), QStringLiteral("cal"));
    ASSERT_EQ(conduit->childElementsNamed(QStringLiteral("setting")).size(), 2);
    EXPECT_EQ(row->valueForKeyInConduit(QStringLiteral("id"), QStringLiteral("cal")), QStringLiteral("43"));

    // Character data of nested elements counts too.
    conduit->childElementsNamed(QStringLiteral("setting")).at(1)->appendElement(QStringLiteral("b"))->appendString(QStringLiteral("y"));
    EXPECT_EQ(row->valueForKeyInConduit(QStringLiteral("tag"), QStringLiteral("cal")), QStringLiteral("xy"));

    // A null string removes the setting. This is the fourth step, and the first one undone below.
    document.step([&] { row->setValueForKeyInConduit(QString(), QStringLiteral("id"), QStringLiteral("cal")); });
    EXPECT_EQ(conduit->childElementsNamed(QStringLiteral("setting")).size(), 1);
    EXPECT_EQ(settings->childElements().size(), 1) << "the conduit element stays";

    document.undoManager()->undo();
    EXPECT_EQ(row->valueForKeyInConduit(QStringLiteral("id"), QStringLiteral("cal")), QStringLiteral("43"));
    document.undoManager()->undo();
    EXPECT_EQ(row->valueForKeyInConduit(QStringLiteral("id"), QStringLiteral("cal")), QStringLiteral("42"));
    // The first undo brought back 43 and the second 42. These two take away tag and then id,
    // leaving the conduit without settings; a single redo stores 42 again.
    document.undoManager()->undo();
    document.undoManager()->undo();
    EXPECT_TRUE(conduit->childElementsNamed(QStringLiteral("setting")).isEmpty());
    document.undoManager()->redo();
    EXPECT_EQ(row->valueForKeyInConduit(QStringLiteral("id"), QStringLiteral("cal")), QStringLiteral("42"));
}
