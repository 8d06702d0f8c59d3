/*
 * Shows and edits the document-wide display settings of one outline: colours, section title mode,
 * row states, attachment tags, inline notes and compression. inspectOutline() is the hub: it drops
 * the old observers, stores the outline, refreshes the controls and observes the new one. Clicks
 * go out by action name and come back to the handlers registered in the constructor, which write
 * to the outline or to its editor state. The view is built on first request, and redisplay() does
 * nothing until then. Handlers fetch the outline afresh and give up when it is null.
 */
#include "Interface/Inspectors/CVOutlineInspector.h"

#include "Extensions/UndoManagerExtensions.h"
#include "Interface/Inspectors/CVInspectorView.h"
#include "Model/CVDocumentInterface.h"
#include "Model/CVEditorState.h"
#include "Model/CVOutline.h"
#include "Model/CVOutlineNotifications.h"
#include "Platform/AppKit/Document.h"
#include "Platform/AppKit/UserInterfaceItem.h"
#include "Platform/Foundation/Localization.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Varn/AppKit/VAColorWell.h"
#include "Varn/Style/VSKeyEquivalent.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QRadioButton>

namespace {

// The function object lives in a local static returned by reference, so the setter and the query
// below share one instance, built on first use and common to all inspectors.
std::function<bool(const QString &)> &canStoreCompressedFunction()
{
    static std::function<bool(const QString &)> function;
    return function;
}

// The check box is on exactly when there is a colour; the well shows it, or
// the default while off.
void setupColor(QCheckBox *box, VAColorWell *well, const QColor &defaultColor, const QColor &current, bool enabled)
{
    box->setEnabled(enabled);
    box->setChecked(current.isValid());
    // An invalid QColor stands for "no colour". The well accepts input only while a colour is set,
    // so the box has to be switched on first.
    well->setEnabled(current.isValid() && enabled);
    well->setColor(current.isValid() ? current : defaultColor);
}

} // namespace

CVOutlineInspector::CVOutlineInspector()
{
    // Pairs each action name with its method. The names must match the strings that loadView()
    // passes to performAction() letter for letter, as nothing checks them at compile time.
    const struct {
        const char *action;
        void (CVOutlineInspector::*method)(QObject *);
    } actions[] = {
        {"changeColorEnabled:", &CVOutlineInspector::changeColorEnabled},
        {"changeColor:", &CVOutlineInspector::changeColor},
        {"changeStatusCheckbox:", &CVOutlineInspector::changeStatusCheckbox},
        {"changeShowAttachmentTags:", &CVOutlineInspector::changeShowAttachmentTags},
        {"changeInlineNotesSpanDocument:", &CVOutlineInspector::changeInlineNotesSpanDocument},
        {"changeTitleDisplayMode:", &CVOutlineInspector::changeTitleDisplayMode},
        {"changeStoreCompressed:", &CVOutlineInspector::changeStoreCompressed},
    };
    for (const auto &a : actions) {
        // The member pointer is copied for the lambda, because the table is a local that is gone
        // when the constructor returns while the handlers live on.
        auto method = a.method;
        addActionHandler(QString::fromLatin1(a.action), [this, method](QObject *sender) { (this->*method)(sender); });
    }
}

CVOutlineInspector::~CVOutlineInspector()
{
    // The observers capture this, so they must be removed before the object goes away.
    stopObserving();
    // Deleting a null pointer does nothing, so an inspector whose view was never requested needs
    // no check.
    delete m_controlsView.data();
}

QString CVOutlineInspector::inspectorName() const { return platform::tr("Document"); }

QString CVOutlineInspector::keyEquivalent() const
{
    // The lookup may come back empty, in which case the shortcut falls back on "4".
    const QString key = keyEquivalentForVirtualKeyCode(21);
    return key.isEmpty() ? QStringLiteral("4") : key;
}

unsigned CVOutlineInspector::keyEquivalentModifierMask() const { return platform::CommandKeyMask; }

// Serves both grid rows twice over: as the colour the well shows while the grid is off, and as the
// colour written when the box is ticked. Sharing it keeps what is shown and what is set the same.
QColor CVOutlineInspector::gridColor() { return QColor(204, 204, 204); }

// The setting is global to all inspectors. Passing an empty function brings back the default,
// under which every file type may be compressed.
void CVOutlineInspector::setCanStoreCompressedFunction(std::function<bool(const QString &)> function)
{
    canStoreCompressedFunction() = std::move(function);
}

bool CVOutlineInspector::canStoreCompressed(const QString &fileType)
{
    return canStoreCompressedFunction() ? canStoreCompressedFunction()(fileType) : true;
}

platform::Responder *CVOutlineInspector::nextResponder() const
{
    // Without a view there is no place in the responder chain to continue from, hence null.
    return m_controlsView ? m_controlsView->followingResponder() : nullptr;
}

QWidget *CVOutlineInspector::inspectorView()
{
    // Builds the view on the first call and again if the earlier one has since been destroyed.
    if (!m_controlsView)
        loadView();
    return m_controlsView;
}

void CVOutlineInspector::loadView()
{
    auto *view = new CVInspectorView;
    view->setObjectName(QStringLiteral("OutlineInspector"));
    view->setController(this);
    // Has to be set before the redisplay() at the end, which returns at once while this is null.
    m_controlsView = view;
    auto *grid = new QGridLayout(view);
    grid->setContentsMargins(6, 4, 6, 4);
    // Builds one line of check box and well. The reference parameters store the widgets in the
    // members, which changeColorEnabled() and changeColor() later compare with the sender to tell
    // the three lines apart.
    auto colourRow = [&](int row, const QString &title, QCheckBox *&box, VAColorWell *&well) {
        box = new QCheckBox(title, view);
        well = VAColorWell::create(view);
        well->setFixedSize(44, 20);
        well->setAccessibleName(title);
        grid->addWidget(box, row, 0);
        grid->addWidget(well, row, 1, Qt::AlignLeft);
        QCheckBox *b = box;
        VAColorWell *w = well;
        // clicked fires for user clicks but not for setChecked(), so redisplay() can update the
        // box without running the action. The same holds for the other check boxes and for
        // idClicked on the radio buttons.
        connect(box, &QCheckBox::clicked, this, [this, b] { performAction(QStringLiteral("changeColorEnabled:"), b); });
        connect(well, &VAColorWell::colorChanged, this, [this, w] { performAction(QStringLiteral("changeColor:"), w); });
    };
    colourRow(0, platform::tr("Alternate row color"), m_alternateBox, m_alternateWell);
    colourRow(1, platform::tr("Horizontal grid"), m_horizontalBox, m_horizontalWell);
    colourRow(2, platform::tr("Vertical grid"), m_verticalBox, m_verticalWell);
    // The default alternate colour is read back from this well further down, so it must be set
    // before that.
    m_alternateWell->setColor(QColor(237, 243, 254));

    auto *titleLabel = new QLabel(platform::tr("Show section title:"), view);
    titleLabel->setObjectName(QStringLiteral("titleDisplayLabel"));
    // Labels collected here are enabled and disabled together by redisplay().
    m_labels << titleLabel;
    grid->addWidget(titleLabel, 3, 0, 1, 2);
    m_titleMatrix = new QButtonGroup(view);
    const char *const modes[] = {"When hoisted", "When editing", "Always"};
    // The loop index is both the button's id and the title display mode passed to the editor
    // state, so the order of the texts matters: choosing "When editing" sets mode 1.
    for (int tag = 0; tag < 3; ++tag) {
        auto *radio = new QRadioButton(platform::tr(modes[tag]), view);
        // The label above the choices, for a reader that hears one choice alone ("Always").
        radio->setAccessibleDescription(platform::tr("Show section title"));
        m_titleMatrix->addButton(radio, tag);
        grid->addWidget(radio, 4 + tag, 0, 1, 2);
    }
    connect(m_titleMatrix, &QButtonGroup::idClicked, this,
            [this] { performAction(QStringLiteral("changeTitleDisplayMode:"), m_titleMatrix); });
    auto box = [&](int row, const QString &title, QCheckBox *&b, const char *action) {
        b = new QCheckBox(title, view);
        grid->addWidget(b, row, 0, 1, 2);
        QCheckBox *c = b;
        const QString name = QString::fromLatin1(action);
        connect(b, &QCheckBox::clicked, this, [this, c, name] { performAction(name, c); });
    };
    box(7, platform::tr("Show row states"), m_statusBox, "changeStatusCheckbox:");
    box(8, platform::tr("Show attachments as tags"), m_tagsBox, "changeShowAttachmentTags:");
    box(9, platform::tr("Inline notes span the document"), m_inlineBox, "changeInlineNotesSpanDocument:");
    box(10, platform::tr("Store compressed"), m_compressedBox, "changeStoreCompressed:");
    grid->setColumnStretch(1, 1);
    // Row 11 holds nothing and takes up the spare height, which keeps the controls together at the
    // top.
    grid->setRowStretch(11, 1);
    // awakeFromNib: the well's colour is the default alternate colour.
    m_defaultAlternateColor = m_alternateWell->color();
    // Comes last because redisplay() uses every control without a null check, and because it
    // overwrites the well whose colour was just saved as the default.
    redisplay();
}

// There is no mixed state for several outlines: two selected outlines give the same blank,
// disabled pane as none.
void CVOutlineInspector::inspectObjects(const VAInspectedObjects &objects)
{
    const QList<CVOutline *> outlines = objects.objectsOfClass<CVOutline>();
    // The registry hands every kind; this pane sees only the outlines among them.
    inspectOutline(outlines.size() == 1 ? outlines.first() : nullptr);
}

void CVOutlineInspector::stopObserving()
{
    auto &center = platform::NotificationCenter::defaultCenter();
    if (m_outlineToken)
        center.removeObserver(m_outlineToken);
    if (m_editorToken)
        center.removeObserver(m_editorToken);
    // Zero means "not observing". Resetting both tokens makes a second call harmless, such as the
    // destructor's after an earlier inspectOutline(nullptr).
    m_outlineToken = m_editorToken = 0;
}

void CVOutlineInspector::inspectOutline(CVOutline *outline)
{
    // Must precede the new registrations: they overwrite the tokens, and without them the old
    // observers could no longer be removed.
    stopObserving();
    m_outline = outline;
    // Runs before the null check so that losing the outline also clears and disables the controls.
    redisplay();
    if (!outline)
        return;
    auto &center = platform::NotificationCenter::defaultCenter();
    m_outlineToken = center.addObserver(this, CVOutlineDidChangeNotification, outline,
                                        [this](const platform::Notification &n) {
                                            // The notification covers many kinds of change; the
                                            // operation in its user info picks out those that
                                            // touch a control here, sparing a refresh for the
                                            // rest.
                                            const QString op = n.userInfo.value(CVOutlineChangeOperationKey).toString();
                                            if (op == CVOutlineChangeBackgroundColor || op == CVOutlineChangeAlternateColor ||
                                                op == CVOutlineChangeGridColor || op == CVOutlineChangedCompression)
                                                redisplay();
                                        });
    // An outline may have no editor state. The second token then keeps the zero that
    // stopObserving() gave it.
    if (CVEditorState *state = outline->editorState())
        m_editorToken = center.addObserver(this, CVEditorDidChangeNotification, state,
                                           [this](const platform::Notification &n) {
                                               const QString op = n.userInfo.value(CVEditorChangeOperationKey).toString();
                                               if (op == CVEditorChangeStatusIndicator || op == CVEditorChangeTitleDisplayMode ||
                                                   op == CVEditorChangeInlineNotesSpanDocument)
                                                   redisplay();
                                           });
}

void CVOutlineInspector::redisplay()
{
    if (!m_controlsView)
        return;
    CVOutline *outline = m_outline.get();
    // An outline that is invalid or not editable is treated just like no outline: its values are
    // not shown, only the defaults.
    if (outline && outline->isValid() && outline->isEditable()) {
        for (QWidget *label : m_labels)
            label->setEnabled(true);
        setupColor(m_alternateBox, m_alternateWell, m_defaultAlternateColor, outline->alternateColor(), true);
        setupColor(m_horizontalBox, m_horizontalWell, gridColor(), outline->horizontalGridColor(), true);
        setupColor(m_verticalBox, m_verticalWell, gridColor(), outline->verticalGridColor(), true);
        CVEditorState *state = outline->editorState();
        // With no editor state these three boxes read as off, and the title mode below falls back
        // to 0.
        m_statusBox->setChecked(state && state->isStatusVisible());
        m_tagsBox->setChecked(state && state->showsAttachmentTags());
        m_inlineBox->setChecked(state && state->inlineNotesSpanDocument());
        for (QCheckBox *b : {m_statusBox, m_tagsBox, m_inlineBox, m_compressedBox})
            b->setEnabled(true);
        // button() returns null for an id that is not in the group, so a mode outside 0 to 2
        // leaves the current choice standing instead of crashing.
        if (QAbstractButton *mode = m_titleMatrix->button(state ? state->titleDisplayMode() : 0))
            mode->setChecked(true);
        for (QAbstractButton *b : m_titleMatrix->buttons())
            b->setEnabled(true);
        // The cast gives null both for a missing document and for one of another type; the file
        // type is then empty, and that is what the compression query receives.
        auto *document = dynamic_cast<platform::Document *>(outline->document());
        const QString type = document ? document->fileType() : QString();
        // The tick needs both the outline's flag and a file type that can be compressed. The flag
        // itself is left alone, so a document that wants compression shows an empty box while its
        // type does not allow it.
        m_compressedBox->setChecked(canStoreCompressed(type) && outline->storeCompressed());
    } else {
        // The invalid colour unticks the box and puts the default into the well, while false
        // disables both.
        setupColor(m_alternateBox, m_alternateWell, m_defaultAlternateColor, QColor(), false);
        setupColor(m_horizontalBox, m_horizontalWell, gridColor(), QColor(), false);
        setupColor(m_verticalBox, m_verticalWell, gridColor(), QColor(), false);
        for (QWidget *label : m_labels)
            label->setEnabled(false);
        // Needs no null check, since loadView() always adds a button with id 0.
        m_titleMatrix->button(0)->setChecked(true);
        for (QAbstractButton *b : m_titleMatrix->buttons())
            b->setEnabled(false);
        m_statusBox->setChecked(false);
        for (QCheckBox *b : {m_statusBox, m_tagsBox, m_inlineBox, m_compressedBox})
            b->setEnabled(false);
    }
}

void CVOutlineInspector::changeColorEnabled(QObject *sender)
{
    CVOutline *outline = m_outline.get();
    if (!outline)
        return;
    auto *box = qobject_cast<QCheckBox *>(sender);
    // A sender that is not a check box counts as off, but it matches none of the members below, so
    // nothing is written.
    const bool on = box && box->isChecked();
    if (sender == m_alternateBox) {
        // An empty QVariant removes the colour. Ticking the box writes the default rather than the
        // colour used before: a custom red that is switched off and on again comes back as the
        // default.
        outline->setAlternateColor(on ? QVariant(m_defaultAlternateColor) : QVariant());
        ext::setActionName2(outline->undoManager(), on ? platform::tr("Enable Alternate Row Color")
                                                       : platform::tr("Disable Alternate Row Color"));
    } else if (sender == m_horizontalBox) {
        outline->setHorizontalGridColor(on ? QVariant(gridColor()) : QVariant());
        ext::setActionName2(outline->undoManager(), on ? platform::tr("Enable Horizontal Grid Color")
                                                       : platform::tr("Disable Horizontal Grid Color"));
    } else if (sender == m_verticalBox) {
        outline->setVerticalGridColor(on ? QVariant(gridColor()) : QVariant());
        ext::setActionName2(outline->undoManager(), on ? platform::tr("Enable Vertical Grid Color")
                                                       : platform::tr("Disable Vertical Grid Color"));
    }
}

void CVOutlineInspector::changeColor(QObject *sender)
{
    // The document's scripting setters, in their least form: set it on the
    // outline and name the step.
    CVOutline *outline = m_outline.get();
    // The cast yields null for a null sender or another kind of object, and the action then does
    // nothing.
    auto *well = qobject_cast<VAColorWell *>(sender);
    if (!outline || !well)
        return;
    // The well's colour goes in whatever it is; the box needs no look here because redisplay()
    // disables the well while no colour is set.
    if (well == m_alternateWell) {
        outline->setAlternateColor(well->color());
        ext::setActionName2(outline->undoManager(), platform::tr("Set Alternate Row Color"));
    } else if (well == m_horizontalWell) {
        outline->setHorizontalGridColor(well->color());
        ext::setActionName2(outline->undoManager(), platform::tr("Set Horizontal Grid Color"));
    } else if (well == m_verticalWell) {
        outline->setVerticalGridColor(well->color());
        ext::setActionName2(outline->undoManager(), platform::tr("Set Vertical Grid Color"));
    }
}

void CVOutlineInspector::changeStatusCheckbox(QObject *)
{
    // Reads the member box rather than the sender, so the result is the same whoever triggers the
    // action. The value goes to the editor state, and no undo name is given here, unlike for the
    // colours.
    if (CVOutline *outline = m_outline.get(); outline && outline->editorState())
        outline->editorState()->setIsStatusVisible(m_statusBox->isChecked());
}

void CVOutlineInspector::changeShowAttachmentTags(QObject *)
{
    if (CVOutline *outline = m_outline.get(); outline && outline->editorState())
        outline->editorState()->setShowsAttachmentTags(m_tagsBox->isChecked());
}

void CVOutlineInspector::changeInlineNotesSpanDocument(QObject *)
{
    if (CVOutline *outline = m_outline.get(); outline && outline->editorState())
        outline->editorState()->setInlineNotesSpanDocument(m_inlineBox->isChecked());
}

void CVOutlineInspector::changeTitleDisplayMode(QObject *)
{
    // checkedId() is -1 while no radio button is chosen; that must not reach the editor state as a
    // mode.
    if (CVOutline *outline = m_outline.get(); outline && outline->editorState() && m_titleMatrix->checkedId() >= 0)
        outline->editorState()->setTitleDisplayMode(m_titleMatrix->checkedId());
}

void CVOutlineInspector::changeStoreCompressed(QObject *)
{
    CVOutline *outline = m_outline.get();
    if (!outline)
        return;
    const bool on = m_compressedBox->isChecked();
    // Compression belongs to the outline itself, not to its editor state, so this works without an
    // editor state and names its undo step by the direction of the change.
    outline->setStoreCompressed(on);
    ext::setActionName2(outline->undoManager(), on ? platform::tr("Store Compressed") : platform::tr("Store Uncompressed"));
}
