#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <vector>

class QWidget;

// What the front window says is selected, handed to every inspector pane:
// counted model objects (retained while listed) and plain objects (watched).
// Panes pick the kinds they inspect with objectsOfClass<T>().
class VAInspectedObjects {
public:
    void addObject(platform::RefCounted *object);
    void addObject(QObject *object);
    bool isEmpty() const { return m_counted.empty() && m_plain.isEmpty(); }
    int count() const { return int(m_counted.size() + m_plain.size()); }

    template <class T>
    QList<T *> objectsOfClass() const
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

private:
    std::vector<platform::Ref<platform::RefCounted>> m_counted;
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
