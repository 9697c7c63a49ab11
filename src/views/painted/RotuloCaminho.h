#pragma once

#include <QLabel>

// A one-line label for a path, which has no place to wrap: when the path is
// wider than the label, the label shows it shortened in the middle with "…"
// (both ends, the drive and the folder's own name, stay readable) and carries
// the whole path as its tool tip. It shortens again whenever its width changes.
class RotuloCaminho : public QLabel {
public:
    explicit RotuloCaminho(const QString& caminho, QWidget* parent = nullptr);

    void setCaminho(const QString& caminho);
    const QString& caminho() const { return caminho_; }

    // Any width: the path is shortened to fit the one the layout gives.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    void encurtar();

    QString caminho_;
};
