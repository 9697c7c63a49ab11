#pragma once

#include <QWidget>

// The teal disc with a white check mark on the final card.
class IconeSucesso : public QWidget {
public:
    explicit IconeSucesso(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {64, 64}; }
    QSize minimumSizeHint() const override { return {64, 64}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
