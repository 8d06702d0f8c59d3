#pragma once

#include "Platform/Foundation/RefCounted.h"

#include <QSizeF>

namespace platform {

class LayoutManager;
class TextContainerView;

// A region that lines of text fill, top to bottom: a width and a height in
// points, and a padding inside each line fragment at both ends. A layout
// manager flows its text through its containers in order; the container
// knows its layout manager (not retained) and tells it when its geometry changes.
class TextContainer : public RefCounted {
public:
    explicit TextContainer(QSizeF containerSize = QSizeF(1e7, 1e7));

    QSizeF containerSize() const { return m_size; }
    void setContainerSize(QSizeF size);
    double lineFragmentPadding() const { return m_lineFragmentPadding; }
    void setLineFragmentPadding(double padding);

    LayoutManager *layoutManager() const { return m_layoutManager; }
    // What LayoutManager calls when it takes or gives up the container.
    void setLayoutManager(LayoutManager *layoutManager) { m_layoutManager = layoutManager; }

    // The view showing this container, not retained; the view sets and clears it.
    TextContainerView *textView() const { return m_textView; }
    void setTextView(TextContainerView *textView) { m_textView = textView; }

protected:
    ~TextContainer() override;

private:
    void changedGeometry();

    QSizeF m_size;
    double m_lineFragmentPadding = 5;
    LayoutManager *m_layoutManager = nullptr;
    TextContainerView *m_textView = nullptr;
};

} // namespace platform
