#pragma once

#include <QWidget>

// The teal rounded square with the letter "N" at the left of the title bar.
class LogoBadge : public QWidget {
public:
    explicit LogoBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {26, 26}; }
    QSize minimumSizeHint() const override { return {26, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
