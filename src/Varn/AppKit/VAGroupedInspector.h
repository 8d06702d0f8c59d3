#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <utility>
#include <vector>

class QWidget;

// Objects offered without being made yet (a style for every selected row of
// a large outline): each is made when asked for. A pane that can inspect them
// as they are takes the list itself (objectListsOfClass).
class VAInspectedObjectList : public platform::RefCounted {
public:
    virtual qsizetype count() const = 0;
    virtual platform::RefCounted *objectAtIndex(qsizetype index) = 0;
    // An existing object of the listed objects' class (null: unknown), so
    // that asking for objects of another class makes none.
    virtual platform::RefCounted *representative() = 0;
};

// What the front window says is selected, handed to every inspector pane:
// counted model objects (retained while listed), lists of objects made when
// asked for, and plain objects (watched). Panes pick the kinds they inspect
// with objectsOfClass<T>(), which makes what the lists offer.
class VAInspectedObjects {
public:
    void addObject(platform::RefCounted *object);
    void addObject(QObject *object);
    void addObjectList(VAInspectedObjectList *list);
    bool isEmpty() const { return count() == 0; }
    int count() const
    {
        qsizetype listed = 0;
        for (const auto &[at, list] : m_lists)
            listed += list->count();
        return int(m_counted.size() + qsizetype(m_plain.size()) + listed);
    }

    template <class T>
    QList<T *> objectsOfClass() const
    {
        QList<T *> found;
        auto take = [&found](platform::RefCounted *object) {
            if (auto *t = dynamic_cast<T *>(object))
                found.append(t);
        };
        auto list = m_lists.begin();
        // A list's objects stand where the list was added.
        for (size_t i = 0; i <= m_counted.size(); ++i) {
            for (; list != m_lists.end() && list->first == i; ++list) {
                VAInspectedObjectList *objects = list->second.get();
                if (platform::RefCounted *like = objects->representative(); like && !dynamic_cast<T *>(like))
                    continue;
                for (qsizetype j = 0, n = objects->count(); j < n; ++j)
                    take(objects->objectAtIndex(j));
            }
            if (i < m_counted.size())
                take(m_counted[i].get());
        }
        for (const QPointer<QObject> &object : m_plain)
            if (auto *t = dynamic_cast<T *>(object.data()))
                found.append(t);
        return found;
    }

    // The same without what the lists offer (nothing is made).
    template <class T>
    QList<T *> objectsOfClassOutsideLists() const
    {
        QList<T *> found;
        for (const auto &object : m_counted)
            if (auto *t = dynamic_cast<T *>(object.get()))
                found.append(t);
        for (const QPointer<QObject> &object : m_plain)
            if (auto *t = dynamic_cast<T *>(object.data()))
                found.append(t);
        return found;
    }

    template <class L>
    QList<L *> objectListsOfClass() const
    {
        QList<L *> found;
        for (const auto &[at, list] : m_lists)
            if (auto *l = dynamic_cast<L *>(list.get()))
                found.append(l);
        return found;
    }

private:
    std::vector<platform::Ref<platform::RefCounted>> m_counted;
    // Each with the number of counted objects added before it.
    std::vector<std::pair<size_t, platform::Ref<VAInspectedObjectList>>> m_lists;
    QList<QPointer<QObject>> m_plain;
};

// The window controller that says what its window has selected.
class VAInspectableController {
public:
    virtual ~VAInspectableController();
    virtual void addInspectedObjects(VAInspectedObjects &objects) = 0;
};

// One pane of the inspector window.
class VAGroupedInspector {
public:
    virtual ~VAGroupedInspector();
    virtual QString inspectorName() const = 0;
    // Kept in the defaults under this; the image name unless overridden.
    virtual QString inspectorIdentifier() const { return imageName().isEmpty() ? inspectorName() : imageName(); }
    virtual QString keyEquivalent() const { return QString(); }
    virtual unsigned keyEquivalentModifierMask() const { return 0; }
    virtual QString imageName() const { return QString(); }
    virtual int defaultDisplayGroupNumber() const { return 0; }
    virtual int defaultDisplayOrderInGroup() const { return 0; }
    virtual bool defaultGroupVisibility() const { return true; }
    // Shows the objects of its kinds among those given (empty: nothing to show).
    virtual void inspectObjects(const VAInspectedObjects &objects) = 0;
    virtual QWidget *inspectorView() = 0;
};
