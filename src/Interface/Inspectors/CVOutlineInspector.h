#pragma once

#include "Platform/AppKit/Responder.h"
#include "Platform/Foundation/RefCounted.h"
#include "Varn/AppKit/VAGroupedInspector.h"

#include <QColor>
#include <QObject>
#include <QPointer>

#include <functional>

class CVInspectorView;
class CVOutline;
class QButtonGroup;
class QCheckBox;
class VAColorWell;

// The "Document" inspector pane: the outline's alternate row and grid
// colours (undoable document data), how the section title shows, whether
// status boxes and attachment tags show, whether inline notes span the
// document (view settings without undo), and compressed storage.
class CVOutlineInspector : public QObject, public VAGroupedInspector, public platform::Responder {
    Q_OBJECT
public:
    CVOutlineInspector();
    ~CVOutlineInspector() override;

    QString inspectorName() const override;
    QString keyEquivalent() const override;
    unsigned keyEquivalentModifierMask() const override;
    QString imageName() const override { return QStringLiteral("CVOutlineInspector"); }
    int defaultDisplayGroupNumber() const override { return 0; }
    int defaultDisplayOrderInGroup() const override { return 30; }
    bool defaultGroupVisibility() const override { return false; }
    void inspectObjects(const VAInspectedObjects &objects) override;
    QWidget *inspectorView() override;

    // After the pane's view: what comes after the view in the chain.
    platform::Responder *nextResponder() const override;

    CVOutline *inspectedOutline() const { return m_outline.get(); }
    void inspectOutline(CVOutline *outline);

    // Whether a file type can be stored compressed (the application's answer).
    static void setCanStoreCompressedFunction(std::function<bool(const QString &fileType)> function);
    static bool canStoreCompressed(const QString &fileType);

    void changeColorEnabled(QObject *sender);
    void changeColor(QObject *sender);
    void changeStatusCheckbox(QObject *sender);
    void changeShowAttachmentTags(QObject *sender);
    void changeInlineNotesSpanDocument(QObject *sender);
    void changeTitleDisplayMode(QObject *sender);
    void changeStoreCompressed(QObject *sender);

    QCheckBox *alternateColorCheckbox() const { return m_alternateBox; }
    VAColorWell *alternateColorWell() const { return m_alternateWell; }
    QCheckBox *horizontalGridColorCheckbox() const { return m_horizontalBox; }
    VAColorWell *horizontalGridColorWell() const { return m_horizontalWell; }
    QCheckBox *verticalGridColorCheckbox() const { return m_verticalBox; }
    VAColorWell *verticalGridColorWell() const { return m_verticalWell; }
    QButtonGroup *titleDisplayMatrix() const { return m_titleMatrix; }
    QCheckBox *displayStatusCheckbox() const { return m_statusBox; }
    QCheckBox *showAttachmentTagsCheckbox() const { return m_tagsBox; }
    QCheckBox *inlineNotesSpanDocumentCheckbox() const { return m_inlineBox; }
    QCheckBox *storeCompressedCheckbox() const { return m_compressedBox; }
    QColor defaultAlternateColor() const { return m_defaultAlternateColor; }
    static QColor gridColor();

private:
    void loadView();
    void redisplay();
    void stopObserving();

    QPointer<CVInspectorView> m_controlsView;
    QCheckBox *m_alternateBox = nullptr, *m_horizontalBox = nullptr, *m_verticalBox = nullptr;
    VAColorWell *m_alternateWell = nullptr, *m_horizontalWell = nullptr, *m_verticalWell = nullptr;
    QList<QWidget *> m_labels;
    QButtonGroup *m_titleMatrix = nullptr;
    QCheckBox *m_statusBox = nullptr, *m_tagsBox = nullptr, *m_inlineBox = nullptr, *m_compressedBox = nullptr;
    platform::WeakRef<CVOutline> m_outline; // not retained; turns null when the outline goes
    QColor m_defaultAlternateColor;
    quint64 m_outlineToken = 0, m_editorToken = 0;
    const void *m_editorSender = nullptr;
};
