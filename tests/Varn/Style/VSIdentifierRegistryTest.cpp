/*
 * Checks how a registry ties string identifiers to objects and keeps both sides informed. The stub
 * objects store what the registry's callbacks tell them, so a test can compare the object's view
 * with the registry's answers after each step. Registering hands back the identifier actually
 * given, which may differ from the one asked for, and registering a null object frees an
 * identifier. One shared routine runs the same steps for objects the registry maps back itself and
 * for objects that remember their own identifier. Some tests end by dropping the registry, which
 * must tell the objects still recorded.
 */
#include "Varn/Style/VSIdentifierRegistry.h"

#include <QSet>

#include <iterator>

#include <gtest/gtest.h>

using platform::make;

namespace {

// Stores what the registry's callbacks report. Row and Column add nothing to it, and exist so that
// typed lookup has two sibling types to tell apart.
struct Recorded : VSIdentifiedObject {
    QString identifier;
    // Only this flag says whether the identifier is current, because removal leaves the identifier
    // string as it was.
    bool registered = false;
    void addedToIdentifierRegistryWithIdentifier(VSIdentifierRegistry *, const QString &id) override
    {
        identifier = id;
        registered = true;
    }
    void removedFromIdentifierRegistry(VSIdentifierRegistry *) override { registered = false; }
};
struct Row : Recorded {};
struct Column : Recorded {};
// Remembers its own identifier, so the registry keeps no map back from it.
struct RememberingRow : Recorded {
    // Compared by address only and never followed, so an answer is given just to the registry that
    // did the recording.
    const VSIdentifierRegistry *by = nullptr;
    void addedToIdentifierRegistryWithIdentifier(VSIdentifierRegistry *registry, const QString &id) override
    {
        // The base call stores the identifier and sets the flag. Both are needed before
        // identifierRecordedByRegistry can answer.
        Recorded::addedToIdentifierRegistryWithIdentifier(registry, id);
        by = registry;
    }
    bool remembersIdentifierRegistration() const override { return true; }
    QString identifierRecordedByRegistry(const VSIdentifierRegistry *registry) const override
    {
        // A null string means "not recorded by you". It is the answer before registration, after
        // removal, and for a different registry.
        return registered && registry == by ? identifier : QString();
    }
};

TEST(VSIdentifierRegistryTest, TakenOrEmptyIdentifiersGetFreshOnesAndTheObjectIsTold)
{
    // Locals are destroyed in reverse order, so the registry goes first and can still call back
    // into live rows.
    Row a, b, c, d; // outlive the registry, as rows outlive nothing they are recorded in
    auto registry = make<VSIdentifierRegistry>();
    int counter = 0;
    // The counter rises before use, so successive calls give gen1, gen2 and so on without a
    // repeat. The expectations below ask only that fresh identifiers differ, not that they have
    // this form.
    registry->setIdentifierGenerator([&] { return QStringLiteral("gen%1").arg(QString::number(++counter)); });

    EXPECT_EQ(registry->registerIdentifierForObject(QStringLiteral("x"), &a), QStringLiteral("x"));
    EXPECT_EQ(a.identifier, QStringLiteral("x"));
    EXPECT_TRUE(a.registered);

    // "x" belongs to a, so b must receive something else, and the callback must carry the
    // identifier given rather than the one requested.
    const QString forB = registry->registerIdentifierForObject(QStringLiteral("x"), &b);
    EXPECT_NE(forB, QStringLiteral("x")) << "an identifier names at most one object";
    EXPECT_EQ(b.identifier, forB);
    EXPECT_EQ(registry->objectForIdentifier(QStringLiteral("x")), &a);

    EXPECT_EQ(c.identifier, QString());
    const QString forC = registry->registerIdentifierForObject(QString(), &c);
    EXPECT_FALSE(forC.isEmpty());
    EXPECT_EQ(c.identifier, forC);
    // QString() is null while this literal is empty but not null. Both must count as "no
    // identifier given" and lead to two different fresh ones.
    const QString forD = registry->registerIdentifierForObject(QStringLiteral(""), &d);
    EXPECT_FALSE(forD.isEmpty());
    EXPECT_NE(forD, forC);
    EXPECT_EQ(registry->count(), 4);

    // Registering an object again keeps its identifier.
    EXPECT_EQ(registry->registerIdentifierForObject(QStringLiteral("other"), &a), QStringLiteral("x"));
    // The ignored request for "other" must not leave a second entry behind, so the count stays at
    // the four objects a to d.
    EXPECT_EQ(registry->count(), 4);
}

TEST(VSIdentifierRegistryTest, DeregisteringFreesTheIdentifier)
{
    Row a, b;
    auto registry = make<VSIdentifierRegistry>();
    registry->registerIdentifierForObject(QStringLiteral("x"), &a);
    // A null object means removal: whatever is recorded under "x" is told and forgotten, in both
    // directions of lookup.
    registry->registerIdentifierForObject(QStringLiteral("x"), nullptr);
    EXPECT_FALSE(a.registered);
    EXPECT_EQ(registry->objectForIdentifier(QStringLiteral("x")), nullptr);
    EXPECT_EQ(registry->identifierForObject(&a), QString());
    EXPECT_EQ(registry->registerIdentifierForObject(QStringLiteral("x"), &b), QStringLiteral("x"));
    // Deregistering an unknown identifier does nothing.
    registry->registerIdentifierForObject(QStringLiteral("nope"), nullptr);
    // Only b is left, since a was removed and "nope" never added an entry.
    EXPECT_EQ(registry->count(), 1);
}

TEST(VSIdentifierRegistryTest, TypedLookupAnswersOnlyObjectsOfTheAskedType)
{
    Row row;
    Column column;
    auto registry = make<VSIdentifierRegistry>();
    registry->registerIdentifierForObject(QStringLiteral("r"), &row);
    registry->registerIdentifierForObject(QStringLiteral("c"), &column);
    EXPECT_EQ(registry->objectForIdentifierOfType<Row>(QStringLiteral("r")), &row);
    // "r" is recorded, but for a Row. A type mismatch gives the same null as an identifier that is
    // not recorded at all.
    EXPECT_EQ(registry->objectForIdentifierOfType<Column>(QStringLiteral("r")), nullptr);
    EXPECT_EQ(registry->objectForIdentifierOfType<Column>(QStringLiteral("c")), &column);
    EXPECT_EQ(registry->objectForIdentifierOfType<Row>(QStringLiteral("missing")), nullptr);
}

TEST(VSIdentifierRegistryTest, DefaultIdentifiersAreUnique)
{
    // The vector gets its full size at once, so the row addresses handed to the registry stay
    // valid.
    std::vector<Row> rows(500);
    auto registry = make<VSIdentifierRegistry>();
    QSet<QString> ids;
    for (Row &row : rows)
        ids.insert(registry->registerIdentifierForObject(QString(), &row));
    // A set drops duplicates, so any repeated identifier would leave fewer than 500 entries.
    EXPECT_EQ(ids.size(), 500);
    // Frees each row by the identifier its callback stored. The count reaches 0 only if that
    // matches what the registry recorded.
    for (Row &row : rows)
        registry->registerIdentifierForObject(row.identifier, nullptr);
    EXPECT_EQ(registry->count(), 0);
}

// Runs the same steps for each way of finding an object's identifier: Row leaves the back mapping
// to the registry, RememberingRow answers for itself.
template <class RowType>
void packedAndPlainIdentifiersAreRecordedLookedUpAndFreedAlike()
{
    // Identifiers of the system's own shape are kept packed, others as strings:
    // both kinds and look-alikes must name their own objects.
    const QString identifiers[] = {QStringLiteral("r0000000001"), QStringLiteral("R0000000001"),
                                   QStringLiteral("r0000000001 "), QStringLiteral("ab"),
                                   QStringLiteral("0ab"), QStringLiteral("a\u00e9"),
                                   QStringLiteral("abcdefghijklm")};
    constexpr int n = int(std::size(identifiers));
    RowType rows[n];
    auto registry = make<VSIdentifierRegistry>();
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(registry->registerIdentifierForObject(identifiers[i], &rows[i]), identifiers[i]);
    EXPECT_EQ(registry->count(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(registry->objectForIdentifier(identifiers[i]), &rows[i]) << identifiers[i].toStdString();
        EXPECT_TRUE(registry->containsIdentifier(identifiers[i]));
        EXPECT_EQ(registry->identifierForObject(&rows[i]), identifiers[i]);
        // The row already has an identifier, so "else" is ignored and the old one comes back.
        EXPECT_EQ(registry->registerIdentifierForObject(QStringLiteral("else"), &rows[i]), identifiers[i]);
    }
    // A taken identifier of either kind gets a fresh one.
    RowType extra[2];
    EXPECT_NE(registry->registerIdentifierForObject(identifiers[0], &extra[0]), identifiers[0]);
    EXPECT_NE(registry->registerIdentifierForObject(identifiers[1], &extra[1]), identifiers[1]);
    EXPECT_EQ(registry->count(), n + 2);

    // Frees indices 0, 2, 4 and 6 of the seven and leaves 1, 3 and 5, so removals and survivors
    // are interleaved.
    for (int i = 0; i < n; i += 2)
        registry->registerIdentifierForObject(identifiers[i], nullptr);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(rows[i].registered, i % 2 == 1);
        EXPECT_EQ(registry->objectForIdentifier(identifiers[i]), i % 2 ? &rows[i] : nullptr);
        EXPECT_EQ(registry->identifierForObject(&rows[i]), i % 2 ? identifiers[i] : QString());
    }
    // n is 7, so n / 2 gives the 3 surviving rows, and the 2 extras make 5.
    EXPECT_EQ(registry->count(), n / 2 + 2);
    // Freed identifiers can be taken again, by another object.
    RowType again;
    EXPECT_EQ(registry->registerIdentifierForObject(identifiers[0], &again), identifiers[0]);
    // Drops the registry while again and extra are still alive. They are declared after it and
    // would otherwise be destroyed before it. Its end must notify objects that are still recorded.
    registry = nullptr;
    EXPECT_FALSE(rows[1].registered);
    EXPECT_FALSE(again.registered);
    EXPECT_FALSE(extra[0].registered);
}

TEST(VSIdentifierRegistryTest, PackedAndPlainIdentifiersAreRecordedLookedUpAndFreedAlike)
{
    packedAndPlainIdentifiersAreRecordedLookedUpAndFreedAlike<Row>();
}

TEST(VSIdentifierRegistryTest, ObjectsThatRememberTheirIdentifierBehaveAlike)
{
    packedAndPlainIdentifiersAreRecordedLookedUpAndFreedAlike<RememberingRow>();

    // One that forgot it was recorded is recorded once still, under the same identifier.
    RememberingRow a, b;
    auto registry = make<VSIdentifierRegistry>();
    EXPECT_EQ(registry->registerIdentifierForObject(QStringLiteral("r0000000007"), &a), QStringLiteral("r0000000007"));
    EXPECT_EQ(registry->registerIdentifierForObject(QStringLiteral("plain id"), &b), QStringLiteral("plain id"));
    // With the flag cleared, identifierRecordedByRegistry returns a null string although the
    // registry still holds the entry. The registry must then recognise the same object under the
    // same identifier and not treat it as taken.
    a.registered = false;
    b.registered = false;
    EXPECT_EQ(registry->registerIdentifierForObject(QStringLiteral("r0000000007"), &a), QStringLiteral("r0000000007"));
    EXPECT_EQ(registry->registerIdentifierForObject(QStringLiteral("plain id"), &b), QStringLiteral("plain id"));
    EXPECT_EQ(registry->count(), 2);
    // The repeated registration must call back again, since only that callback sets the flag.
    EXPECT_TRUE(a.registered);
    // Mixed with objects the registry maps back itself.
    Row c;
    // "plain id" is held by b, which remembers it itself, yet it must still count as taken when a
    // plain Row asks for it.
    EXPECT_NE(registry->registerIdentifierForObject(QStringLiteral("plain id"), &c), QStringLiteral("plain id"));
    EXPECT_EQ(registry->registerIdentifierForObject(QStringLiteral("other"), &b), QStringLiteral("plain id"));
    EXPECT_EQ(registry->count(), 3);
    registry = nullptr;
    EXPECT_FALSE(a.registered);
    EXPECT_FALSE(c.registered);
}

} // namespace
