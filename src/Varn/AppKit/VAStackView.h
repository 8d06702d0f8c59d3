#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class VAStackView;

class VAStackViewDataSource {
public:
    virtual ~VAStackViewDataSource();
    // The views to stack, top to bottom.
    virtual QList<QWidget *> subviewsForStackView(VAStackView *stackView) = 0;
};

// A vertical stack of the views its data source names. Each view but the last
// keeps its preferred height (its size hint, else its current height); the
// last takes whatever height remains. Views dropped on a reload are hidden,
// not destroyed: their owner keeps them for later.
class VAStackView : public QWidget {
    Q_OBJECT
public:
    explicit VAStackView(QWidget *parent = nullptr);
    ~VAStackView() override;

    VAStackViewDataSource *dataSource() const { return m_dataSource; }
    void setDataSource(VAStackViewDataSource *dataSource);
    // Asks the data source again and lays the answer out.
    void reloadSubviews();
    QList<QWidget *> stackedSubviews() const;

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    static int preferredHeight(const QWidget *view);

    VAStackViewDataSource *m_dataSource = nullptr;
    QList<QPointer<QWidget>> m_views;
};
